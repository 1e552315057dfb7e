// What names a finding across runs and machines: its kind, its file below the server folder
// and what it is about, never its line. The baseline matches findings by it, and SARIF's
// fingerprints are made from it.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "index/var_index.h"

namespace tolvane::cli {

struct FindingKey {
    std::string kind;  // "never-read"
    // The file's (or folder's) path below the server folder, '/' between its parts, UTF-8:
    // the same on every system for the same tree (GBK names decoded, as --json gives them).
    std::string file;
    // What it is about, UTF-8: the variable, the label, the include or the target as written;
    // "" for an unreadable file or folder, whose message holds absolute paths and the system's
    // words.
    std::string name;
    auto operator<=>(const FindingKey&) const = default;
};

FindingKey KeyOf(const index::VarIndex& index, const index::Finding& finding);

// For each key of `keys`, which of the findings with that key it is: 1 for the first in the
// list, 2 for the next one, and so on.
std::vector<std::uint32_t> Occurrences(const std::vector<FindingKey>& keys);

}  // namespace tolvane::cli
