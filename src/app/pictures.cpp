#include "app/pictures.h"

#include "app/icon_picture.h"

#include <QPainter>
#include <QPixmap>

namespace altavan {

QIcon ProgramIcon()
{
    // Painted rather than read from a file: reading a picture loads Qt's image plugins, a few
    // milliseconds of start-up. The installed pictures are painted by the same function.
    return QIcon(QPixmap::fromImage(PaintIcon(32)));
}

QIcon MenuPicture(MenuPictureKind kind)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    switch (kind) {
    case MenuPictureKind::Document:
        painter.setPen(QColor(0, 0, 128));
        painter.setBrush(Qt::white);
        painter.drawRect(2, 0, 11, 15);
        painter.setPen(QColor(0, 0, 255));
        for (int y = 3; y <= 12; y += 3)
            painter.drawLine(4, y, 11, y);
        break;
    case MenuPictureKind::Spreadsheet:
        painter.setPen(QColor(0, 128, 0));
        painter.setBrush(Qt::white);
        painter.drawRect(0, 1, 15, 13);
        for (int x = 5; x < 15; x += 5)
            painter.drawLine(x, 1, x, 14);
        for (int y = 5; y < 14; y += 4)
            painter.drawLine(0, y, 15, y);
        break;
    case MenuPictureKind::Particle:
        painter.fillRect(0, 0, 16, 16, Qt::black);
        painter.setPen(QColor(255, 0, 0));
        painter.drawLine(1, 14, 6, 9);
        painter.drawLine(6, 9, 4, 4);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(10.5, 7.5), 4, 4);
        break;
    }
    return QIcon(pixmap);
}

} // namespace altavan
