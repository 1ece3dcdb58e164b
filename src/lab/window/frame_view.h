#pragma once

#include "lab/engine/frame.h"
#include "lab/engine/link.h"
#include "lab/engine/locate.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

namespace altavan {

// One frame of a recording scaled to fit, its aspect kept, with the beads located in it circled
// and the tracks linked up to it drawn behind them.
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
    // The beads circled.
    const std::vector<Feature>& Beads() const { return Circled; }
    // Where a point of the frame (in pixels, centres at whole numbers) is drawn in the view.
    QPointF ToView(double x, double y) const;
    // The frame with its overlay, at least 512 pixels wide (whole multiples of its own size).
    QImage Picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The frame's place in an area of this size, scaled to fit.
    QRectF FitIn(const QSizeF& area) const;
    // Paints the frame and its overlay into `target`.
    void Draw(QPainter& painter, const QRectF& target) const;

    QImage Grey;
    int64_t FrameIndex = 0;
    std::vector<Feature> Circled;
    int Diameter = 0;
    std::shared_ptr<const std::vector<LinkedTrack>> Tracks;
};

} // namespace altavan
