#pragma once

#include <string>

namespace altavan {

// The system's reason for a failed file operation (errno; on Windows, GetLastError()) in
// Russian, as the lab's messages are; a reason it does not know keeps the system's own text.
std::string RussianSystemReason(int errorNumber);

} // namespace altavan
