#include "index/readers/text/label_forms.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/gbk_bytes.h"
#include "index/readers/text/commands.h"

namespace tolvane::index {

namespace {

constexpr auto IsLeadByte = IsGbkLead;
constexpr auto IsBlank = IsScriptBlankAt;

// The bytes that end a target besides blanks, as a table.
struct Stops {
    std::array<bool, 256> stop{};
    constexpr explicit Stops(std::string_view bytes) {
        for (unsigned char c = 0; c <= ' '; ++c) stop[c] = true;
        for (char c : bytes) stop[static_cast<unsigned char>(c)] = true;
    }
};
constexpr Stops kLinkStops("<>"), kButtonStops("<>|,"), kListStops(")"), kBraceStops("<>{}");

// From `from`, the end of a target: the first of `stops` or a blank, on a whole character.
std::size_t TargetEnd(std::string_view s, std::size_t from, const Stops& stops) {
    std::size_t i = from;
    while (i < s.size()) {
        if (IsLeadByte(s[i]) && i + 1 < s.size()) {
            if (IsBlank(s, i)) break;
            i += 2;
            continue;
        }
        if (stops.stop[static_cast<unsigned char>(s[i])]) break;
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
    {"DELAYCALL", {2}},      {"DELAYGOTO", {2}},     {"GMEXECUTE", {2, false, false, true}},     {"GOTO", {1}},
    {"GOTOLABEL", {2}},      {"GROUPMAPMOVE", {4, true}}, {"GROUPMOVE", {2}}, {"HCALL", {2}},
    {"LOOPBAGITEMS", {1}},   {"MESSAGEBOX", {2, true}},   {"PLAYDICE", {2}},  {"QUERYITEMDLG", {2}},
    {"QUERYVALUE", {4}},     {"SENDCENTERMSG", {6}}, {"SENDDELAYMSG", {5}},  {"SETGUAGEBAR", {2}},
    {"SHOWITEMBOX", {2}},    {"SHOWPROGRESSBARDLG", {2, true}}, {"#AUTORUN", {4}},
    {"CALLLUA", {0, false, true}}, {"CHECKCONTAINSTEXT", {0, false, true}},
};

}  // namespace

namespace {

// A dialog link's target ends at the link's ">", blanks inside it and all; blanks before the
// ">" are not part of it. Where no ">" closes it on the line, it ends at a blank.
std::size_t LinkTargetEnd(std::string_view s, std::size_t from) {
    const std::size_t close = s.find_first_of("<>", from);
    if (close == std::string_view::npos || s[close] != '>') return TargetEnd(s, from, kLinkStops);
    std::size_t end = from;
    for (std::size_t i = from; i < close;) {
        const std::size_t next = i + (IsLeadByte(s[i]) && i + 1 < close ? 2 : 1);
        if (!IsBlank(s, i)) end = next;
        i = next;
    }
    return end;
}

// The target that starts at `at` (its "@"), unless it names nothing; where it ends.
// `toClose`: a dialog link's name, which runs to its ">".
std::size_t Take(std::string_view s, std::size_t at, const Stops& stops, LabelForm form, std::vector<LineTarget>& out,
                 bool toClose = false) {
    const std::size_t end = toClose ? LinkTargetEnd(s, at) : TargetEnd(s, at, stops);
    const std::string_view target = s.substr(at, end - at);
    if (!IsBlankTarget(target)) out.push_back({at, target, form});
    return end;
}

}  // namespace

int OpenAfter(std::string_view s, int open) {
    // "<" and ">" are bytes GBK never uses within a character.
    for (char c : s) {
        if (c == '<') ++open;
        else if (c == '>') open = std::max(open - 1, 0);
    }
    return open;
}

void FindLinks(std::string_view s, std::vector<LineTarget>& out, int carried) {
    // Every link stands inside "<", or inside "{" (a brace link, {领取/@x&1}, kept in a string
    // that a dialog shows later). "<", ">" and "/" are bytes GBK never uses within a character,
    // so they are looked for without walking the characters; "{", "}", "l" and "L" may be the
    // second byte of one, and are taken only where a character starts.
    static constexpr auto kStop = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : std::string_view("<>/lL{}")) t[c] = true;
        return t;
    }();
    std::size_t i = carried > 0 ? 0 : s.find('<');
    const bool braces = s.find('{') != std::string_view::npos;
    if (i == std::string_view::npos) {
        if (!braces) return;
        i = 0;
    }
    if (braces) i = 0;  // a "{" found may be the second byte of a character: walk from the start
    int open = carried;  // "<" not yet closed: markup may nest (<<$STR(S1)>/@x>)
    int brace = 0;       // "{" not yet closed, outside any "<"
    std::size_t start = i;  // a byte known to start a character
    auto atCharacter = [&] {
        while (start < i) start += IsLeadByte(s[start]) && start + 1 < s.size() ? 2 : 1;
        return start == i;
    };
    while (i < s.size()) {
        while (i < s.size() && !kStop[static_cast<unsigned char>(s[i])]) ++i;
        if (i >= s.size()) break;
        const char c = s[i];
        if (c == '<') {
            ++open;
        } else if (c == '>') {
            open = std::max(open - 1, 0);
        } else if (c == '/') {
            if ((open > 0 || brace > 0) && i + 1 < s.size() && s[i + 1] == '@') {
                start = i = Take(s, i + 1, open > 0 ? kLinkStops : kBraceStops, LabelForm::Link, out, open > 0);
                continue;
            }
        } else if (c == '{' || c == '}') {
            if (open == 0 && atCharacter()) {
                brace = c == '{' ? brace + 1 : std::max(brace - 1, 0);
                start = i + 1;
            }
            ++i;
            continue;
        } else if (open > 0 && StartsCaseBlind(s, i, "LINK=@")) {
            if (atCharacter()) {
                start = i = Take(s, i + 5, kButtonStops, LabelForm::Button, out);
                continue;
            }
        }
        if (c != 'l' && c != 'L') start = i + 1;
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
        const std::size_t end = TargetEnd(s, i, kListStops);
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

}  // namespace tolvane::index
