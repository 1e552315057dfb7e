// The personal flags a text command names by number between brackets: SET [12] 1 sets flag 12,
// CHECK [12] 1 checks it, RESET [200] 20 clears the twenty from 200. They are the flags the Lua
// scripts' getflagstatus and setflagstatus read and write (FLAG, kFlagLetter).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "index/var_index.h"

namespace tolvane::index {

struct FlagArgument {
    std::uint32_t first = 0, count = 1;  // the flags first .. first + count - 1
    Role role = Role::Unknown;
    bool computed = false;  // [<$STR(N1)>]: the number comes from data at run time
    bool run = false;       // a RESET whose count the line does not give as a number
};

// The flags of a command line: its word as written (SET, reset, …) and the two arguments after
// it ("" where the line has none). Nothing for any other command, or a first argument that is no
// [number].
std::optional<FlagArgument> FlagCommand(std::string_view word, std::string_view first, std::string_view second);

}  // namespace tolvane::index
