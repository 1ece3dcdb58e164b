#include "app/icon_picture.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPointF>

namespace altavan {

QImage PaintIcon(int size)
{
    QImage image(size, size, QImage::Format_RGB888);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 32-pixel design grid.
    painter.scale(size / 32.0, size / 32.0);
    // Below the design size the strokes keep at least one device pixel, or they fade out.
    const qreal minimumWidth = 32.0 / size;
    painter.setPen(QPen(QColor(255, 0, 0), qMax(1.5, minimumWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF path[] = {{4, 27}, {11, 19}, {8, 10}, {17, 14}, {22, 6}};
    painter.drawPolyline(path, 5);
    painter.setPen(QPen(QColor(128, 128, 128), qMax(1.0, minimumWidth)));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(22, 21), 7, 7);
    return image;
}

} // namespace altavan
