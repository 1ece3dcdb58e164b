#pragma once

#include <QIcon>

namespace altavan {

// The three menu entries that carry a picture.
enum class MenuPictureKind { Document, Spreadsheet, Particle };

// The program's icon: 32 x 32, a particle and its path.
QIcon ProgramIcon();
// A 16 x 16 menu picture.
QIcon MenuPicture(MenuPictureKind kind);

} // namespace altavan
