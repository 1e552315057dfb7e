// The engine's Lua functions that name a function to run, as a table: where the name stands and
// what the call does with it (readers/lua/lua_labels.h reads their calls), and the functions that
// load another Lua file.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvane::index::lua {

// What a function of the engine does with its target.
enum class Takes : std::uint8_t {
    Function,      // the name of a function at `argument` ("fn,args")
    Timer,         // the number at `argument` starts the function `timer` and that number
    CallScript,    // callscript(actor, file, "@x"): [@x] of Market_Def/<file>.txt
    CallScriptEx,  // callscriptex(actor, "CMD", …): a text command, "CallLua" among them
};

struct LabelFunction {
    std::string_view name;
    std::uint8_t argument = 0;  // 1-based, as the call writes it
    Takes takes = Takes::Function;
    std::string_view timer;
};

// The engine's Lua functions that take a function's name, from its documentation and the public
// servers' scripts.
inline constexpr LabelFunction kLabelFunctions[] = {
    {"delaygoto", 3, Takes::Function, ""},
    {"delaymsggoto", 3, Takes::Function, ""},
    {"grobaldelaygoto", 2, Takes::Function, ""},
    {"gotolabel", 3, Takes::Function, ""},
    {"callfunbynpc", 4, Takes::Function, ""},
    {"setenvirontimer", 4, Takes::Function, ""},
    {"setontimer", 2, Takes::Timer, "ontimer"},
    {"setontimerex", 1, Takes::Timer, "ontimerex"},
    {"callscript", 3, Takes::CallScript, ""},
    {"callscriptex", 2, Takes::CallScriptEx, ""},
};

// What loads another Lua file; a function of the server's own that a file calls with a path
// ending in ".lua" loads one too (safeRequire("QuestDiary/x.lua")).
inline constexpr std::string_view kLoaders[] = {"require", "include", "dofile", "loadfile"};

}  // namespace tolvane::index::lua
