// Where in its line a finding stands, for SARIF's region: the column of the variable or the
// label place it is about, counted in characters (Unicode code points) of the line as the
// index decodes it (GBK), 1-based.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "index/var_index.h"

namespace tolvane::cli {

// One column for each finding, nothing where the index does not know one: a variable's finding
// (never-written, never-read, out-of-range) stands at the variable's first reference, a
// computed name at the reference, a missing or computed label at the place that names it. A
// duplicate or unreached label, a missing include and an unreadable file have their line
// only. A line the index does not keep whole (long, or with many blanks before it) is read
// again from its file; a file that cannot be read now gives no column.
std::vector<std::optional<std::uint32_t>> FindingColumns(const index::VarIndex& index,
                                                         const std::vector<const index::Finding*>& findings);

}  // namespace tolvane::cli
