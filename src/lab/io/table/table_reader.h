#pragma once

#include "lab/io/input_file.h"
#include "lab/io/table/table_error.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace altavan {

// Reading a table stopped on request.
class TableStopped : public std::exception {
public:
    // The exception's text, for a log.
    const char* what() const noexcept override { return "table reading stopped"; }
};

// What a saved displacement table holds.
struct SavedTable {
    // The interval box's text as the heading quotes it, and its value in seconds.
    std::string IntervalText;
    int32_t Interval = 0;
    // The step lengths in micrometres, as the value lines show them.
    std::vector<double> StepsUm;
};

// The text of an RTF document, UTF-8: groups opened, control words dropped, paragraph and line
// marks as "\n", byte escapes through code page 1251, Unicode escapes with their fallbacks
// skipped; the font table, colour table and other destinations left out.
std::string RtfToText(const std::string& rtf);

// The text of a file's bytes, recognised by their content: RTF as above, DOCX and ODT with their
// paragraphs, breaks and table rows as lines, otherwise plain text in UTF-8 or else code page
// 1251. Other formats raise TableError naming the file `name` and the format.
std::string TableFileText(const std::string& bytes, const std::string& name);

// The table in a text with the main program's heading and value lines (comma or point as the
// decimal mark; any Unicode space as a space); `name` is the file's name for the messages.
// Raises TableError.
SavedTable ParseTable(const std::string& text, const std::string& name);

// Reads the table saved in a file (RTF, DOCX or ODT whatever its extension, or a plain-text copy);
// raises TableError when the file cannot be read, is no regular file (a pipe, a device), is
// larger than any table (16 MiB), is in another format or holds no such table, and TableStopped
// once `stop` is set.
SavedTable ReadTableFile(const std::string& path, const std::atomic<bool>* stop = nullptr);

// Whether an opened file holds the main program's table heading, in any format ReadTableFile
// reads; its values are not checked. False for a file that cannot be read.
bool IsTableFile(InputFile& file);

} // namespace altavan
