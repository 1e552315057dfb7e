#include "index/labels/targets.h"

#include "core/gbk_bytes.h"

namespace tolvane::index {

std::string_view LabelFormName(LabelForm form) {
    switch (form) {
        case LabelForm::Jump: return "jump";
        case LabelForm::Call: return "call";
        case LabelForm::Link: return "link";
        case LabelForm::Button: return "button";
        case LabelForm::List: return "list";
        case LabelForm::Value: return "value";
        case LabelForm::Timer: return "timer";
        case LabelForm::Run: return "run";
    }
    return "jump";
}

std::string_view TargetMarks(std::string_view target) {
    std::size_t n = 0;
    while (n < target.size() && (target[n] == '@' || target[n] == '~')) ++n;
    return target.substr(0, n);
}

std::string_view TargetName(std::string_view target) { return target.substr(TargetMarks(target).size()); }

bool IsBlankTarget(std::string_view target) {
    const std::string_view name = TargetName(target);
    for (std::size_t i = 0; i < name.size(); i += IsGbkLead(name[i]) ? 2 : 1)
        if (!IsScriptBlankAt(name, i)) return false;
    return true;
}

}  // namespace tolvane::index
