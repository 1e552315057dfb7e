// Completion while the author writes: the lowest free numbers of a family in a variable
// position, then the names the scripts use; named variables after HUMAN, GUILD, GLOBAL, N$ and
// S$; labels after "@"; command words at the start of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lsp/positions.h"
#include "lsp/workspace.h"

namespace tolvane::lsp {

// The completion list for the cursor at byte `cursor` of `line` (UTF-8, line `lineNumber` from
// 0) of file `file` of the tree's index.
nlohmann::json Complete(const Tree& tree, std::uint32_t file, std::string_view line, std::size_t cursor,
                        std::uint32_t lineNumber, Encoding encoding, bool english);

// A numbered variable being written at the cursor ("MOV P", "MOV P12"): its family letter and
// the bytes [from, to) of the line it takes; nothing elsewhere or for a family the engine lacks.
struct NumberedWord {
    char letter = 0;
    std::size_t from = 0, to = 0;
};
std::optional<NumberedWord> NumberedWordAt(const Tree& tree, std::string_view line, std::size_t cursor);

}  // namespace tolvane::lsp
