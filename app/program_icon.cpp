#include "program_icon.h"

#include <QImage>
#include <QPixmap>

#include "present/program_icon.h"

QIcon ProgramIcon() {
    using namespace tolvane::present;
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const int index = IconPixel(x, y);
            image.setPixel(x, y, index < 0 ? 0u : 0xFF000000u | kIconPalette[static_cast<std::size_t>(index)]);
        }
    }
    return QIcon(QPixmap::fromImage(image));
}
