// What the script commands do with their arguments: which positions hold variables and how
// they use them, and which positions hold map, monster or NPC names that only look like
// variables. The knowledge is a table (commands.cpp), one row per group of commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::index {

enum class ArgUse : std::uint8_t {
    None,       // a literal or something else that is never a variable
    Read,
    Write,
    ReadWrite,
    Declare,
    Name,       // a map, monster or NPC name: never a variable, whatever its shape
};

struct ArgRule {
    std::uint8_t position = 0;  // 1-based, after the command word
    bool andLater = false;      // this position and every later one
    bool kindAndName = false;   // HUMAN|GUILD|GLOBAL at `position`, the name after it
    ArgUse use = ArgUse::None;
};

struct CommandRule {
    std::string word;  // upper case
    std::vector<ArgRule> args;
    bool variables = false;  // some position holds a variable
};

// A command word in capitals as the table looks it up: its bytes, zero after them. A word
// longer than kBytes is no command of the table; its size alone says so.
struct CommandKey {
    static constexpr std::size_t kBytes = 32;
    std::uint64_t words[kBytes / 8] = {};
    std::size_t size = 0;
    static CommandKey Of(std::string_view upperWord);
};

// The rules of a command word (upper case), or nullptr for a command the table does not know.
const CommandRule* FindCommand(std::string_view upperWord);
const CommandRule* FindCommand(const CommandKey& key);

// What the table says of argument `position` (1-based) of the command; `kindAndName` tells
// that the position holds a kind word with the variable's name after it.
ArgUse UseOf(const CommandRule& rule, std::size_t position, bool* kindAndName = nullptr);

// Every rule, in table order, for documentation and checks.
const std::vector<CommandRule>& AllCommands();

}  // namespace tolvane::index
