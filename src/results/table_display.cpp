#include "results/table_display.h"

#include "results/table_text.h"
#include "results/value_lines.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace altavan {

namespace {

// The box's text for table text: each carriage return ends a paragraph.
QString BoxText(const std::string& text)
{
    QString result = QString::fromStdString(text);
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

} // namespace

void TableDisplay::Show(QTextEdit* box, const std::string& intervalText, const ValueLines& values)
{
    QTextDocument* document = box->document();
    const bool unchangedSinceShown = Document == document && !document->isModified() &&
                                     values.Generation() == Generation && intervalText == IntervalText &&
                                     values.Text().size() >= LineBytes;
    if (!unchangedSinceShown) {
        Replace(box, intervalText, values);
        return;
    }
    if (values.Text().size() > LineBytes) {
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(BoxText(values.Text().substr(LineBytes)));
        // Steps leave nothing to undo, as a full replacement would not either.
        document->clearUndoRedoStacks();
        document->setModified(false);
        LineBytes = values.Text().size();
    }
    ShowFromTheTop(box);
}

void TableDisplay::ShowFromTheTop(QTextEdit* box)
{
    box->setTextCursor(QTextCursor(box->document()));
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->minimum());
}

void TableDisplay::Replace(QTextEdit* box, const std::string& intervalText, const ValueLines& values)
{
    // The document's own replacement gives the text the box's default format; the box's
    // replacement would give it the format at the caret, which may be pasted formatting.
    QTextDocument* document = box->document();
    document->setPlainText(BoxText(TableText(intervalText, values.Text())));
    ShowFromTheTop(box);
    document->setModified(false);
    Document = document;
    IntervalText = intervalText;
    Generation = values.Generation();
    LineBytes = values.Text().size();
}

} // namespace altavan
