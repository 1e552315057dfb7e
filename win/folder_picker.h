// The shell's folder picker.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "present/classic_commands.h"

namespace tolvane::win {

// Shows the picker modally, titled `title`, its tree rooted at the desktop, with `startFolder`
// (a name the picker gave before) selected. A folder whose path the ANSI code page cannot spell
// comes back Unusable.
present::PickedFolder PickFolder(HWND owner, const std::string& title,
                                 const std::optional<std::string>& startFolder);

}  // namespace tolvane::win
