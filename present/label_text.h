// What the search field answers for a typed label ("@领奖", "[@领奖]", "@@InPutString8", "~x"):
// where it is defined and every place that leads to it, as the references list shows them.
// UTF-8 throughout.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "index/labels/targets.h"
#include "index/labels/labels.h"
#include "index/var_index.h"
#include "present/index_text.h"

namespace tolvane::present {

// An index's label map, kept with the index it is made from. Making it takes time in step with
// the index's size: a window makes it on its index thread, as the index arrives.
struct IndexLabels {
    explicit IndexLabels(std::shared_ptr<const index::VarIndex> of) : index(std::move(of)), map(*index) {}
    std::shared_ptr<const index::VarIndex> index;
    index::LabelMap map;
};

// Whether typed text is a label name: marks ("@", "@@", "~") and a name, in brackets or not.
bool IsLabelName(std::string_view typedUtf8);

// The 作用 of a place that leads to a label, by how it names it: "跳转" (a command's argument,
// #CALL, SETONTIMER, a label kept in a variable), "链接" (a dialog link, a 996 button, a merchant
// list); with "（找不到）" for one that reaches no definition.
std::string_view LabelFormWord(index::LabelForm form, bool leadsNowhere);

struct LabelAnswer {
    bool defined = false;
    // "[@领奖] 已定义 1 处 · 3 处跳转到这里", "@领奖 未定义 · 2 处指向它"
    std::string text;
    // The definitions in file order, then the places that lead to each, then the places that
    // name it but reach none of them.
    std::vector<Place> places;
};
// Answers a typed label: nothing when the text is no label name. Names are case-blind; the marks
// count. Text that has no GBK form can name no label of the scripts: it is not defined.
std::optional<LabelAnswer> AnswerLabel(const index::VarIndex& index, const index::LabelMap& labels,
                                       std::string_view typedUtf8);

}  // namespace tolvane::present
