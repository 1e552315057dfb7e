#include "window_font.h"

#include <QFontDatabase>
#include <QStringList>

QFont WindowFont(int pixelSize) {
    if (QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))) {
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPixelSize(pixelSize);
        return font;
    }
    static const QStringList kFallbacks = {
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Microsoft YaHei"),
        QStringLiteral("SimSun"), QStringLiteral("Droid Sans Fallback"),
    };
    QFont font;
    for (const QString& family : kFallbacks) {
        if (QFontDatabase::hasFamily(family)) {
            font = QFont(family);
            break;
        }
    }
    font.setStyleHint(QFont::SansSerif);
    // Outline CJK faces at 11 px lose strokes; one pixel more keeps them legible and still
    // fits every control.
    font.setPixelSize(pixelSize + 1);
    return font;
}
