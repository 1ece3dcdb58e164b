#pragma once

#include <QPoint>
#include <QSize>

#include <functional>

class QWidget;

namespace altavan {

// Where a window's frame goes, given the frame's size.
using FramePlacement = std::function<QPoint(const QSize& frameSize)>;

// Places `window`, from its showEvent on, so that its frame's top-left corner is where
// `placement` puts a frame of its size. The window manager adds the frame only once the window
// is on the screen: until then the frame of another window of the program stands in for it, and
// once the real one is known the window is moved again if it differs.
void PlaceFrame(QWidget* window, const FramePlacement& placement);

} // namespace altavan
