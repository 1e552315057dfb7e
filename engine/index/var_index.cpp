#include "index/var_index.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unordered_set>

#include "core/fast_decode.h"
#include "core/ascii.h"
#include "core/messages.h"
#include "index/readers/text/commands.h"
#include "index/readers/reader.h"
#include "scan/collect.h"
#include "scan/text_lines.h"

namespace tolvane::index {

std::string_view RoleName(Role role) {
    switch (role) {
        case Role::Read: return "read";
        case Role::Write: return "write";
        case Role::ReadWrite: return "readwrite";
        case Role::Declare: return "declare";
        case Role::Unknown: return "unknown";
    }
    return "unknown";
}

namespace {
constexpr std::pair<FindingKind, std::string_view> kFindingNames[] = {
    {FindingKind::NeverWritten, "never-written"},   {FindingKind::NeverRead, "never-read"},
    {FindingKind::OutOfRange, "out-of-range"},      {FindingKind::ComputedName, "computed-name"},
    {FindingKind::DuplicateLabel, "duplicate-label"}, {FindingKind::MissingInclude, "missing-include"},
    {FindingKind::Unreadable, "unreadable"},       {FindingKind::MissingLabel, "missing-label"},
    {FindingKind::UnreachedLabel, "unreached-label"}, {FindingKind::ComputedLabel, "computed-label"},
    {FindingKind::FamilyOverwritten, "family-overwritten"},
};

// "GOTO @x in [@main]", "link @x", "#CALL @x".
std::string PlaceText(const Finding& f) {
    return f.command + " " + f.subject + (f.section.empty() ? std::string() : " in " + f.section);
}

}  // namespace

std::string LookedInText(const Finding& f) {
    std::string files = f.lookedIn;
    for (std::size_t at = files.find('\n'); at != std::string::npos; at = files.find('\n', at)) files.replace(at, 1, ", ");
    return files;
}

namespace {

// A missing label's name in brackets with its marks: "[@领奖]"; "@@x" also looks for "[@x]".
std::string Bracketed(const std::string& target) {
    if (target.rfind("@@", 0) == 0) return "[" + target + "] or [" + target.substr(1) + "]";
    return "[" + target + "]";
}
}  // namespace

std::string_view FindingName(FindingKind kind) {
    for (const auto& [k, name] : kFindingNames)
        if (k == kind) return name;
    return "";
}

std::vector<char> ComputedFamilies(const Finding& finding) {
    std::vector<char> letters;
    for (char c : finding.families)
        if (std::find(letters.begin(), letters.end(), c) == letters.end()) letters.push_back(c);
    return letters;
}

namespace {

// What follows a family's name where its numbers are meant: " numbers" for FLAG, " variables" for the others.
std::string Things(std::string_view family) { return family == kFlagFamily ? " numbers" : " variables"; }

}  // namespace

namespace {

std::string SentenceOf(const Finding& f, std::string_view engine) {
    const std::string e(engine);
    const std::string family = f.subject.empty() ? std::string() : NumberedFamilyOf(f.subject);
    switch (f.kind) {
        case FindingKind::NeverWritten: return f.subject + " is read but never written";
        case FindingKind::NeverRead: return f.subject + " is written but never read";
        case FindingKind::OutOfRange: {
            const std::string count = f.count == 0 ? std::string()
                                      : " (" + std::to_string(f.count) + (f.count == 1 ? " reference)" : " references)");
            if (f.trigger)
                return f.subject + (f.uncertain ? " may be outside" : " is outside") + " item triggers " + f.range +
                       " of the " + e + " engine (" + std::to_string(f.count) + (f.count == 1 ? " number" : " numbers") +
                       " above it); free trigger numbers are counted up to " + std::to_string(f.firstLine);
            if (f.range.empty()) return f.subject + ": the " + e + " engine has no " + family + Things(family) + count;
            return f.subject + (f.uncertain ? " may be outside " : " is outside ") + f.range + " of the " + e + " engine" +
                   (f.uncertain ? ", a range not confirmed" : "") + count;
        }
        case FindingKind::ComputedName: {
            const std::vector<char> letters = ComputedFamilies(f);
            std::string list;
            for (std::size_t k = 0; k < letters.size(); ++k)
                list += (k == 0 ? "" : k + 1 == letters.size() ? " and " : ", ") + NumberedFamily(letters[k]);
            const std::string one = letters.empty() ? family : NumberedFamily(letters[0]);
            if (f.noField)
                return f.subject + ": no Lua table defines this field, so the name is nil at run time and the call "
                                   "does nothing; which " + list + (letters.size() == 1 && one == kFlagFamily ? " number" : " variable") +
                       " it meant is not known, and which are free is uncertain";
            if (letters.size() <= 1)
                return f.subject + ": the number is computed at run time, so which " + one + Things(one) + " are free is uncertain";
            return f.subject + ": the name is computed at run time, so which " + list +
                   " variables are free is uncertain";
        }
        case FindingKind::DuplicateLabel:
            if (f.sameAsFirst)
                return f.subject + " is defined again, same as line " + std::to_string(f.firstLine) + "; only the first runs";
            return f.subject + " is defined again; only the first, at line " + std::to_string(f.firstLine) + ", runs";
        case FindingKind::MissingInclude: return "\"" + f.subject + "\" does not exist";
        case FindingKind::MissingLabel: {
            if (!f.jumpFile.empty())
                return f.command + (f.section.empty() ? "" : " in " + f.section) + ": " + f.jumpFile +
                       ", which it calls, jumps to " + f.subject + " at line " +
                       std::to_string(f.jumpLine) + ", and no " + Bracketed(f.subject) +
                       " is in this file or the files #CALL joins to it";
            if (f.noSuchFile || f.luaFunction) {
                std::string text = PlaceText(f) + ": ";
                const std::string name(TargetName(f.subject));
                if (f.noSuchFile) text += "there is no " + f.lookedIn;
                else if (f.lookedIn.empty())
                    text += "no function " + name + " in this file or among the global Lua functions, and no file has a label of that name";
                else text += "no function " + name + " in " + f.lookedIn + " or among the global Lua functions";
                if (f.count > 1) text += " (" + std::to_string(f.count) + " places in this file)";
                if (!f.definedIn.empty()) text += "; " + f.definedIn + " has one, out of its reach";
                return text;
            }
            std::string where;
            if (f.command == "#CALL" || f.command == "#CALLX" || f.command == "callscript") {
                where = " in " + f.lookedIn;
            } else if (f.command == "MOV") {
                where = " in any file (a jump to the variable's value leads there)";
            } else if (f.command == "SETONTIMER" || f.command == "#AUTORUN") {
                where = " in " + (f.lookedIn.empty() ? std::string(f.command == "SETONTIMER" ? "MapQuest_def/QManage.txt"
                                                                                            : "Robot_def/RobotManage.txt")
                                                     : LookedInText(f));
            } else {
                where = " in this file";
                if (!f.lookedIn.empty())
                    where += " or the files #CALL joins to it (" + LookedInText(f) +
                             (f.moreLookedIn ? " and " + std::to_string(f.moreLookedIn) + " more" : std::string()) + ")";
            }
            std::string text = PlaceText(f) + ": no " + Bracketed(f.subject) + where;
            if (f.count > 1) text += " (" + std::to_string(f.count) + " places in this file)";
            if (!f.definedIn.empty()) text += "; " + f.definedIn + " has one, out of its reach";
            if (f.writtenBare) text += "; [" + std::string(TargetName(f.subject)) + "] is written without its marks, so it is no label";
            if (!f.nearest.empty()) text += "; " + f.nearest + " is one character away";
            return text;
        }
        case FindingKind::UnreachedLabel: return f.subject + " is not reached: no jump, link or #CALL leads to it";
        case FindingKind::ComputedLabel:
            return PlaceText(f) + " jumps to a label made at run time: the labels it may reach are not said to be unreached";
        case FindingKind::FamilyOverwritten:
            return f.subject + ": a loop writes every one of them, so whatever number a new feature takes there is overwritten";
        case FindingKind::Unreadable: break;
    }
    return f.text;
}

}  // namespace

std::string FindingSentence(const Finding& f, std::string_view engine) {
    std::string text = SentenceOf(f, engine);
    if (f.notRun == 1) text += "; the server never runs this file: Merchant.txt does not name it";
    else if (f.notRun == 2) text += "; the server never runs this file: Merchant.txt names it only on a commented line";
    return text;
}

std::optional<FindingKind> FindingFromName(std::string_view name) {
    for (const auto& [k, n] : kFindingNames)
        if (n == name) return k;
    return std::nullopt;
}

std::uint32_t TextStore::Writer::Add(std::string_view bytes) {
    bytes = bytes.substr(0, std::min<std::size_t>(bytes.size(), 0x7FFF));
    const std::size_t prefix = bytes.size() < 0x80 ? 1 : 2;
    if (!block_ || used_ + prefix + bytes.size() > end_) {
        std::lock_guard lock(blocks_->mutex);
        if (blocks_->given == kBlock) {
            const std::size_t id = blocks_->count.load(std::memory_order_relaxed);
            if (id == kMaxBlocks) throw std::length_error("too many script lines");
            blocks_->block[id] = static_cast<unsigned char*>(platform::AllocateLargeBlock());
            blocks_->given = 0;
            blocks_->count.store(id + 1, std::memory_order_release);
        }
        blockId_ = static_cast<std::uint32_t>(blocks_->count.load(std::memory_order_relaxed) - 1);
        block_ = blocks_->block[blockId_];
        used_ = blocks_->given;
        end_ = used_ + kPiece;
        blocks_->given = end_;
    }
    unsigned char* p = block_ + used_;
    if (prefix == 1) {
        *p++ = static_cast<unsigned char>(bytes.size());
    } else {
        *p++ = static_cast<unsigned char>(0x80 | (bytes.size() >> 8));
        *p++ = static_cast<unsigned char>(bytes.size() & 0xFF);
    }
    std::memcpy(p, bytes.data(), bytes.size());
    const auto id = static_cast<std::uint32_t>((std::size_t(blockId_) << kBlockBits) | used_);
    used_ += prefix + bytes.size();
    return id;
}

std::string_view VarIndex::Text(std::uint32_t id) const { return texts.Get(id); }

std::uint32_t VarIndex::FileOf(std::uint32_t ref) const {
    // The last file whose references start at or before it.
    auto it = std::upper_bound(fileFirstRef.begin(), fileFirstRef.end(), ref);
    return it == fileFirstRef.begin() ? 0 : static_cast<std::uint32_t>(it - fileFirstRef.begin() - 1);
}

std::optional<std::uint32_t> VarIndex::LabelAt(std::uint32_t file, std::uint32_t line) const {
    if (file >= fileFirstLabel.size()) return std::nullopt;
    // A Lua file's labels are its functions, which a line after one's end is not part of.
    if (file < files.size() && files[file].kind == FileKind::Lua) return std::nullopt;
    const auto first = labels.begin() + fileFirstLabel[file];
    const auto end = file + 1 < fileFirstLabel.size() ? labels.begin() + fileFirstLabel[file + 1] : labels.end();
    auto it = std::upper_bound(first, end, line, [](std::uint32_t l, const LabelStart& s) { return l < s.line; });
    if (it == first) return std::nullopt;
    return static_cast<std::uint32_t>(it - labels.begin() - 1);
}

std::uint32_t VarIndex::LabelBlock(std::uint32_t label) const {
    auto it = std::lower_bound(labelBlocks.begin(), labelBlocks.end(), label,
                               [](const std::pair<std::uint32_t, std::uint32_t>& b, std::uint32_t l) { return b.first < l; });
    return it != labelBlocks.end() && it->first == label ? it->second : 0;
}

std::pair<std::uint32_t, std::uint32_t> VarIndex::LabelUsesOf(std::uint32_t file) const {
    if (file >= fileFirstLabelUse.size()) return {0, 0};
    const std::uint32_t end = file + 1 < fileFirstLabelUse.size() ? fileFirstLabelUse[file + 1]
                                                                  : static_cast<std::uint32_t>(labelUses.size());
    return {fileFirstLabelUse[file], end};
}

std::string_view VarIndex::LabelNameAt(std::uint32_t file, std::uint32_t line) const {
    const auto label = LabelAt(file, line);
    return label ? LabelName(*label) : std::string_view();
}

namespace {
template <class Id>
void Group(VarIndex& index, const std::vector<Id>& variableOf, Id none) {
    std::vector<std::uint32_t> first(index.variables.size() + 1);
    for (Id v : variableOf)
        if (v != none) ++first[std::size_t(v) + 1];
    for (std::size_t v = 0; v < index.variables.size(); ++v) first[v + 1] += first[v];
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    // Filled all over: large pages spare the address look-ups, and are asked for before the
    // first touch.
    index.refOrder.reserve(first.back());
    platform::PreferLargePages(index.refOrder.data(), index.refOrder.capacity() * sizeof(std::uint32_t));
    index.refOrder.assign(first.back(), 0);
    for (std::size_t r = 0; r < variableOf.size(); ++r)
        if (variableOf[r] != none) index.refOrder[next[variableOf[r]]++] = static_cast<std::uint32_t>(r);
    for (std::size_t v = 0; v < index.variables.size(); ++v)
        index.variables[v].refs = std::span<const std::uint32_t>(index.refOrder.data() + first[v], first[v + 1] - first[v]);
}
}  // namespace

void VarIndex::GroupReferences(const std::vector<std::uint32_t>& variableOf) {
    Group<std::uint32_t>(*this, variableOf, kNoVariable);
}

void VarIndex::GroupReferences(const std::vector<std::uint16_t>& variableOf) {
    Group<std::uint16_t>(*this, variableOf, 0xFFFF);
}

std::string VarIndex::FilePath(std::uint32_t file) const {
    std::string path = serverRoot + files[file].relative;
    for (std::size_t i = serverRoot.size(); i < path.size(); ++i)
        if (path[i] == '/') path[i] = '\\';
    return path;
}

std::string VarIndex::DecodedText(std::uint32_t id) const {
    std::string out;
    AppendDecodedText(out, Text(id), kMaxShownChars);
    return out;
}

const Variable* VarIndex::Find(std::string_view typedName) const {
    auto parsed = ParseVariableName(typedName);
    if (!parsed) return nullptr;
    auto it = lookup.find(AsciiUpper(parsed->name));
    return it == lookup.end() ? nullptr : &variables[it->second];
}

std::vector<const Variable*> VarIndex::VariablesOf(std::string_view family) const {
    std::vector<const Variable*> out;
    for (const Variable& v : variables)
        if (v.family == family) out.push_back(&v);
    return out;
}

std::string_view NameAsPasted(std::string_view typed) {
    std::string_view s = TrimBlanks(typed);
    if (s.size() > 2 && s.front() == '<' && s.back() == '>') s = s.substr(1, s.size() - 2);
    constexpr std::string_view kStr = "$STR(";
    if (s.size() > kStr.size() + 1 && EqualsIgnoringAsciiCase(s.substr(0, kStr.size()), kStr) && s.back() == ')')
        return TrimBlanks(s.substr(kStr.size(), s.size() - kStr.size() - 1));
    return TrimBlanks(typed);
}

std::optional<std::uint32_t> ParseTriggerName(std::string_view typed) {
    if (typed.substr(0, 2) == "[@") {
        typed.remove_prefix(2);
        if (typed.empty() || typed.back() != ']') return std::nullopt;
        typed.remove_suffix(1);
    }
    constexpr std::string_view kWord = "STDMODEFUNC";
    if (typed.size() <= kWord.size() || AsciiUpper(typed.substr(0, kWord.size())) != kWord)
        return std::nullopt;
    std::string_view digits = typed.substr(kWord.size());
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

std::optional<ParsedName> ParseVariableName(std::string_view typed) {
    while (!typed.empty() && static_cast<unsigned char>(typed.front()) <= ' ') typed.remove_prefix(1);
    while (!typed.empty() && static_cast<unsigned char>(typed.back()) <= ' ') typed.remove_suffix(1);
    if (typed.empty()) return std::nullopt;
    ParsedName p;
    for (const auto& [kind, familyKind] : kCustomFamilies) {
        if (typed.size() > kind.size() + 1 && AsciiUpper(typed.substr(0, kind.size())) == kind &&
            (typed[kind.size()] == ' ' || typed[kind.size()] == '\t')) {
            std::string_view name = typed.substr(kind.size());
            while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
            p.family = std::string(kind);
            p.kind = familyKind;
            p.name = p.family + " " + std::string(name);
            return p;
        }
    }
    // A flag as its family's name writes it (FLAG12), or as a text script does ([12]).
    std::string_view flag;
    if (typed.size() > kFlagFamily.size() && EqualsIgnoringAsciiCase(typed.substr(0, kFlagFamily.size()), kFlagFamily))
        flag = typed.substr(kFlagFamily.size());
    else if (typed.size() > 2 && typed.front() == '[' && typed.back() == ']')
        flag = typed.substr(1, typed.size() - 2);
    if (!flag.empty()) {
        while (flag.size() > 1 && flag.front() == '0') flag.remove_prefix(1);
        if (flag.size() > 9 || flag.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        p.number = 0;
        for (char c : flag) p.number = p.number * 10 + static_cast<std::uint32_t>(c - '0');
        p.family = std::string(kFlagFamily);
        p.name = NumberedName(kFlagLetter, p.number);
        return p;
    }
    FoundRef ref;
    std::string name;
    bool all[26];
    std::fill(std::begin(all), std::end(all), true);
    if (!ParseToken(typed, all, true, ref, name)) return std::nullopt;
    p.kind = ref.kind;
    p.family = FamilyOf(ref.kind, ref.letter);
    p.number = ref.number;
    p.name = ref.kind == FamilyKind::Numbered ? p.family + std::to_string(ref.number) : name;
    return p;
}

std::string NumberedFamily(char letter) { return letter == kFlagLetter ? std::string(kFlagFamily) : std::string(1, letter); }

std::string NumberedName(char letter, std::uint32_t number) { return NumberedFamily(letter) + std::to_string(number); }

std::string NumberedFamilyOf(std::string_view name) {
    if (name.size() > kFlagFamily.size() && EqualsIgnoringAsciiCase(name.substr(0, kFlagFamily.size()), kFlagFamily) &&
        IsDigit(name[kFlagFamily.size()]))
        return std::string(kFlagFamily);
    return name.empty() ? std::string() : std::string(1, AsciiUpper(name[0]));
}

char FamilyLetter(std::string_view family) {
    if (EqualsIgnoringAsciiCase(family, kFlagFamily)) return kFlagLetter;
    if (family.size() != 1) return 0;
    const char letter = AsciiUpper(family[0]);
    return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

std::optional<std::string> ServerFolderProblem(const std::string& serverRoot) {
    const auto problem = CheckServerFolder(serverRoot);
    if (!problem) return std::nullopt;
    std::string message = "\"" + problem->folder + "\" is not a server folder: it holds no Mir200\\Envir folder";
    if (!problem->instead.empty()) message += "; choose the folder that holds Mir200, \"" + problem->instead + "\"";
    return message;
}

std::optional<NotAServerFolder> CheckServerFolder(const std::string& serverRoot) {
    platform::FileSystem fs;
    auto lists = [&](const std::string& dir) { return fs.Enumerate(dir, [](const platform::DirEntry&) {}); };
    std::string root = serverRoot;
    while (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.pop_back();
    if (lists(root + "\\Mir200\\Envir\\")) return std::nullopt;
    std::size_t cut = root.size();
    while (cut > 0 && root[cut - 1] != '\\' && root[cut - 1] != '/') --cut;
    const std::string leaf = AsciiUpper(root.substr(cut));
    std::string instead;
    if (leaf == "MIR200" && lists(root + "\\Envir\\")) {
        instead = root.substr(0, cut);
    } else if (leaf == "ENVIR" && lists(root + "\\")) {
        std::string parent = root.substr(0, cut);
        while (!parent.empty() && (parent.back() == '\\' || parent.back() == '/')) parent.pop_back();
        std::size_t up = parent.size();
        while (up > 0 && parent[up - 1] != '\\' && parent[up - 1] != '/') --up;
        if (AsciiUpper(parent.substr(up)) == "MIR200") instead = parent.substr(0, up);
    }
    while (instead.size() > 1 && (instead.back() == '\\' || instead.back() == '/')) instead.pop_back();
    NotAServerFolder problem;
    problem.folder = platform::FullPath(root);
    if (!instead.empty()) problem.instead = platform::FullPath(instead);
    return problem;
}


namespace {
// The numbers of [low, low + used.size()) that are not marked used, as ranges.
std::vector<NumberRange> Unused(const std::vector<bool>& used, std::uint32_t low) {
    std::vector<NumberRange> out;
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i]) continue;
        const auto n = static_cast<std::uint32_t>(low + i);
        if (!out.empty() && out.back().last + 1 == n) out.back().last = n;
        else out.push_back({n, n});
    }
    return out;
}
}  // namespace

std::vector<NumberRange> FreeNumbers(const VarIndex& index, const std::string& family,
                                     const FamilyRange& range) {
    std::vector<bool> used(static_cast<std::size_t>(range.high - range.low) + 1);
    for (const Variable& v : index.variables)
        if (v.kind == FamilyKind::Numbered && v.family == family && v.number >= range.low &&
            v.number <= range.high)
            used[v.number - range.low] = true;
    return Unused(used, range.low);
}

std::vector<NumberRange> FreeTriggerNumbers(const VarIndex& index, const FamilyRange& range) {
    std::vector<bool> used(static_cast<std::size_t>(range.high - range.low) + 1);
    for (const Trigger& t : index.triggers)
        if (t.number >= range.low && t.number <= range.high) used[t.number - range.low] = true;
    return Unused(used, range.low);
}

std::vector<NumberRange> WithoutNumbers(const std::vector<NumberRange>& ranges, const std::vector<std::uint32_t>& taken) {
    std::vector<NumberRange> out;
    auto t = taken.begin();
    for (NumberRange r : ranges) {
        while (t != taken.end() && *t < r.first) ++t;
        std::uint64_t from = r.first;
        for (auto k = t; k != taken.end() && *k <= r.last; ++k) {
            if (*k > from) out.push_back({static_cast<std::uint32_t>(from), *k - 1});
            from = std::uint64_t(*k) + 1;
        }
        if (from <= r.last) out.push_back({static_cast<std::uint32_t>(from), r.last});
    }
    return out;
}

std::string FormatRanges(const std::vector<NumberRange>& ranges) {
    std::string out;
    for (const NumberRange& r : ranges) {
        if (!out.empty()) out += ", ";
        out += std::to_string(r.first);
        if (r.last != r.first) out += "-" + std::to_string(r.last);
    }
    return out;
}

bool HasComputedNames(const VarIndex& index, const std::string& family) {
    return std::find(index.computedFamilies.begin(), index.computedFamilies.end(), family) !=
           index.computedFamilies.end();
}

bool HasRuns(const VarIndex& index, const std::string& family) {
    return std::find(index.runFamilies.begin(), index.runFamilies.end(), family) != index.runFamilies.end();
}

std::string Decoded(std::string_view bytes) {
    std::string out;
    AppendDecodedText(out, bytes, std::string::npos);
    return out;
}

}  // namespace tolvane::index
