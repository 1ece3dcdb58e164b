#pragma once

#include <string>

namespace altavan {

// The heading of the displacement table, up to and including the line " r, мкм" and its
// carriage return; intervalText is the interval box's text as it stands.
std::string TableHeading(const std::string& intervalText);

// The whole table: the heading followed by the value lines.
std::string TableText(const std::string& intervalText, const std::string& valueLines);

} // namespace altavan
