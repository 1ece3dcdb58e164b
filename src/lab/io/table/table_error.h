#pragma once

// The error of the table's readers, apart from them, so that the office documents' reader and
// the table reader that calls it both raise it without including each other.

#include <stdexcept>

namespace altavan {

// A file that is not a table saved by the main program; the message names the file and what was
// expected.
class TableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace altavan
