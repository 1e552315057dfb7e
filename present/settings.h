// What the windows remember between runs, in settings.ini in the user's settings folder
// (platform::UserConfigFolder()). The file is UTF-8 INI; both windows use these keys:
//
//   [index]
//   engine = gom                      the engine profile the index tab checks against
//   editor = code --goto {file}:{line}:{column}
//                                     the editor command template; empty: the default program
//
// Lines starting with ';' or '#' are comments. Lines and sections this version does not know
// are kept when the file is written again.
#pragma once

#include <string>

namespace tolvane::present {

struct Settings {
    std::string engine;  // "" : the default engine
    std::string editor;  // "" : the system's default program
};

// The settings file's path in the user's settings folder.
std::string SettingsFile();

// Reads the settings; a missing file gives the defaults. A file that cannot be read gives the
// defaults and an `error` (the file system's message).
Settings LoadSettings(const std::string& path, std::string* error = nullptr);

// Writes the settings, creating the folder when needed and keeping the file's other lines.
// False and an `error` when the file cannot be written, or when it is there but cannot be read
// (it is then left untouched).
bool SaveSettings(const std::string& path, const Settings& settings, std::string* error = nullptr);

}  // namespace tolvane::present
