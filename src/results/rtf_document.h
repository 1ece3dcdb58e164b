#pragma once

#include "results/rtf.h"

class QTextDocument;

namespace altavan {

// The content of a rich-text box as paragraphs of formatted runs, ready for the RTF writer.
// Formats the text does not set itself take the document's default font and black.
RtfDocument DocumentToRtf(const QTextDocument& document);

} // namespace altavan
