#include "label_text.h"

#include "index/labels/label_lines.h"
#include "platform/platform.h"

namespace tolvane::present {

using index::LabelForm;
using index::LabelMap;

namespace {

// The words of the 作用 column for the places that lead to a label, by form: as it finds its
// label, and as it finds none.
struct FormWords {
    LabelForm form;
    std::string_view word, nowhere;
};
constexpr FormWords kFormWords[] = {
    {LabelForm::Jump, "跳转", "跳转（找不到）"},   {LabelForm::Call, "跳转", "跳转（找不到）"},
    {LabelForm::Timer, "跳转", "跳转（找不到）"},  {LabelForm::Value, "跳转", "跳转（找不到）"},
    {LabelForm::Link, "链接", "链接（找不到）"},   {LabelForm::Button, "链接", "链接（找不到）"},
    {LabelForm::List, "链接", "链接（找不到）"},    {LabelForm::Run, "跳转", "跳转（找不到）"},
};

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// The marks and name of a typed label, from its script bytes where it has them.
std::optional<std::pair<std::string, std::string>> Parsed(std::string_view typedUtf8,
                                                          const std::optional<std::string>& bytes) {
    return LabelMap::Parse(bytes ? std::string_view(*bytes) : typedUtf8);
}

Place PlaceOf(const index::VarIndex& index, const LabelMap& labels, const LabelMap::Place& at) {
    const index::LabelUse& use = labels.Use(at);
    Place p;
    p.file = at.file;
    p.line = use.line;
    p.column = use.column;
    p.form = use.Form();
    p.leadsNowhere = at.label == LabelMap::kNone;
    p.label = index.LabelAt(p.file, p.line).value_or(Place::kNoLabel);
    return p;
}

}  // namespace

bool IsLabelName(std::string_view typedUtf8) {
    return Parsed(typedUtf8, platform::EncodeScriptText(Trimmed(typedUtf8))).has_value();
}

std::string_view LabelFormWord(LabelForm form, bool leadsNowhere) {
    for (const FormWords& w : kFormWords)
        if (w.form == form) return leadsNowhere ? w.nowhere : w.word;
    return leadsNowhere ? "跳转（找不到）" : "跳转";
}

std::optional<LabelAnswer> AnswerLabel(const index::VarIndex& index, const LabelMap& labels,
                                       std::string_view typedUtf8) {
    const std::string_view typed = Trimmed(typedUtf8);
    const std::optional<std::string> bytes = platform::EncodeScriptText(typed);
    const auto wanted = Parsed(typed, bytes);
    if (!wanted) return std::nullopt;

    LabelAnswer a;
    const std::vector<std::uint32_t> defined = bytes ? labels.Definitions(*bytes) : std::vector<std::uint32_t>();
    a.defined = !defined.empty();
    for (std::uint32_t label : defined) {
        Place p;
        p.file = labels.FileOf(label);
        p.line = index.labels[label].line;
        p.definition = true;
        p.label = label;
        a.places.push_back(p);
    }
    std::size_t leading = 0;
    for (std::uint32_t label : defined)
        for (std::uint32_t at : labels.PlacesOf(label)) {
            a.places.push_back(PlaceOf(index, labels, labels.Places()[at]));
            ++leading;
        }
    // Places that name it but find it nowhere they can reach.
    std::size_t nowhere = 0;
    if (bytes)
        for (std::uint32_t at : labels.Unreached(*bytes)) {
            a.places.push_back(PlaceOf(index, labels, labels.Places()[at]));
            ++nowhere;
        }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> lines;
    for (const Place& p : a.places) lines.emplace_back(p.file, p.line);
    std::vector<std::string> read = index::ReadLabelLines(index, lines);
    for (std::size_t i = 0; i < a.places.size(); ++i) a.places[i].lineText = std::move(read[i]);

    if (a.defined) {
        // As the first definition writes it.
        a.text = platform::DecodeScriptText(index.LabelName(defined.front()), platform::Undecodable::Replacement) +
                 " 已定义 " + std::to_string(defined.size()) + " 处 · " + std::to_string(leading) +
                 " 处跳转到这里";
        if (nowhere) a.text += " · 另有 " + std::to_string(nowhere) + " 处指向它但找不到";
    } else {
        a.text = std::string(typed) + " 未定义";
        if (nowhere) a.text += " · " + std::to_string(nowhere) + " 处指向它";
    }
    return a;
}

}  // namespace tolvane::present
