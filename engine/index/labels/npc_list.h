// Which NPC files the server runs: an NPC of Market_Def runs when the NPC list (Merchant.txt)
// names its script on a line that is no comment. A label finding in a file no line names, and
// that no file #CALLs, says that the server never runs the file, which is most often why.
#pragma once

#include <cstddef>
#include <vector>

#include "index/labels/labels.h"
#include "index/var_index.h"

namespace tolvane::index {

// Sets Finding::notRun on the label findings of out[first...] that stand in such a file. Nothing
// when the server has no NPC list, or one that names no NPC.
void MarkFilesNotRun(const VarIndex& index, const LabelMap& labels, std::vector<Finding>& out, std::size_t first);

}  // namespace tolvane::index
