// Jumps that lead nowhere and labels nothing reaches: from the label map of an index, the
// places that lead to no label where the server does not handle the target itself
// (missing-label), the labels no place leads to that the server does not enter itself
// (unreached-label), and, once per file, a jump to a label made at run time, which may reach
// labels that then are not said to be unreached (computed-label).
#pragma once

#include <vector>

#include "index/labels/labels.h"
#include "index/profiles/profiles.h"
#include "index/var_index.h"

namespace tolvane::index {

void AddLabelFindings(const VarIndex& index, const LabelMap& labels, const Profile& profile, std::vector<Finding>& out);

}  // namespace tolvane::index
