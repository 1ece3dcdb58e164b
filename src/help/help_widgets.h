#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace altavan {

// A font of the help windows: face, character height in pixels and style.
QFont HelpFont(const QString& face, int pixelHeight, bool bold, bool italic);

// A label's text for the screen: each carriage return becomes a line break.
QString LabelText(const char* text);

// Sets a label's text (carriage returns as line breaks) and sizes the label to it.
void SetLabelText(QLabel* label, const char* text);

// A label at (left, top) in the given font and colour (an invalid colour keeps the window-text
// colour); it takes its text's size when its window is first shown.
QLabel* MakeHelpLabel(QWidget* parent, int left, int top, const QFont& font, const QColor& color,
                      const char* text);

// The "ОК" button of a help window: 55 x 30 at (left, top), hand cursor, its hint, the only
// control that takes the focus; Enter and Space press it.
QPushButton* MakeOkButton(QWidget* parent, int left, int top);

// The white client area of a help window.
void MakeWhite(QWidget* window);

} // namespace altavan
