#pragma once

#include <string>

namespace altavan {

// Whether the bytes are a zip archive, as DOCX, ODT and the other office formats are.
bool IsZipArchive(const std::string& bytes);

// The text of a DOCX or ODT document held in zip bytes, UTF-8: paragraphs, line breaks and table
// rows end with "\n", tabs and table cells with "\t". Any other zip archive, or a damaged one,
// raises TableError naming the file `name` and the format in Russian.
std::string OfficeDocumentText(const std::string& bytes, const std::string& name);

// Raises TableError naming the file `name` and the format in Russian when the bytes are a format
// that is not read (Word 97, PDF, UTF-16 text) or binary data; returns for anything else.
void RefuseUnreadFormat(const std::string& bytes, const std::string& name);

// The text with each Unicode space (no-break, en to hair, narrow no-break, ideographic, and
// their like) replaced by a plain space, as word processors put them into runs of spaces.
std::string WithPlainSpaces(const std::string& text);

} // namespace altavan
