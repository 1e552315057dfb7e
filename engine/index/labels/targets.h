// What leads to a label, whichever reader found it: the form of the place, and a target's marks
// and name ("@@x": "@@" and "x").
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvane::index {

enum class LabelForm : std::uint8_t {
    Jump,    // a command's label argument (GOTO @x, DELAYGOTO 10 @x, #AUTORUN … @x)
    Call,    // #CALL [file] @x: the label of the called file
    Link,    // a dialog link <text/@x>
    Button,  // a 996 tag's link=@x
    List,    // a merchant function list (@buy @sell)
    Value,   // a label kept in a variable (MOV S$x @x) or compared (EQUAL)
    Timer,   // SETONTIMER n: [@OnTimer n]; setontimer(actor, n, s) in Lua: its function ontimerN
    // A label of a file the place names: CALLLUA file @fn and, in Lua, callscriptex(actor,
    // "CallLua", file, "@fn") run the Lua function fn of Market_Def/<file>.lua; Lua's
    // callscript(actor, file, "@x") runs [@x] of Market_Def/<file>.txt.
    Run,
};
// "jump", "call", "link", "button", "list", "value", "timer", "run"
std::string_view LabelFormName(LabelForm form);

// Whether a target names nothing but marks and blanks.
bool IsBlankTarget(std::string_view target);

// The name of a target without its marks, and its marks ("@@x": "@@", "x").
std::string_view TargetMarks(std::string_view target);
std::string_view TargetName(std::string_view target);

}  // namespace tolvane::index
