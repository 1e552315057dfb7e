// What the windows remember between runs, in settings.ini in the user's settings folder
// (platform::UserConfigFolder()). The file is UTF-8 INI; both windows use these keys:
//
//   [index]
//   engine = gom                      the engine every server folder without a choice of its
//                                     own counts with ("" or none: found from its files)
//   editor = code --goto {file}:{line}:{column}
//                                     the editor command template; empty: the default program
//   [index-window]                    the index window, in 96-dpi units
//   x = 40
//   y = 30
//   width = 1100
//   height = 700
//   maximized = no
//   splitters = 110,190,780           the panes of the families, names and references
//   open = yes                        the view was in its own window at the end
//   [engines-by-folder]               the engine chosen for one server folder, a line each:
//   996 = D:\servers\one                engine = folder ("auto": found from its files)
//
// Lines starting with ';' or '#' are comments. Lines and sections this version does not know
// are kept when the file is written again.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tolvane::present {

// Where the index window was, in 96-dpi units (a window on a 144-dpi screen that is 1650
// pixels wide is 1100 wide here), so that it opens the same size on a screen of another dpi.
struct WindowPlace {
    bool known = false;  // false: never saved; the window opens at its first size
    int x = 0, y = 0, width = 0, height = 0;
    bool maximized = false;
    std::vector<int> splitters;  // the sizes of the panes a splitter divides, in order
    bool open = false;           // the index view was in its own window when the program ended
};

// The choice that has the engine found from the server's files.
inline constexpr std::string_view kAutoEngineChoice = "auto";

struct Settings {
    std::string engine;  // the choice for every folder without one of its own; "": auto
    std::string editor;  // "" : the system's default program
    WindowPlace indexWindow;  // [index-window]: x, y, width, height, maximized, splitters, open
    std::vector<std::pair<std::string, std::string>> folderEngines;  // [engines-by-folder]: folder, engine
};

// The engine chosen for the server folder: its own choice, else `engine`, else "auto".
std::string EngineFor(const Settings& settings, std::string_view folder);
// Keeps `engine` as the choice for the folder (folders are compared as the system does).
void SetEngineFor(Settings& settings, const std::string& folder, const std::string& engine);

// The index window's first size: 1100 by 700 at 96 dpi, scaled to the screen's dpi, no larger
// than the work area (the screen without the task bar). Width and height.
std::pair<int, int> FirstIndexWindowSize(int dpi, int workWidth, int workHeight);

// A window's remembered rectangle (left, top, width, height) fitted into a work area (the
// screen without the task bar): no larger than it, and moved inside it, so that a window saved
// on a large screen keeps its buttons in view on a small one.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};
Rect FitIntoWorkArea(Rect window, Rect work);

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
