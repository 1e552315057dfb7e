#include "program_icon.h"

#include <QPainter>
#include <QPixmap>

QIcon ProgramIcon() {
    const QColor black(0, 0, 0), white(255, 255, 255), grey(192, 192, 192), darkGrey(128, 128, 128),
        navy(0, 0, 128), red(255, 0, 0), maroon(128, 0, 0), yellow(255, 255, 0), teal(0, 128, 128);

    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);

    // The sheet with its header band and grid.
    p.fillRect(2, 2, 24, 26, white);
    p.fillRect(2, 2, 24, 5, navy);
    p.setPen(grey);
    for (int x = 8; x < 26; x += 6) p.drawLine(x, 7, x, 27);
    for (int y = 11; y < 28; y += 4) p.drawLine(2, y, 25, y);
    p.setPen(black);
    p.drawRect(2, 2, 23, 25);
    p.fillRect(3, 8, 4, 2, red);
    p.fillRect(3, 12, 4, 2, teal);
    p.fillRect(9, 8, 4, 2, teal);

    // The magnifying glass.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(maroon, 3));
    p.drawLine(22, 22, 29, 29);
    p.setPen(QPen(darkGrey, 2));
    p.setBrush(yellow);
    p.drawEllipse(12, 12, 12, 12);
    p.setPen(white);
    p.drawArc(15, 15, 6, 6, 90 * 16, 90 * 16);
    p.end();

    return QIcon(pixmap);
}
