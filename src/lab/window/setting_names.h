#pragma once

#include "lab/settings/setting.h"

#include <exception>
#include <string>

namespace altavan {

// The window's name of each setting in its messages: the caption of its box (or switch) on the
// experiment's page and in the synthetic recording's dialog.
std::string BoxName(Setting setting);
// The same on the pages of tracks and of a recording, whose boxes are a real bead's: "Пиксель",
// "Вязкость", "Радиус шариков".
std::string TrackBoxName(Setting setting);

// Raises `error` again, an error about settings worded with `names` for the window's error box.
[[noreturn]] void RethrowWorded(const std::exception_ptr& error, SettingNames names);

} // namespace altavan
