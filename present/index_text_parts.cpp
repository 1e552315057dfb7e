#include "present/index_text_parts.h"

#include "core/ascii.h"
#include "platform/platform.h"
#include "present/index_text.h"

namespace tolvane::present::parts {

using index::FamilyKind;

std::string CandidatesText(const index::Profile& engine) {
    std::string out;
    for (const std::string& c : engine.candidates) out += (out.empty() ? "" : "、") + c;
    return out;
}

std::string UnsureText(const index::Profile& engine, const index::FamilyRange& r, const std::string& family) {
    const std::string unknown = "引擎未知（可能是 " + CandidatesText(engine) + "）";
    if (r.noneSure) return unknown + "，其中有的引擎没有 " + family + " 变量";
    return unknown + "，" + family + std::to_string(r.sureHigh) + " 以上的编号不一定存在";
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

std::string Decoded(std::string_view scriptBytes) {
    return platform::DecodeScriptText(scriptBytes, platform::Undecodable::Replacement);
}

std::string TriggerName(std::uint32_t number) { return "[@StdModeFunc" + std::to_string(number) + "]"; }

std::string Folded(std::string_view utf8) {
    std::string out(utf8);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

std::vector<const Variable*> NamedContaining(const VarIndex& index, std::string_view part) {
    std::vector<const Variable*> out;
    const std::string wanted = Folded(part);
    if (wanted.empty()) return out;
    for (const Variable& v : index.variables)
        if (v.kind != FamilyKind::Numbered && Folded(Decoded(v.name)).find(wanted) != std::string::npos)
            out.push_back(&v);
    return out;
}

std::optional<std::uint32_t> FirstUse(const VarIndex& index, const Variable& v) {
    if (v.refs.empty()) return std::nullopt;
    for (std::uint32_t r : v.refs)
        if (index::Writes(index.refs[r].role)) return r;
    return v.refs.front();
}

std::string PlaceText(const VarIndex& index, std::uint32_t file, std::uint32_t line, bool withLine) {
    std::string text = ShownPath(index.files[file].relative);
    if (withLine) text += ":" + std::to_string(line);
    const std::string_view label = index.LabelNameAt(file, line);
    if (!label.empty()) text += " " + Decoded(label);
    return text;
}

}  // namespace tolvane::present::parts
