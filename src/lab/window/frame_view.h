#pragma once

#include "lab/engine/frame.h"
#include "lab/engine/link.h"
#include "lab/engine/locate.h"
#include "lab/settings/locating_settings.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace altavan {

// One frame of a recording scaled to fit, its aspect kept, with the beads located in it circled
// and the tracks linked up to it drawn behind them. A rectangle dragged over it with the left
// button chooses a region of the frame, outlined until another is set.
class FrameView : public QWidget {
    Q_OBJECT
public:
    // An empty view.
    explicit FrameView(QWidget* parent = nullptr);
    // Shows a frame, its grey levels spread between its own faint and bright ends, and forgets
    // the beads circled on the frame before.
    void SetFrame(const Frame& frame);
    // Circles these beads, each as wide as the diameter they were located with.
    void SetBeads(std::vector<Feature> beads, int diameter);
    // Draws these tracks (in pixels) up to the shown frame; none for an empty list.
    void SetTracks(std::shared_ptr<const std::vector<LinkedTrack>> tracks);
    // Outlines this region of the frame; none: no outline.
    void SetRegion(const std::optional<PixelRegion>& region);
    // The beads circled.
    const std::vector<Feature>& Beads() const { return Circled; }
    // Where a point of the frame (in pixels, centres at whole numbers) is drawn in the view.
    QPointF ToView(double x, double y) const;
    // The frame with its overlay, at least 512 pixels wide (whole multiples of its own size).
    QImage Picture() const;

signals:
    // A region was dragged over the frame: the pixels it covers, within the frame.
    void RegionChosen(const PixelRegion& region);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The frame's place in an area of this size, scaled to fit.
    QRectF FitIn(const QSizeF& area) const;
    // Paints the frame and its overlay into `target`.
    void Draw(QPainter& painter, const QRectF& target) const;
    // The pixels of the frame between two points of the view, within the frame.
    PixelRegion RegionBetween(const QPointF& from, const QPointF& to) const;

    QImage Grey;
    int64_t FrameIndex = 0;
    std::vector<Feature> Circled;
    int Diameter = 0;
    std::shared_ptr<const std::vector<LinkedTrack>> Tracks;
    std::optional<PixelRegion> Region;
    // Where a drag began in the view, and the region it covers so far.
    std::optional<QPointF> DragFrom;
    std::optional<PixelRegion> Dragged;
};

} // namespace altavan
