// Jumps that lead nowhere and labels nothing reaches: from the label map of an index, the
// places that lead to no label where the server does not handle the target itself
// (missing-label), the labels no place leads to that the server does not enter itself
// (unreached-label), and, once per file, a jump to a label made at run time, which may reach
// labels that then are not said to be unreached (computed-label).
#pragma once

#include <memory>
#include <vector>

#include "index/labels/labels.h"
#include "index/profiles/profiles.h"
#include "index/var_index.h"

namespace tolvane::index {

void AddLabelFindings(const VarIndex& index, const LabelMap& labels, const Profile& profile, std::vector<Finding>& out);

inline bool IsLabelFinding(FindingKind kind) {
    return kind == FindingKind::MissingLabel || kind == FindingKind::UnreachedLabel || kind == FindingKind::ComputedLabel;
}

// Makes the label findings of an index whose re-index carried those of the index before
// (VarIndex::labelFindingsPending), as a full index makes them, in place of those. Returns the
// label map they were made from, which questions about labels may use while the index stands.
std::unique_ptr<LabelMap> CompleteLabelFindings(VarIndex& index);

}  // namespace tolvane::index
