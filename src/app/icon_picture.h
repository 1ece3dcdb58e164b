#pragma once

#include <QImage>

namespace altavan {

// The program's icon, a particle and its path on black, painted opaque at size x size pixels.
// The window paints it at start-up; tools/make_icons.sh paints the installed pictures with it.
QImage PaintIcon(int size);

} // namespace altavan
