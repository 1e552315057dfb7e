// The lines of the places that lead to labels. The index keeps none of them (a server names
// its labels in hundreds of thousands of dialog lines): they are read again when shown.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "index/var_index.h"

namespace tolvane::index {

// The lines `wanted` (file of the index, line number) as the index shows its own lines: trimmed
// and decoded, at most 200 characters, in the order asked. Each file is read once. A line the
// file no longer has, or a file that cannot be read now, gives "".
std::vector<std::string> ReadLabelLines(const VarIndex& index,
                                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& wanted);

}  // namespace tolvane::index
