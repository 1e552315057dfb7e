#include "index/label_forms.h"

#include <algorithm>
#include <vector>

#include "index/commands.h"

namespace tolvane::index {

namespace {

bool IsLeadByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

bool IsBlank(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]) <= ' ' ||
           (s[i] == '\xA1' && i + 1 < s.size() && s[i + 1] == '\xA1');  // GBK's full-width blank
}

// From `from`, the end of a target: the first byte of `stops` or a blank, on a whole character.
std::size_t TargetEnd(std::string_view s, std::size_t from, std::string_view stops) {
    std::size_t i = from;
    while (i < s.size()) {
        if (IsLeadByte(s[i]) && i + 1 < s.size()) {
            if (IsBlank(s, i)) break;
            i += 2;
            continue;
        }
        if (static_cast<unsigned char>(s[i]) <= ' ' || stops.find(s[i]) != std::string_view::npos) break;
        ++i;
    }
    return i;
}

bool StartsCaseBlind(std::string_view s, std::size_t at, std::string_view upper) {
    if (s.size() - at < upper.size()) return false;
    for (std::size_t k = 0; k < upper.size(); ++k) {
        char c = s[at + k];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != upper[k]) return false;
    }
    return true;
}

struct Row {
    std::string_view word;
    LabelArgs args;
};
// Measured on public server trees (docs/labels.md): the label argument of each command that
// takes one. Commands not listed here still lead to a label with an argument that starts
// with "@" (MOV S$x @x keeps one in a variable).
constexpr Row kRows[] = {
    {"DELAYCALL", {2}},      {"DELAYGOTO", {2}},     {"GMEXECUTE", {2}},     {"GOTO", {1}},
    {"GOTOLABEL", {2}},      {"GROUPMAPMOVE", {4, true}}, {"GROUPMOVE", {2}}, {"HCALL", {2}},
    {"LOOPBAGITEMS", {1}},   {"MESSAGEBOX", {2, true}},   {"PLAYDICE", {2}},  {"QUERYITEMDLG", {2}},
    {"QUERYVALUE", {4}},     {"SENDCENTERMSG", {6}}, {"SENDDELAYMSG", {5}},  {"SETGUAGEBAR", {2}},
    {"SHOWITEMBOX", {2}},    {"SHOWPROGRESSBARDLG", {2, true}}, {"#AUTORUN", {4}},
    {"CALLLUA", {0, false, true}}, {"CHECKCONTAINSTEXT", {0, false, true}},
};

}  // namespace

std::string_view LabelFormName(LabelForm form) {
    switch (form) {
        case LabelForm::Jump: return "jump";
        case LabelForm::Call: return "call";
        case LabelForm::Link: return "link";
        case LabelForm::Button: return "button";
        case LabelForm::List: return "list";
        case LabelForm::Value: return "value";
        case LabelForm::Timer: return "timer";
    }
    return "jump";
}

void FindLinks(std::string_view s, std::vector<LineTarget>& out) {
    int open = 0;  // "<" not yet closed: markup may nest (<<$STR(S1)>/@x>)
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (IsLeadByte(c) && i + 1 < s.size()) {
            i += 2;
            continue;
        }
        if (c == '<') {
            ++open;
        } else if (c == '>') {
            open = std::max(open - 1, 0);
        } else if (open > 0 && c == '/' && i + 1 < s.size() && s[i + 1] == '@') {
            const std::size_t at = i + 1;
            const std::size_t end = TargetEnd(s, at, "<>(");
            const std::string_view target = s.substr(at, end - at);
            if (!IsBlankTarget(target)) out.push_back({at, target, LabelForm::Link});
            i = end;
            continue;
        } else if (open > 0 && (c == 'l' || c == 'L') && StartsCaseBlind(s, i, "LINK=@")) {
            const std::size_t at = i + 5;
            const std::size_t end = TargetEnd(s, at, "<>|,");
            const std::string_view target = s.substr(at, end - at);
            if (!IsBlankTarget(target)) out.push_back({at, target, LabelForm::Button});
            i = end;
            continue;
        }
        ++i;
    }
}

void FindListTargets(std::string_view s, std::vector<LineTarget>& out) {
    std::size_t i = s.find('(');
    if (i == std::string_view::npos) return;
    ++i;
    while (i < s.size() && s[i] != ')') {
        if (IsBlank(s, i)) {
            i += IsLeadByte(s[i]) ? 2 : 1;
            continue;
        }
        const std::size_t end = TargetEnd(s, i, ")");
        const std::string_view word = s.substr(i, end - i);
        if (!word.empty() && word[0] == '@' && !IsBlankTarget(word)) out.push_back({i, word, LabelForm::List});
        i = std::max(end, i + 1);
    }
}

LabelArgs LabelArgsOf(std::string_view upperWord) {
    for (const Row& row : kRows)
        if (row.word == upperWord) return row.args;
    return {};
}

LabelArgs LabelArgsOf(const CommandKey& key) {
    static const std::vector<CommandKey> keys = [] {
        std::vector<CommandKey> k;
        for (const Row& row : kRows) k.push_back(CommandKey::Of(row.word));
        return k;
    }();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const CommandKey& k = keys[i];
        if (k.size == key.size && k.words[0] == key.words[0] && k.words[1] == key.words[1] && k.words[2] == key.words[2] &&
            k.words[3] == key.words[3])
            return kRows[i].args;
    }
    return {};
}

bool IsComputedTarget(std::string_view argument) {
    for (std::size_t i = argument.find('$'); i != std::string_view::npos; i = argument.find('$', i + 1)) {
        if (i > 0 && argument[i - 1] == '<') return true;
        if (StartsCaseBlind(argument, i + 1, "STR(")) return true;
    }
    return false;
}

std::string_view TargetMarks(std::string_view target) {
    std::size_t n = 0;
    while (n < target.size() && (target[n] == '@' || target[n] == '~')) ++n;
    return target.substr(0, n);
}

std::string_view TargetName(std::string_view target) { return target.substr(TargetMarks(target).size()); }

bool IsBlankTarget(std::string_view target) {
    const std::string_view name = TargetName(target);
    for (std::size_t i = 0; i < name.size(); i += IsLeadByte(name[i]) ? 2 : 1)
        if (!IsBlank(name, i)) return false;
    return true;
}

}  // namespace tolvane::index
