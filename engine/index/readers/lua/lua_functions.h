// The engine's Lua functions that take a variable's name, as a table (lua_functions.cpp), a row
// per function and name argument: where the name stands, what the call does with it and what
// kind of variable it names. What a name at a row is in the index's families is said here
// too, so that a Lua use gets the name the same variable has in the text scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/readers/reader.h"

namespace tolvane::index::lua {

enum class LuaNames : std::uint8_t {
    PlayerSlot,    // S P D N M U T J Z B and digits, or N$x / S$x
    GlobalSlot,    // A G I and digits
    GlobalCustom,  // a global custom variable: GLOBAL x
    HumanCustom,   // HUMAN x
    GuildCustom,   // GUILD x
    // HUMAN, GUILD or NATION x, the scope at `selector` ("HUMAN", "GUILD", "NATION")
    ScopedCustom,
    // A variable of an object whose type is the number at `selector`: 0 player (HUMAN x), 1
    // guild (GUILD x), 2 map (MAP x), 3 item (ITEM x), 4 NPC (NPC x), 5 monster (MONSTER x).
    ObjectCustom,
    // synzvar's type at `selector`: 1 a G slot, 2 an A slot, 3 a global custom, 4 a guild one.
    Synced,
    // A global slot, or GLOBAL(x) for the custom x (readtongkey).
    GlobalSlotOrWrapped,
    PersonalFlag,  // a personal flag's number: FLAG (kFlagLetter), where the engine has the family
    // A text command run from Lua, its word at `selector`, its own arguments from the one after.
    TextCommand,
    // A text that may hold <$STR(X)>, <$HUMAN(x)>, <$GUILD(x)>, <$GLOBAL(x)>.
    Interpolated,
};

struct LuaFunction {
    // As called: "getplaydef", "GetInt"; "lib996:getint" for a method of lib996 alone. Every
    // global one can be called as a method of lib996 too (lib996:getplaydef).
    std::string_view name;
    // 1-based, as written at the call (after the ":" of a method call: its self is not counted).
    std::uint8_t argument = 0;
    Role role = Role::Unknown;
    LuaNames names = LuaNames::PlayerSlot;
    std::uint8_t selector = 0;   // the argument that picks what it names (see LuaNames), 0 none
    std::uint8_t arguments = 0;  // the row holds only for a call of exactly this many arguments; 0 any
    bool list = false;           // "a|b|c" names several; "*" all of the kind
};

// Every row, in table order.
const std::vector<LuaFunction>& AllLuaFunctions();

// The rows of a call: `object` is the name before "." or ":" ("" for a global call).
std::vector<const LuaFunction*> FindLuaFunctions(std::string_view object, std::string_view name);

// What one name at a row names, as the index keeps it: the references' kind, letter and
// number, with the name of a named one in `names` (one a reference, "HUMAN 积分", "N$x").
// `selector`: the value at the row's selector argument when it is a literal. Nothing for a
// name that is no variable of the index ("T$x", a flag of an engine without FLAG).
struct NamedVariable {
    FoundRef ref;  // kind, letter, number (numbered)
    std::string name;  // named ones
};
std::vector<NamedVariable> VariablesNamed(const LuaFunction& row, std::string_view name,
                                          std::optional<std::string_view> selector, const Letters& letters);

// The families a name computed at run time at a row may be of, when its literal start is
// `prefix`: the numbered letters among those the engine has. Custom families are not given:
// no name of theirs is ever said free.
std::string ComputedLetters(const LuaFunction& row, std::string_view prefix, std::optional<std::string_view> selector,
                            const Letters& letters);

// Of the letters `candidates`, those a slot name starting `prefix` may have: the prefix's own
// letter when it is one of them followed by digits alone, every candidate the engine has when
// the prefix is empty, none when the prefix is no slot's start ("U_", "N$").
std::string SlotLetters(std::string_view prefix, std::string_view candidates, const Letters& letters);

}  // namespace tolvane::index::lua
