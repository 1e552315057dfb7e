#include "lsp/completion.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "index/build/build_parts.h"
#include "index/readers/text/commands.h"
#include "platform/platform.h"
#include "present/index_text.h"

namespace tolvane::lsp {

using nlohmann::json;
using index::VarIndex;

namespace {

constexpr int kKindFunction = 3, kKindVariable = 6, kKindKeyword = 14;
constexpr std::size_t kFreeShown = 30, kMostItems = 500;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Upper(c);
    return out;
}

std::string Decoded(std::string_view bytes) {
    return platform::DecodeScriptText(bytes, platform::Undecodable::Replacement);
}

// Where the word that ends at the cursor starts: letters, digits, "$", "_" and anything not
// ASCII make up a name.
std::size_t WordStart(std::string_view line, std::size_t cursor) {
    std::size_t i = cursor;
    while (i > 0) {
        const auto c = static_cast<unsigned char>(line[i - 1]);
        if (c >= 0x80 || IsAsciiLetter(static_cast<char>(c)) || IsDigit(static_cast<char>(c)) || c == '$' || c == '_') --i;
        else break;
    }
    return i;
}

struct Builder {
    std::string_view line;
    std::size_t from = 0, to = 0;
    std::uint32_t lineNumber = 0;
    Encoding encoding = Encoding::Utf16;
    json items = json::array();

    void Add(const std::string& label, int kind, const std::string& detail, const std::string& sort,
             const std::string& insert, const std::string& documentation = {}) {
        if (items.size() >= kMostItems) return;
        json item = {{"label", label},
                     {"kind", kind},
                     {"detail", detail},
                     {"sortText", sort},
                     {"filterText", insert},
                     {"textEdit",
                      {{"range",
                        {{"start", {{"line", lineNumber}, {"character", ColumnOf(line, from, encoding)}}},
                         {"end", {{"line", lineNumber}, {"character", ColumnOf(line, to, encoding)}}}}},
                       {"newText", insert}}}};
        if (!documentation.empty()) item["documentation"] = documentation;
        items.push_back(std::move(item));
    }
};

std::string Rank(char group, std::size_t n) {
    std::string digits = std::to_string(n);
    return std::string(1, group) + std::string(digits.size() < 8 ? 8 - digits.size() : 0, '0') + digits;
}

// Why the free numbers of a family may be used after all, or "".
std::string Doubt(const Tree& tree, const std::string& family, bool english) {
    const VarIndex& ix = *tree.index;
    if (index::HasComputedNames(ix, family)) return english ? "a script computes " + family + " names" : "有脚本计算 " + family + " 变量名";
    if (index::HasRuns(ix, family)) return english ? "a command fills a run of " + family : "有命令连续写入多个 " + family + " 变量";
    if (!ix.complete) return english ? "some files could not be read" : "有文件未能读取";
    if (tree.notes.Unread()) return english ? "the notes could not be read" : "备注文件未能读取";
    return {};
}

void NumberedItems(Builder& b, const Tree& tree, char letter, bool english) {
    const VarIndex& ix = *tree.index;
    const index::FamilyRange* range = tree.profile->RangeOf(letter);
    if (!range) return;
    const std::string family(1, letter);
    std::vector<std::uint32_t> reserved;
    for (std::uint32_t n : tree.notes.notes.NumbersOf(family))
        if (n >= range->low && (n <= range->high || range->extends)) reserved.push_back(n);
    std::sort(reserved.begin(), reserved.end());
    const auto free = index::WithoutNumbers(index::FreeNumbers(ix, family, *range), reserved);
    const std::string doubt = Doubt(tree, family, english);
    const std::string freeWord = english ? "free" : "空闲";
    const std::string detail = doubt.empty() ? freeWord : freeWord + (english ? " (uncertain: " + doubt + ")" : "（不确定：" + doubt + "）");
    std::size_t shown = 0;
    for (const index::NumberRange& r : free) {
        for (std::uint64_t n = r.first; n <= r.last && shown < kFreeShown; ++n, ++shown) {
            const std::string name = family + std::to_string(n);
            // Beyond what every engine the server may run has: its engine is not known.
            const std::string unknown = english ? "free (uncertain: the server's engine is not known; " + name + " may not exist on it)"
                                                : "空闲（不确定：引擎未知，" + name + " 不一定存在）";
            b.Add(name, kKindVariable, range->Sure(static_cast<std::uint32_t>(n)) ? detail : unknown, Rank('0', shown), name,
                  present::EngineRangeText(*tree.profile, letter, english));
        }
        if (shown >= kFreeShown) break;
    }
    // Then the names the scripts use, with their counts and notes.
    std::size_t rank = 0;
    for (const index::Variable* v : ix.VariablesOf(family)) {
        const std::string name = Decoded(v->name);
        std::string detail = english ? "used · " + std::to_string(v->refs.size()) + (v->refs.size() == 1 ? " place" : " places")
                                     : "已使用 · " + std::to_string(v->refs.size()) + " 处";
        if (const auto* note = tree.notes.notes.Find(name)) detail += " · " + note->text;
        b.Add(name, kKindVariable, detail, Rank('1', rank++), name);
    }
}

void NamedItems(Builder& b, const Tree& tree, const std::string& family, bool withKind, bool english) {
    std::size_t rank = 0;
    for (const index::Variable* v : tree.index->VariablesOf(family)) {
        std::string name = Decoded(v->name);
        // "HUMAN 积分": after the kind word only the name is written.
        const std::string insert = withKind ? name : name.substr(name.find(' ') == std::string::npos ? 0 : name.find(' ') + 1);
        std::string detail = english ? "used · " + std::to_string(v->refs.size()) + (v->refs.size() == 1 ? " place" : " places")
                                     : "已使用 · " + std::to_string(v->refs.size()) + " 处";
        if (const auto* note = tree.notes.notes.Find(name)) detail += " · " + note->text;
        b.Add(name, kKindVariable, detail, Rank('1', rank++), insert);
    }
}

// The labels of the file, then those of the files it #CALLs and that #CALL it.
void LabelItems(Builder& b, const Tree& tree, std::uint32_t file, bool english) {
    const VarIndex& ix = *tree.index;
    std::vector<std::uint32_t> files{file};
    auto includesOf = [&](std::uint32_t f) {
        const std::uint32_t first = ix.fileFirstInclude[f];
        const std::uint32_t end = f + 1 < ix.fileFirstInclude.size() ? ix.fileFirstInclude[f + 1] : static_cast<std::uint32_t>(ix.includes.size());
        return std::make_pair(first, end);
    };
    auto target = [&](std::uint32_t include) -> std::optional<std::uint32_t> {
        const auto t = index::build::IncludeTarget(ix.serverRoot, ix.Text(ix.includes[include].second));
        if (!t) return std::nullopt;
        const auto it = tree.fileByKey.find(platform::PathKey(t->second));
        if (it == tree.fileByKey.end()) return std::nullopt;
        return it->second;
    };
    const auto [first, end] = includesOf(file);
    for (std::uint32_t i = first; i < end; ++i)
        if (auto t = target(i); t && std::find(files.begin(), files.end(), *t) == files.end()) files.push_back(*t);
    for (std::uint32_t f = 0; f < ix.files.size() && f < ix.fileFirstInclude.size(); ++f) {
        const auto [a, z] = includesOf(f);
        for (std::uint32_t i = a; i < z; ++i)
            if (auto t = target(i); t && *t == file && std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
    }
    std::set<std::string> seen;
    std::size_t rank = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::uint32_t f = files[k];
        const std::uint32_t a = ix.fileFirstLabel[f];
        const std::uint32_t z = f + 1 < ix.fileFirstLabel.size() ? ix.fileFirstLabel[f + 1] : static_cast<std::uint32_t>(ix.labels.size());
        for (std::uint32_t l = a; l < z; ++l) {
            const std::string written = Decoded(ix.LabelName(l));  // "[@领奖]"
            std::string name = written.size() > 2 ? written.substr(1, written.size() - 2) : written;
            std::size_t marks = 0;
            while (marks < name.size() && (name[marks] == '@' || name[marks] == '~')) ++marks;
            const std::string bare = name.substr(marks);
            if (bare.empty() || !seen.insert(UpperAscii(bare)).second) continue;
            const std::string where = Decoded(ix.files[f].relative);
            b.Add(written, kKindFunction, k == 0 ? (english ? "this file" : "本文件") : where, Rank(k == 0 ? '0' : '1', rank++), bare);
        }
    }
}

// The command words the table knows and those the server's scripts use.
void CommandItems(Builder& b, const Tree& tree, std::string_view typed) {
    const std::string prefix = UpperAscii(typed);
    std::set<std::string> words;
    for (const index::CommandRule& rule : index::AllCommands()) words.insert(rule.word);
    for (const std::string& word : tree.index->commands) {
        const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '#';
        });
        if (plain && word != "?") words.insert(word);
    }
    std::size_t rank = 0;
    for (const std::string& word : words)
        if (word.compare(0, prefix.size(), prefix) == 0) b.Add(word, kKindKeyword, "", Rank('2', rank++), word);
}

}  // namespace

std::optional<NumberedWord> NumberedWordAt(const Tree& tree, std::string_view line, std::size_t cursor) {
    cursor = std::min(cursor, line.size());
    // The whole word around the cursor.
    std::size_t end = cursor;
    while (end < line.size() && (IsAsciiLetter(line[end]) || IsDigit(line[end]))) ++end;
    const std::size_t start = WordStart(line, end);
    const std::string_view word = line.substr(start, end - start);
    std::size_t lineStart = 0;
    while (lineStart < line.size() && (line[lineStart] == ' ' || line[lineStart] == '\t')) ++lineStart;
    if (start == lineStart || word.empty() || !IsAsciiLetter(word[0]) || !std::all_of(word.begin() + 1, word.end(), IsDigit))
        return std::nullopt;
    if (!tree.profile->RangeOf(Upper(word[0]))) return std::nullopt;
    return NumberedWord{Upper(word[0]), start, end};
}

json Complete(const Tree& tree, std::uint32_t file, std::string_view line, std::size_t cursor, std::uint32_t lineNumber,
              Encoding encoding, bool english) {
    cursor = std::min(cursor, line.size());
    Builder b;
    b.line = line;
    b.lineNumber = lineNumber;
    b.encoding = encoding;
    b.to = cursor;
    const std::size_t start = WordStart(line, cursor);
    b.from = start;
    const std::string_view word = line.substr(start, cursor - start);
    std::size_t lineStart = 0;
    while (lineStart < line.size() && (line[lineStart] == ' ' || line[lineStart] == '\t')) ++lineStart;

    // A label: "@" (or "~") just before the name typed so far.
    if (start > 0 && (line[start - 1] == '@' || line[start - 1] == '~') && word.find('$') == std::string_view::npos) {
        LabelItems(b, tree, file, english);
        return {{"isIncomplete", false}, {"items", std::move(b.items)}};
    }
    // A named variable: N$, S$, or the name after HUMAN, GUILD or GLOBAL.
    if (word.size() >= 2 && word[1] == '$' && (Upper(word[0]) == 'N' || Upper(word[0]) == 'S')) {
        NamedItems(b, tree, std::string(1, Upper(word[0])) + "$", true, english);
        return {{"isIncomplete", false}, {"items", std::move(b.items)}};
    }
    {
        std::size_t end = start;
        while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
        std::size_t kindStart = end;
        while (kindStart > 0 && IsAsciiLetter(line[kindStart - 1])) --kindStart;
        if (end < start) {
            const std::string kind = UpperAscii(line.substr(kindStart, end - kindStart));
            if (kind == "HUMAN" || kind == "GUILD" || kind == "GLOBAL") {
                NamedItems(b, tree, kind, false, english);
                return {{"isIncomplete", false}, {"items", std::move(b.items)}};
            }
        }
    }
    // The first word of a line: a command.
    if (start == lineStart && line.substr(lineStart, 1) != "<" && line.substr(lineStart, 1) != "[") {
        CommandItems(b, tree, word);
        return {{"isIncomplete", true}, {"items", std::move(b.items)}};
    }
    // A numbered variable: a letter and the digits typed so far.
    if (!word.empty() && IsAsciiLetter(word[0]) && std::all_of(word.begin() + 1, word.end(), IsDigit))
        NumberedItems(b, tree, Upper(word[0]), english);
    return {{"isIncomplete", true}, {"items", std::move(b.items)}};
}

}  // namespace tolvane::lsp
