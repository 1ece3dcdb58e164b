#include "lab/window/frame_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace altavan {

namespace {

// The shares of the samples left below black and above white: a few hot pixels or a dark
// corner must not flatten the beads into the background.
constexpr double DarkShare = 0.005;
constexpr double BrightShare = 0.0005;
constexpr int PictureWidth = 512;
const QColor CircleColor(255, 220, 0);
const QColor Backdrop(40, 40, 40);
const QColor RegionColor(0, 200, 255);
// A press moved less than this many pixels of the view is a click, not a region.
constexpr double DragThreshold = 4;

// The sample below which `share` of the frame's samples lie, from their counts by value.
int Quantile(const std::vector<int64_t>& counts, int64_t total, double share)
{
    const auto wanted = static_cast<int64_t>(share * double(total));
    int64_t below = 0;
    for (std::size_t value = 0; value < counts.size(); ++value) {
        below += counts[value];
        if (below > wanted) {
            return int(value);
        }
    }
    return int(counts.size()) - 1;
}

// A track's colour, told apart from its neighbours' by the golden angle of hue.
QColor TrackColor(int64_t id)
{
    return QColor::fromHsv(int((id * 137) % 360), 200, 255, 200);
}

} // namespace

FrameView::FrameView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameView"));
    setMinimumSize(256, 256);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void FrameView::SetFrame(const Frame& frame)
{
    std::vector<int64_t> counts(std::size_t(1) << frame.BitDepth, 0);
    for (const uint16_t sample : frame.Pixels) {
        ++counts[std::min<std::size_t>(sample, counts.size() - 1)];
    }
    const auto total = int64_t(frame.Pixels.size());
    const int black = Quantile(counts, total, DarkShare);
    const int white = std::max(black + 1, Quantile(counts, total, 1 - BrightShare));
    QImage grey(frame.Width, frame.Height, QImage::Format_Grayscale8);
    const double scale = 255.0 / double(white - black);
    for (int y = 0; y < frame.Height; ++y) {
        uchar* line = grey.scanLine(y);
        const uint16_t* samples = frame.Pixels.data() + std::size_t(y) * std::size_t(frame.Width);
        for (int x = 0; x < frame.Width; ++x) {
            line[x] = uchar(std::clamp((double(samples[x]) - black) * scale, 0.0, 255.0));
        }
    }
    Grey = std::move(grey);
    FrameIndex = frame.Index;
    Circled.clear();
    update();
}

void FrameView::SetBeads(std::vector<Feature> beads, int diameter)
{
    Circled = std::move(beads);
    Diameter = diameter;
    update();
}

void FrameView::SetTracks(std::shared_ptr<const std::vector<LinkedTrack>> tracks)
{
    Tracks = std::move(tracks);
    update();
}

void FrameView::SetRegion(const std::optional<PixelRegion>& region)
{
    Region = region;
    update();
}

QRectF FrameView::FitIn(const QSizeF& area) const
{
    if (Grey.isNull()) {
        return {};
    }
    const QSizeF size = QSizeF(Grey.size()).scaled(area, Qt::KeepAspectRatio);
    return {QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size};
}

QPointF FrameView::ToView(double x, double y) const
{
    const QRectF target = FitIn(size());
    const double scale = target.width() / Grey.width();
    // A pixel's centre lies half a pixel in from its corner.
    return {target.left() + (x + 0.5) * scale, target.top() + (y + 0.5) * scale};
}

void FrameView::Draw(QPainter& painter, const QRectF& target) const
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, Grey);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = target.width() / Grey.width();
    const auto place = [&](double x, double y) {
        return QPointF(target.left() + (x + 0.5) * scale, target.top() + (y + 0.5) * scale);
    };
    if (Tracks) {
        for (const LinkedTrack& track : *Tracks) {
            if (track.Points.empty() || track.Points.front().Frame > FrameIndex) {
                continue;
            }
            QPainterPath path(place(track.Points.front().X, track.Points.front().Y));
            for (const LinkedPoint& point : track.Points) {
                if (point.Frame > FrameIndex) {
                    break;
                }
                path.lineTo(place(point.X, point.Y));
            }
            painter.setPen(QPen(TrackColor(track.Id), 1.5));
            painter.drawPath(path);
        }
    }
    painter.setBrush(Qt::NoBrush);
    // The region chosen, or the one being dragged, around the pixels it covers.
    if (const std::optional<PixelRegion>& region = Dragged ? Dragged : Region) {
        painter.setPen(QPen(RegionColor, 1.5, Qt::DashLine));
        painter.drawRect(QRectF(place(double(region->X) - 0.5, double(region->Y) - 0.5),
                                QSizeF(double(region->Width) * scale, double(region->Height) * scale)));
    }
    painter.setPen(QPen(CircleColor, 1.5));
    const double radius = Diameter * scale / 2;
    for (const Feature& bead : Circled) {
        painter.drawEllipse(place(bead.X, bead.Y), radius, radius);
    }
}

void FrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Backdrop);
    if (!Grey.isNull()) {
        Draw(painter, FitIn(size()));
    }
}

PixelRegion FrameView::RegionBetween(const QPointF& from, const QPointF& to) const
{
    const QRectF target = FitIn(size());
    const double scale = target.width() / Grey.width();
    // The pixels whose centres the rectangle holds, at least the one under each corner.
    const auto pixel = [&](double view, double start, int count) {
        return std::clamp(int(std::floor((view - start) / scale)), 0, count - 1);
    };
    const int x0 = pixel(std::min(from.x(), to.x()), target.left(), Grey.width());
    const int x1 = pixel(std::max(from.x(), to.x()), target.left(), Grey.width());
    const int y0 = pixel(std::min(from.y(), to.y()), target.top(), Grey.height());
    const int y1 = pixel(std::max(from.y(), to.y()), target.top(), Grey.height());
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void FrameView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || Grey.isNull()) {
        QWidget::mousePressEvent(event);
        return;
    }
    DragFrom = event->position();
    Dragged.reset();
}

void FrameView::mouseMoveEvent(QMouseEvent* event)
{
    if (!DragFrom) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF shift = event->position() - *DragFrom;
    if (Dragged || std::max(std::fabs(shift.x()), std::fabs(shift.y())) >= DragThreshold) {
        Dragged = RegionBetween(*DragFrom, event->position());
        update();
    }
}

void FrameView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !DragFrom) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    mouseMoveEvent(event);
    const std::optional<PixelRegion> chosen = Dragged;
    DragFrom.reset();
    Dragged.reset();
    update();
    if (chosen) {
        emit RegionChosen(*chosen);
    }
}

QImage FrameView::Picture() const
{
    const int times = std::max(1, int(std::ceil(double(PictureWidth) / Grey.width())));
    QImage picture(Grey.size() * times, QImage::Format_RGB32);
    QPainter painter(&picture);
    Draw(painter, QRectF(QPointF(0, 0), QSizeF(picture.size())));
    return picture;
}

} // namespace altavan
