#include <string>
#include <vector>

#include "index/build/build_parts.h"
#include "index/labels/label_findings.h"

namespace tolvane::index {

std::unique_ptr<LabelMap> CompleteLabelFindings(VarIndex& index) {
    auto labels = std::make_unique<LabelMap>(index);
    // Made beside the carried ones: should it fail, the index stays as it was.
    std::vector<Finding> findings;
    findings.reserve(index.findings.size());
    for (const Finding& f : index.findings)
        if (!IsLabelFinding(f.kind)) findings.push_back(f);
    AddLabelFindings(index, *labels, *index.profile, findings);
    build::SortFindings(findings);
    std::vector<std::string> jumpValueNames = labels->JumpValueNames();
    index.findings.swap(findings);
    index.jumpValueNames.swap(jumpValueNames);
    index.labelFindingsPending = false;
    return labels;
}

}  // namespace tolvane::index
