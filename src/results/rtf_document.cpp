#include "results/rtf_document.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

namespace altavan {

namespace {

// A font size in RTF half-points; pixel sizes count at 96 pixels per inch in whole points,
// as the box's own 13-pixel default is 10 pt.
int HalfPoints(const QFont& font)
{
    if (font.pointSizeF() > 0) {
        return qMax(1, qRound(font.pointSizeF() * 2));
    }
    if (font.pixelSize() > 0) {
        return qMax(1, 2 * qRound(font.pixelSize() * 0.75));
    }
    return DefaultRtfHalfPoints;
}

// The run of a fragment of text in its character format.
RtfRun MakeRun(const QString& text, const QTextCharFormat& format, const QFont& defaultFont)
{
    const QFont font = format.font().resolve(defaultFont);
    RtfRun run;
    QString visible = text;
    // Embedded objects (pasted pictures) have no text to write.
    visible.remove(QChar::ObjectReplacementCharacter);
    run.Text = visible.toStdString();
    run.Face = font.family().toStdString();
    run.HalfPoints = HalfPoints(font);
    if (format.foreground().style() != Qt::NoBrush) {
        const QColor color = format.foreground().color().toRgb();
        run.Color = RtfColor{static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                             static_cast<uint8_t>(color.blue())};
    }
    run.Bold = font.bold();
    run.Italic = font.italic();
    run.Underline = font.underline();
    return run;
}

} // namespace

RtfDocument DocumentToRtf(const QTextDocument& document)
{
    const QFont defaultFont = document.defaultFont();
    RtfDocument result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        RtfParagraph paragraph;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid()) {
                paragraph.Runs.push_back(MakeRun(fragment.text(), fragment.charFormat(), defaultFont));
            }
        }
        result.Paragraphs.push_back(std::move(paragraph));
    }
    return result;
}

} // namespace altavan
