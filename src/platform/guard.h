#pragma once

#include <functional>

namespace altavan {

// Runs an event handler; an error that escapes it is shown in the default error box and
// swallowed, so no exception ever crosses Qt's event loop.
void Guard(const std::function<void()>& handler);

} // namespace altavan
