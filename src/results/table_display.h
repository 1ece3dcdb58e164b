#pragma once

#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <string>

class QTextDocument;
class QTextEdit;

namespace altavan {

class ValueLines;

// Puts the table text into the results box at the end of every step. The box then holds
// exactly the table text, whatever the user did to it since, and looks freshly filled: caret at
// the start, nothing selected, scrolled to the top. When it still holds the table last shown
// and only value lines were added, just those are appended, so a step costs the same however
// long the run.
class TableDisplay {
public:
    // Makes the box show the table for the interval text and the value lines.
    void Show(QTextEdit* box, const std::string& intervalText, const ValueLines& values);

private:
    // Replaces the whole content of the box by the table text.
    void Replace(QTextEdit* box, const std::string& intervalText, const ValueLines& values);
    // Caret at the start, no selection, the top of the text in view.
    static void ShowFromTheTop(QTextEdit* box);

    QPointer<QTextDocument> Document;
    std::string IntervalText;
    uint64_t Generation = 0;
    std::size_t LineBytes = 0;
};

} // namespace altavan
