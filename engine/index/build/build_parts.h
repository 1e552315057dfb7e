// What the full index and the re-index patch share: the script folders, a file's slot while it
// is read, the include rule, the named-variable table, the variables' order and the pieces of
// the findings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ascii.h"
#include "core/prefetch.h"
#include "index/readers/text/commands.h"
#include "index/readers/text/include_path.h"
#include "index/readers/reader.h"
#include "index/var_index.h"
#include "platform/platform.h"

namespace tolvane::index::build {

// The folders below Mir200\Envir that hold scripts, upper-cased; every spelling present is
// walked, in this order.
inline constexpr std::string_view kScriptFolders[] = {"MARKET_DEF", "QUESTDIARY",   "ROBOT_DEF",
                                                      "NPC_DEF",    "MAPQUEST_DEF", "FUNTION_DEF",
                                                      "FUNCTION_DEF"};
inline constexpr std::string_view kEnvir = "Mir200\\Envir\\";
inline constexpr std::string_view kTriggerFileKey = "MIR200\\ENVIR\\MARKET_DEF\\QFUNCTION-0.TXT";
// A path no system can open is no file; a bound on its length also keeps the folder handling
// from walking thousands of levels.
inline constexpr std::size_t kLongestPath = 4096;

bool EndsWithTxt(std::string_view name);
bool EndsWithLua(std::string_view name);
// A file the walk of the script folders reads: a text script (.txt) or a Lua one (.lua), in any case.
inline bool IsWalkedScript(std::string_view name) { return EndsWithTxt(name) || EndsWithLua(name); }
inline FileKind WalkedKind(std::string_view name) { return EndsWithLua(name) ? FileKind::Lua : FileKind::Script; }

struct Slot {
    FileScan scan;
    bool kept = false;  // taken from the index made before: not read
    std::optional<platform::FileStamp> stamp;  // what the file was when it was read
    std::optional<Said> error;  // the file could not be read
    bool cancelled = false;
    // Read only in part (why, its paths UTF-8), at this line (0: none of it).
    std::optional<Said> partial;
    std::uint32_t partialLine = 0;
    std::string converted;  // a UTF-8 script's bytes as GBK
};

// What of a file's bytes the scan reads: a UTF-8 byte order mark is skipped, and the text ends
// at a NUL byte, as the server's reading ends there. Says in `partial` when not all is read.
// A text script saved as UTF-8 is read as GBK (readers/text/utf8_files.h), kept in the slot.
std::string_view ScriptContent(std::string_view content, const std::string& path, Slot& slot, FileKind kind);
// A file read only up to where its reader stopped (a Lua file the engine cannot load): read in
// part, as its finding says, unless its content was cut before.
void StoppedReader(Slot& slot, const std::string& path);
// Whether a file's item triggers count: a text script's when the item-trigger file reaches it;
// a Lua file's always, since which files the Lua item-trigger file loads is not followed, and
// where the load order cannot be known every definition counts.
inline bool TriggersCount(const IndexedFile& file) { return file.fromTriggerFile || file.kind == FileKind::Lua; }
// The text an editor holds for a file instead of the file, if any.
inline const std::string* EditorText(const IndexOptions& options, const std::string& path) {
    if (!options.editorTexts) return nullptr;
    const auto it = options.editorTexts->find(path);
    return it == options.editorTexts->end() ? nullptr : &it->second;
}

using index::IncludeTarget;

// Named variables by name, ASCII letters in any case being the same (never a GBK trail byte):
// an open-addressing table over names kept side by side, as every fifth reference asks.
class NameTable {
public:
    // The id of `name`, or `fresh` after taking it as a new name with that id.
    std::uint32_t FindOrAdd(std::string_view name, std::uint32_t fresh) {
        if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
        const std::uint64_t hash = Hash(name);
        for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.id == kEmpty) {
                slot = {hash, fresh, static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(name.size())};
                keys_.append(name);
                ++count_;
                return fresh;
            }
            if (slot.hash == hash && Same(name, std::string_view(keys_).substr(slot.at, slot.size))) return slot.id;
        }
    }

    // Whether two names are one: ASCII letters in any case being the same.
    static bool Same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (Fold(x) != Fold(y)) return false;
            if (IsLead(x) && i + 1 < a.size()) {
                ++i;
                if (a[i] != b[i]) return false;
            }
        }
        return true;
    }

    // Asks for the place of `name` ahead of FindOrAdd.
    void Prefetch(std::string_view name) const {
        if (!slots_.empty()) tolvane::Prefetch(&slots_[Hash(name) & (slots_.size() - 1)]);
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t id = kEmpty;
        std::uint32_t at = 0, size = 0;  // in keys_
    };

    static unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }
    static bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
    static std::uint64_t Hash(std::string_view name) {
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (std::size_t i = 0; i < name.size(); ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            h = (h ^ Fold(c)) * 0x100000001B3ull;
            if (IsLead(c) && i + 1 < name.size()) h = (h ^ static_cast<unsigned char>(name[++i])) * 0x100000001B3ull;
        }
        return h ^ (h >> 29);
    }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
        for (const Slot& slot : old) {
            if (slot.id == kEmpty) continue;
            std::size_t i = slot.hash & (slots_.size() - 1);
            while (slots_[i].id != kEmpty) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::string keys_;  // the names as first written
    std::size_t count_ = 0;
};

// How a variable's references use it, counted while they come in.
struct Uses {
    std::uint32_t reads = 0, writes = 0;
    std::uint32_t unknown = 0;  // references whose role is not known
};

// The order of the variables: numbered families in the profile's order and by number, then
// N$, S$, HUMAN, GUILD and GLOBAL, each by name in the user's collation.
class VariableOrder {
public:
    explicit VariableOrder(const Profile& profile) : profile_(profile), collation_(platform::UserCollation()) {}
    int Rank(const Variable& v) const {
        switch (v.kind) {
            case FamilyKind::Numbered: {
                for (std::size_t i = 0; i < profile_.numbered.size(); ++i)
                    if (profile_.numbered[i].first == FamilyLetter(v.family)) return static_cast<int>(i);
                return 100 + (FamilyLetter(v.family) - 'A');
            }
            case FamilyKind::NamedNumber: return 200;
            case FamilyKind::NamedString: return 201;
            case FamilyKind::Human: return 202;
            case FamilyKind::Guild: return 203;
            case FamilyKind::Global: return 204;
            case FamilyKind::Nation: return 205;
            case FamilyKind::Map: return 206;
            case FamilyKind::Item: return 207;
            case FamilyKind::Npc: return 208;
            case FamilyKind::Monster: return 209;
        }
        return 300;
    }
    // What a named variable is sorted by; "" for a numbered one.
    std::string Key(const Variable& v) const { return v.kind == FamilyKind::Numbered ? std::string() : collation_->Key(v.name); }
    // Whether x comes before y, given their ranks and keys.
    static bool Before(const Variable& x, int xRank, const std::string& xKey, const Variable& y, int yRank,
                       const std::string& yKey) {
        if (xRank != yRank) return xRank < yRank;
        if (x.kind == FamilyKind::Numbered) return x.number < y.number;
        if (xKey != yKey) return xKey < yKey;
        return x.name < y.name;
    }

private:
    const Profile& profile_;
    std::shared_ptr<const platform::Collation> collation_;
};

// Families the server saves between runs or fills itself: a read without a write in the
// scripts is normal for them.
bool ServerFills(const Variable& v);

// The findings about the variables themselves, added to the index's in variable order, each
// said once per variable at its first reference:
// - out of the engine's range, with how many references the variable has. Said only when some
//   reference's role is known: a command nothing here knows takes the engine's letters alone,
//   and says nothing of the range;
// - read but never written, written but never read. A variable that a command the table does
//   not know uses, or whose family has a computed name (`computedReads`, `computedWrites`:
//   their letters), may be used in a way nothing here can see, and is left out; so is a custom
//   variable of a kind a computed name may write (`customWrites`) from being never written.
void VariableFindings(VarIndex& index, const Profile& profile, std::string_view computedReads,
                      std::string_view computedWrites, const std::vector<FamilyKind>& customWrites = {});

// In file and line order, folders first, and in the order they were found where those agree.
// The order is worked out on their numbers and then made by swapping, so that no second copy
// of the findings is ever made.
void SortFindings(std::vector<Finding>& all);

// A named variable's name as an index shows it: as written, with its family's letters in
// capitals.
std::string Spelled(FamilyKind kind, std::string_view written);

// How a reference of the named variable `v` spells it, read at its place in its stored line;
// nothing when the line does not show the name there.
std::optional<std::string> SpelledAt(const VarIndex& index, const Reference& ref, const Variable& v);

// A file's references in line and column order, so that every variable's list is in file, line
// and column order as it is made.
void InPlaceOrder(std::vector<FoundRef>& refs);

// A reference as the index keeps it; `command`: its word's place in the index's list.
Reference ReferenceOf(const FoundRef& found, std::uint16_t command);

// Adds `letter` to `letters` unless it is there.
void AddLetter(std::string& letters, char letter);

// A reference of a file that computes a name of the family `letter`.
void NoteComputed(FileDetails& details, char letter, Role role);

// Computed reference `ref` of a scan into the findings: a finding of its own, or one more family
// of the finding `last` holds (its index in `findings`), when `previous` is the reference before
// it at the same place with the same expression. `last` is then set to this one's finding.
void ComputedFinding(const FileScan& scan, const FoundRef* previous, const FoundRef& ref, std::uint32_t file,
                     std::vector<Finding>& findings, std::size_t& last);

// The places of a file's scan that lead to labels, as the index keeps them, added to `out` in
// line order; `nameId` gives a name's id in VarIndex::labelNames.
template <typename NameId>
void AddLabelUses(const FileScan& scan, std::vector<LabelUse>& out, NameId&& nameId) {
    const std::size_t first = out.size();
    if (scan.labelUses.empty()) return;
    // A file names few commands: each one's id is looked up once.
    constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
    std::vector<std::uint32_t> commandIds(scan.commands.size(), kUnknown);
    for (const FoundLabelUse& found : scan.labelUses) {
        LabelUse use;
        use.line = found.line;
        use.column = found.column;
        use.target = nameId(scan.Name(found.target));
        const std::string_view command = scan.commands[found.command];
        std::uint32_t word;
        if (found.form == LabelForm::Call || found.form == LabelForm::Run) {
            word = nameId(scan.Name(found.path));
        } else {
            std::uint32_t& id = commandIds[found.command];
            if (id == kUnknown) id = nameId(command);
            word = id;
        }
        if (word > LabelUse::kMaxWord) throw std::length_error("too many label names");
        use.word = word;
        use.SetForm(found.form);
        use.computed = found.computed;
        use.callX = found.form == LabelForm::Call && command == "#CALLX";
        use.onCommandLine = found.onCommandLine;
        use.lua = found.lua;
        use.runsText = found.runsText;
        out.push_back(use);
    }
    auto before = [](const LabelUse& a, const LabelUse& b) { return a.line != b.line ? a.line < b.line : a.column < b.column; };
    if (!std::is_sorted(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), before))
        std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), before);
}

// The labels of a file's scan that stand in a `{ }` block, its first label being `firstLabel`
// of VarIndex::labels, added to `out` (VarIndex::labelBlocks).
void AddLabelBlocks(const FileScan& scan, std::uint32_t firstLabel, std::vector<std::pair<std::uint32_t, std::uint32_t>>& out);
// Those of labels [begin, end) of `from`, moved by `move` places.
void CopyLabelBlocks(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& from, std::uint32_t begin, std::uint32_t end,
                     std::int64_t move, std::vector<std::pair<std::uint32_t, std::uint32_t>>& out);

// What the labels of file `file` say: a label defined again in the same block of a file (or
// outside blocks) never runs, a finding; the first of each name that names an item trigger
// ([@StdModeFunc35]) is one of the file's trigger labels, as is each trigger the reader found
// otherwise (a Lua function stdmodefunc35).
// The finding of a loop that writes every number of a family's range.
Finding LoopFinding(const FoundLoopWrite& loop, std::uint32_t file);

void FromLabels(const FileScan& scan, std::uint32_t file, const TextStore& texts, std::vector<Finding>& findings,
                std::vector<Trigger>& triggers);

}  // namespace tolvane::index::build
