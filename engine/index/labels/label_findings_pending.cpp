#include <algorithm>

#include "index/build/build_parts.h"
#include "index/labels/label_findings.h"

namespace tolvane::index {

std::unique_ptr<LabelMap> CompleteLabelFindings(VarIndex& index) {
    auto labels = std::make_unique<LabelMap>(index);
    std::erase_if(index.findings, [](const Finding& f) { return IsLabelFinding(f.kind); });
    AddLabelFindings(index, *labels, *index.profile, index.findings);
    index.jumpValueNames = labels->JumpValueNames();
    build::SortFindings(index.findings);
    index.labelFindingsPending = false;
    return labels;
}

}  // namespace tolvane::index
