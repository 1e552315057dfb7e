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
    // A value the kind-and-name variable before it takes (SAVEVAR HUMAN x <$MONEY>): that
    // variable is then written too. A file path there is no value.
    Value,
};

enum class Role : std::uint8_t;
// The role a reference of that use has.
Role RoleOf(ArgUse use);

struct ArgRule {
    std::uint8_t position = 0;  // 1-based, after the command word
    bool andLater = false;      // this position and every later one
    bool kindAndName = false;   // HUMAN|GUILD|GLOBAL at `position`, the name after it
    ArgUse use = ArgUse::None;
    // The variable here starts a run: the command fills it and the numbers after it, how many
    // only the running server knows (SPLIT text | S31).
    bool run = false;
    // By number: this position holds the variable's number, and the number at `selector`
    // picks its family, 0 the first letter of `families`, 1 the second … (QUERYVAL 4 1: M4).
    std::uint8_t selector = 0;
    std::string families;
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
// The rule of argument `position`, or nullptr.
const ArgRule* RuleAt(const CommandRule& rule, std::size_t position);

// Every rule, in table order, for documentation and checks.
const std::vector<CommandRule>& AllCommands();

}  // namespace tolvane::index
