// The variable index: every variable reference of a server's scripts, with its place and
// whether it reads or writes, the item triggers, free numbers and findings.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/labels/targets.h"
#include "index/profiles/profiles.h"
#include "platform/platform.h"

namespace tolvane::index {

namespace build {
struct LuaNames;
}

// A stored line shows at most this many characters.
inline constexpr std::size_t kMaxShownChars = 200;

// Script bytes as UTF-8, whole, for a finding or a message (an undecodable byte as U+FFFD).
std::string Decoded(std::string_view bytes);

enum class Role : std::uint8_t { Read, Write, ReadWrite, Declare, Unknown };

// "read", "write", "readwrite", "declare", "unknown"
std::string_view RoleName(Role role);
inline bool Reads(Role r) { return r == Role::Read || r == Role::ReadWrite; }
inline bool Writes(Role r) { return r == Role::Write || r == Role::ReadWrite; }

// Large servers have millions of these: keep it small. The file is known from where the
// reference lies in VarIndex::refs (VarIndex::FileOf).
struct Reference {
    std::uint32_t line = 0;     // 1-based
    std::uint32_t column = 0;   // 1-based, in bytes of the stored line
    std::uint32_t text = 0;     // into VarIndex::Text: the line, trimmed (script bytes)
    std::uint16_t command = 0;  // into VarIndex::commands ("text" for dialog text)
    Role role = Role::Unknown;
    // One type for every bit field: Windows compilers pack only fields of the same type together.
    std::uint8_t computed : 1 = 0;   // the name is computed at run time (A<$STR(S$x)>)
    std::uint8_t startsRun : 1 = 0;  // the command fills this variable and the numbers after it
    // The blanks before the line's text (what `text` leaves out), kMaxLead for that many or more.
    std::uint8_t lead : 6 = 0;
    static constexpr std::uint8_t kMaxLead = 63;
};
static_assert(sizeof(Reference) == 16);

// Trimmed script lines (at most a few hundred bytes each), kept in blocks that never move, so
// that a large index grows without copying what it holds. A line's id is where it starts; a
// byte or two before its text give its length. Several threads can add lines at once, each
// through its own Writer, while others read lines they were given the ids of.
class TextStore {
    static constexpr unsigned kBlockBits = 21;  // 2 MiB blocks
    static constexpr std::size_t kBlock = std::size_t(1) << kBlockBits;
    static_assert(kBlock == platform::kLargeBlock);
    static constexpr std::size_t kMaxBlocks = std::size_t(1) << (32 - kBlockBits);

    // Shared by the indexes made again from this one (a re-index keeps the lines of the files
    // it does not read again), which add lines of their own; a line never changes once it is
    // given out. Each writer takes a piece of the newest block at a time, so that one that adds
    // a few lines leaves little room unused.
    static constexpr std::size_t kPiece = std::size_t(1) << 16;
    static_assert(kPiece >= 2 + 0x7FFF && kBlock % kPiece == 0);
    struct Blocks {
        unsigned char* block[kMaxBlocks] = {};
        std::atomic<std::size_t> count{0};
        std::mutex mutex;  // for making one, and for taking a piece
        std::size_t given = kBlock;  // of the newest block, in pieces
        ~Blocks() {
            for (std::size_t i = 0; i < count; ++i) platform::FreeLargeBlock(block[i]);
        }
    };

public:
    TextStore() : blocks_(std::make_shared<Blocks>()), writer_(*this) {}
    // Keeps the lines of `older`, under the same ids, and adds to them.
    void Continue(const TextStore& older) {
        blocks_ = older.blocks_;
        writer_ = Writer(*this);
    }
    std::size_t BlockCount() const { return blocks_->count.load(std::memory_order_acquire); }

    // Adds lines for one thread, into blocks of its own.
    class Writer {
    public:
        explicit Writer(TextStore& store) : blocks_(store.blocks_.get()) {}
        // Throws std::length_error when the store is full (4 GiB).
        std::uint32_t Add(std::string_view bytes);

    private:
        Blocks* blocks_;
        unsigned char* block_ = nullptr;
        std::uint32_t blockId_ = 0;
        std::size_t used_ = 0, end_ = 0;  // the piece of block_ it writes to, and how far
    };

    std::uint32_t Add(std::string_view bytes) { return writer_.Add(bytes); }
    // Where a line lies, to ask for it ahead of Get; null for an id the store does not hold.
    const void* Where(std::uint32_t id) const {
        const std::size_t block = id >> kBlockBits;
        if (block >= blocks_->count.load(std::memory_order_acquire)) return nullptr;
        return blocks_->block[block] + (id & (kBlock - 1));
    }
    std::string_view Get(std::uint32_t id) const {
        const auto* p = static_cast<const unsigned char*>(Where(id));
        if (!p) return {};
        std::size_t length = *p++;
        if (length & 0x80) length = ((length & 0x7F) << 8) | *p++;
        return std::string_view(reinterpret_cast<const char*>(p), length);
    }

private:
    std::shared_ptr<Blocks> blocks_;
    Writer writer_;  // for Add
};

// Numbered (P12, FLAG12), the named numbers and strings (N$x, S$x), and the custom variables by
// whose they are: a player's (HUMAN x), a guild's, the server's (GLOBAL x), a nation's, and a
// map's, an item's, an NPC's or a monster's (the Lua scripts' object variables).
enum class FamilyKind : std::uint8_t { Numbered, NamedNumber, NamedString, Human, Guild, Global, Nation, Map, Item, Npc, Monster };

// The personal flags: SET [12] 1 and CHECK [12] 1 in the text scripts, setflagstatus(actor, 12, 1)
// in Lua. A numbered family kept under the letter '[' (the one after Z, so that a table by
// letter takes it as its 27th), shown as FLAG: FLAG12.
inline constexpr char kFlagLetter = '[';
inline constexpr std::string_view kFlagFamily = "FLAG";
// A numbered family's name: "P", "FLAG" for kFlagLetter.
std::string NumberedFamily(char letter);
// A numbered variable's name: "P12", "FLAG12".
std::string NumberedName(char letter, std::uint32_t number);
// The letter of a numbered family's name in any letter case ("p" 'P', "flag" kFlagLetter); 0
// for a name that is none.
char FamilyLetter(std::string_view family);
// The numbered family a name starts with: "P" of "P12", "FLAG" of "FLAG900"; a first letter
// in capitals for any other.
std::string NumberedFamilyOf(std::string_view name);
// The words of the custom families, as a name is written after them ("HUMAN 积分"), and the kind each is.
struct CustomFamily {
    std::string_view word;
    FamilyKind kind;
};
inline constexpr CustomFamily kCustomFamilies[] = {
    {"HUMAN", FamilyKind::Human}, {"GUILD", FamilyKind::Guild}, {"GLOBAL", FamilyKind::Global},
    {"NATION", FamilyKind::Nation}, {"MAP", FamilyKind::Map}, {"ITEM", FamilyKind::Item},
    {"NPC", FamilyKind::Npc}, {"MONSTER", FamilyKind::Monster},
};

struct Variable {
    // The canonical name: "P11" (letter and number without leading zeros), "N$name",
    // "S$name", or kind, one blank and name ("HUMAN 积分"). Script bytes (GBK).
    std::string name;
    std::string family;        // "P", "FLAG", "N$", "S$", "HUMAN", "GUILD", "GLOBAL", "ITEM" …
    FamilyKind kind = FamilyKind::Numbered;
    std::uint32_t number = 0;  // numbered families only
    std::uint32_t reads = 0;   // references that read (readwrite counts here and as a write)
    std::uint32_t writes = 0;
    std::uint32_t unknown = 0;  // references whose role is not known
    // Into VarIndex::refs, in file, line, column order; the list lies in VarIndex::refOrder.
    std::span<const std::uint32_t> refs;
};

struct Trigger {
    std::uint32_t number = 0;
    std::uint32_t file = 0;
    std::uint32_t line = 0;
    std::uint32_t text = 0;  // into VarIndex::Text
};

enum class FindingKind : std::uint8_t {
    NeverWritten,
    NeverRead,
    OutOfRange,
    ComputedName,
    DuplicateLabel,
    MissingInclude,
    Unreadable,
    MissingLabel,    // a place leads to no label, and the server does not handle its target
    UnreachedLabel,  // no place leads to a label the server does not enter itself
    ComputedLabel,   // a jump to a label made at run time: the labels it may reach are not said unreached
    FamilyOverwritten,  // a loop writes every number of a family's range (subject "U0–U254")
};
// "never-written", "never-read", "out-of-range", "computed-name", "duplicate-label",
// "missing-include", "unreadable", "missing-label", "unreached-label", "computed-label",
// "family-overwritten"
std::string_view FindingName(FindingKind kind);
std::optional<FindingKind> FindingFromName(std::string_view name);

struct Finding {
    FindingKind kind{};
    std::optional<std::uint32_t> file;  // into VarIndex::files; none for a folder
    std::uint32_t line = 0;             // 0 when the finding is about a whole file or folder
    // UTF-8: the English message of an unreadable file or folder; empty for the other kinds,
    // whose sentence FindingSentence makes from the fields below. `said` is the same for a
    // window to word (its paths UTF-8).
    std::string text;
    Said said;
    // A folder's path below the server folder, joined by '/' (file bytes); for a file, see
    // VarIndex::PathOf.
    std::string folder;
    // For windows that say it in their own words (UTF-8): what the finding is about (the
    // variable, the label line, the include as written), the range it breaks ("P0–P999", ""
    // when the engine has no such family), and for a duplicate label the line of the first.
    std::string subject;
    std::string range;
    std::uint32_t firstLine = 0;
    bool sameAsFirst = false;  // a duplicate label whose lines are those of the first
    std::uint32_t count = 0;   // out of range: how many references the variable has
    // A computed name: the family of each of its references, in their order ("U" for a text
    // script's; a Lua name argument that may be of several families has a reference for each
    // and one finding, its subject then the expression alone, "<VarCfg.U_x>").
    std::string families;
    // A computed name that is a field of a Lua name table no definition gives: the engine gets
    // nil, and the call does nothing.
    bool noField = false;
    // Out of range of a range not confirmed (RangeSource::Unconfirmed): it may be outside. An
    // item trigger above the engine's range says so with `trigger`, and `count` then holds how
    // many numbers above it the server uses, `firstLine` the number free ones are counted up to.
    bool uncertain = false, trigger = false;
    // A label finding (UTF-8): for a place, its command word ("GOTO", "link", "button",
    // "#CALL") and the label it stands under ("[@main]", "" before the first); the files
    // looked through besides its own, '\n' between them, and how many more were; a file that
    // defines the label out of the place's reach; a label in its reach whose name is one
    // character away from the target's ("[@unmaster]" for @unmaste), a likely slip.
    std::string command, section, lookedIn, definedIn, nearest;
    // A missing label that its reach has as a section written without marks ("[Q421]").
    bool writtenBare = false;
    // A missing label that is a Lua function: of a place in a Lua file (its file and the global
    // functions looked through, and no file has a label of the name), or of a run of a file's
    // function (CALLLUA file @fn; `lookedIn` that file). A run of a file that is not there
    // (`lookedIn` the file it names).
    bool luaFunction = false, noSuchFile = false;
    // A label finding in a file of Market_Def that no file #CALLs and the NPC list does not
    // load (1), or loads only on a commented line (2): the server never runs it.
    std::uint8_t notRun = 0;
    // A #CALL whose called file jumps back into its caller: that jump's file (UTF-8) and line.
    std::string jumpFile;
    std::uint32_t jumpLine = 0;
    std::uint32_t moreLookedIn = 0;
};

// The families a computed-name finding may touch, each once, in the order of its references.
std::vector<char> ComputedFamilies(const Finding& finding);
// The whole finding in a sentence, in English (UTF-8), for the engine the index was made for.
std::string FindingSentence(const Finding& finding, std::string_view engine);
// The files a missing label was looked for in besides its own, as a list ("a.txt, b.txt").
std::string LookedInText(const Finding& finding);

// What a re-index takes from a file it does not read again, besides its references and labels.
// Most files have none of it.
struct FileDetails {
    // Its item-trigger labels, whether the trigger file reaches it or not (VarIndex::triggers
    // has those it reaches), as the file had them when it was read.
    std::vector<struct Trigger> triggerLabels;
    // Read only in part (UTF-16 text, a NUL byte): the line where it stops and why (UTF-8).
    std::optional<std::pair<std::uint32_t, Said>> partial;
    // The families whose names it computes, and those a command of it fills a run of, each
    // letter once in the order the file first does so; of the computed ones, those read and
    // those written (a role not known counts as both).
    std::string computed, runs, computedReads, computedWrites;
    // The custom kinds a name computed where the engine writes it may be of.
    std::vector<FamilyKind> customWrites;
    // Its sections written without a label's marks ("[Q421]"), their names in capitals: a jump
    // to @Q421 finds no label there, and the finding says why.
    std::vector<std::string> bareSections;
    // A Lua file's global functions made under names computed at run time (_G["moneychange" ..
    // n] = function …): the fixed start of each name in capitals, "" for any name.
    std::vector<std::string> madeFunctions;
    // The names, in capitals, that a Lua file's links lead to and that it uses otherwise, not as
    // a function's (a table, a local: local ShiZhuangHeCheng = {} beside <我也想要/@ShiZhuangHeCheng>):
    // such a link may open what the name stands for rather than run a function.
    std::vector<std::string> namesUsed;
    // A Lua file's loads (require, include, dofile): the path as written and whether it is made
    // at run time. Which files' functions are global follows from them.
    std::vector<std::pair<std::string, bool>> loads;
    // The NPC list's (Merchant.txt): each NPC's script file as it names it, "<script>-<map>",
    // and whether the line is a comment.
    std::vector<std::pair<std::string, bool>> npcFiles;
};

// A place in a file that leads to a label. Its names are kept once for the whole index
// (VarIndex::labelNames), and its line is not kept: LabelLines reads it when it is shown.
struct LabelUse {
    std::uint32_t line = 0;
    std::uint32_t column = 0;  // 1-based, in bytes of the line
    std::uint32_t target = 0;  // into labelNames: marks and name as written ("@领奖"), or a computed argument
    // Into labelNames: the command word in capitals ("text" for a link or a list; a Lua
    // function's name as written, "delaygoto"); for a #CALL, the called file as written between
    // the brackets; for a run (CALLLUA file @fn), the file as written.
    // One type for every bit field: Windows compilers pack only fields of the same type together.
    std::uint32_t word : 24 = 0;
    std::uint32_t formBits : 3 = 0;
    std::uint32_t computed : 1 = 0;  // the target is made at run time (GOTO <$STR(S$x)>)
    std::uint32_t callX : 1 = 0;     // a #CALLX rather than a #CALL
    // A link on a command line (MOV S1 <领取/@领奖>): text kept or sent, whose link runs in
    // the dialog that shows it.
    std::uint32_t onCommandLine : 1 = 0;
    // The place stands in a Lua file: its target is a Lua function of its file or a global one.
    std::uint32_t lua : 1 = 0;
    // A run of a text label (Lua's callscript) rather than of a Lua function.
    std::uint32_t runsText : 1 = 0;
    static constexpr std::uint32_t kMaxWord = (1u << 24) - 1;
    LabelForm Form() const { return static_cast<LabelForm>(formBits); }
    void SetForm(LabelForm form) { formBits = static_cast<std::uint32_t>(form); }
};
static_assert(sizeof(LabelUse) == 16);

// What a file is, and so which reader reads it.
enum class FileKind : std::uint8_t {
    Script,   // a text script
    NpcList,  // Mir200/Envir/MerChant.txt, a data file, not a script
    Lua,      // a Lua script: a .lua file below a script folder
};

struct IndexedFile {
    std::string relative;  // below the server folder, components joined by '/' (file bytes)
    FileKind kind = FileKind::Script;
    // What the file was when it was read in full; none when it was not (a re-index reads it
    // again).
    std::optional<platform::FileStamp> stamp;
    std::shared_ptr<const FileDetails> details;  // none when it has nothing of the kind
    bool fromTriggerFile = false;  // the item-trigger file is it or includes it, directly or not
    // A Lua file whose functions are global: the Lua item-trigger file, the files it loads
    // (require, include, dofile, a loader of the server's own), directly or not; where a load
    // is computed, every Lua file outside Market_def too. An NPC's Lua file and one CALLLUA
    // enters keep their functions to themselves.
    bool luaGlobal = false;
};

struct VarIndex {
    bool complete = true;  // false when a file or folder could not be read
    bool cancelled = false;  // the run was stopped part of the way
    bool reindexable = false;  // made with IndexOptions::reindexable
    bool labelFindings = false;  // made with IndexOptions::labelFindings
    // With IndexOptions::deferLabelFindings: the label findings are those of the index before,
    // carried as they were, until CompleteLabelFindings makes them.
    bool labelFindingsPending = false;
    // The string variables (identity keys, as `lookup` has them) whose values jumps go to
    // (GOTO <$STR(S$x)>): their writes decide where those lead, so the label findings too.
    std::vector<std::string> jumpValueNames;
    std::string serverRoot;
    std::string engine;    // the profile's name
    // The profile it was made with: the engine's ranges, and how the engine was found.
    std::shared_ptr<const Profile> profile;
    std::vector<IndexedFile> files;
    // What each Lua file gives the server's name tables, for a re-index; none without Lua files.
    std::shared_ptr<const build::LuaNames> luaNames;
    std::size_t walkedFiles = 0;  // the first of `files`, found in the script folders; #CALL and #INCLUDE add the rest
    // Upper-case command words, "text" for dialog text; past kMaxCommands distinct words, the
    // rest share the last entry, "?".
    std::vector<std::string> commands;
    static constexpr std::size_t kMaxCommands = 0xFFFF;
    TextStore texts;                    // trimmed script lines (bytes)
    std::vector<Reference> refs;        // in file, line and column order
    // Where each file's references start in `refs` (those of file f end where f + 1's start).
    std::vector<std::uint32_t> fileFirstRef;
    // Each file's labels in line order, one file after the other; those of file f start at
    // fileFirstLabel[f]. A line belongs to the last label at or before it.
    struct LabelStart {
        std::uint32_t line = 0;
        std::uint32_t name = 0;  // into labelNames
    };
    std::vector<LabelStart> labels;
    std::vector<std::uint32_t> fileFirstLabel;
    // Each file's #CALL and #INCLUDE lines in line order, one file after the other, those of
    // file f from fileFirstInclude[f]: the line and the path as written (into Text).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> includes;
    std::vector<std::uint32_t> fileFirstInclude;
    // The labels that stand in a `{ }` block: (label, block), in the order of `labels`. A
    // label not here stands outside blocks (block 0).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> labelBlocks;
    // Every place that leads to a label, each file's in line order, one file after the other;
    // those of file f start at fileFirstLabelUse[f].
    std::vector<LabelUse> labelUses;
    std::vector<std::uint32_t> fileFirstLabelUse;
    // Each label as written ("[@兑换]") and each name a place that leads to one gives (its
    // target, command word or called file), once however many files have it: into Text.
    std::vector<std::uint32_t> labelNames;
    // Every variable's references, one variable after the other (Variable::refs).
    std::vector<std::uint32_t> refOrder;
    // Numbered families in profile order and numeric order, then N$, S$, HUMAN, GUILD,
    // GLOBAL, each by name.
    std::vector<Variable> variables;
    std::vector<Trigger> triggers;  // in numeric order, then file order
    std::vector<Finding> findings;  // in file and line order; folders first
    std::vector<std::string> computedFamilies;  // families with a computed name
    std::vector<std::string> runFamilies;       // families a command fills a run of (SPLIT)
    std::unordered_map<std::string, std::uint32_t> lookup;  // identity key -> variables index
    std::size_t directoriesRead = 0;
    std::size_t filesRead = 0;  // files read by the run that made it (a re-index: the changed ones)
    // The Lua files, and what became of them: read as scripts (files of data rows and files the
    // engine cannot load among them), or left out as no script: descriptions of the engine's
    // functions, compiled ones; and LuaFuncList.txt lists, a list of functions, not walked.
    struct LuaFiles {
        std::size_t read = 0, dataRows = 0, unloadable = 0, descriptions = 0, compiled = 0, lists = 0;
        bool Any() const { return read || descriptions || compiled || lists; }
    } lua;
    // How many blocks of stored lines the last full index made: re-indexes add to them.
    std::size_t fullBlocks = 0;

    // Where a finding is: its file's or its folder's path below the server folder.
    const std::string& PathOf(const Finding& finding) const {
        return finding.file ? files[*finding.file].relative : finding.folder;
    }
    // The file of refs[ref].
    std::uint32_t FileOf(std::uint32_t ref) const;
    // Makes refOrder and each variable's list from the variable of every reference in `refs`
    // (kNoVariable for one that names none). An index with fewer than 0xFFFF variables may
    // give them in 16 bits, 0xFFFF for none.
    static constexpr std::uint32_t kNoVariable = 0xFFFFFFFFu;
    void GroupReferences(const std::vector<std::uint32_t>& variableOf);
    void GroupReferences(const std::vector<std::uint16_t>& variableOf);
    // A file's path as the engine opens it (Windows-style, below the server folder).
    std::string FilePath(std::uint32_t file) const;

    // The variable a typed name stands for ("p01", "human 积分", "N$x"), if any reference
    // uses it; nullptr otherwise. The name is UTF-8, as the user typed it.
    const Variable* Find(std::string_view typedName) const;
    // The label a line of a file belongs to (its place in `labels`), or nothing for a line
    // before the file's first label, and for any line of a Lua file (its labels are functions).
    std::optional<std::uint32_t> LabelAt(std::uint32_t file, std::uint32_t line) const;
    // The same, as the label is written ("[@兑换]", script bytes); "" for none.
    std::string_view LabelNameAt(std::uint32_t file, std::uint32_t line) const;
    // A label of `labels` as written.
    std::string_view LabelName(std::uint32_t label) const { return texts.Get(labelNames[labels[label].name]); }
    // The `{ }` block a label of `labels` stands in (0: outside blocks).
    std::uint32_t LabelBlock(std::uint32_t label) const;
    // The places of file `file` that lead to a label: [first, end) of labelUses.
    std::pair<std::uint32_t, std::uint32_t> LabelUsesOf(std::uint32_t file) const;
    // A name of labelNames (a place's target or word).
    std::string_view LabelNameOf(std::uint32_t name) const { return texts.Get(labelNames[name]); }
    // The command of a place ("GOTO", "#CALL", "text"), and the file a #CALL names ("" for others).
    std::string_view LabelWord(const LabelUse& use) const {
        if (use.Form() == LabelForm::Call) return use.callX ? "#CALLX" : "#CALL";
        if (use.Form() == LabelForm::Run) return use.runsText ? "callscript" : use.lua ? "callscriptex CallLua" : "CALLLUA";
        return LabelNameOf(use.word);
    }
    std::string_view CalledFile(const LabelUse& use) const {
        return use.Form() == LabelForm::Call ? LabelNameOf(use.word) : std::string_view();
    }
    // The file a run names as written ("yaodian" of CALLLUA yaodian @show); "" for others.
    std::string_view RunFile(const LabelUse& use) const {
        return use.Form() == LabelForm::Run ? LabelNameOf(use.word) : std::string_view();
    }
    // A stored line, as bytes.
    std::string_view Text(std::uint32_t id) const;
    // A stored line decoded, at most 200 characters.
    std::string DecodedText(std::uint32_t id) const;
    // Used variables of a family, in order.
    std::vector<const Variable*> VariablesOf(std::string_view family) const;
};

// What a typed name is: its canonical form and family, or nothing when it is not a variable
// name. Case and leading zeros do not matter. Letters are those of any profile.
struct ParsedName {
    std::string name;
    std::string family;
    FamilyKind kind = FamilyKind::Numbered;
    std::uint32_t number = 0;
};
std::optional<ParsedName> ParseVariableName(std::string_view typed);
// A name as copied out of a script line: "<$STR(P0)>" and "$STR(P0)" give "P0"; blanks around
// it go too. Anything else comes back as it was.
std::string_view NameAsPasted(std::string_view typed);
// "[@StdModeFunc35]", "StdModeFunc035": the item trigger's number; letter case does not matter.
std::optional<std::uint32_t> ParseTriggerName(std::string_view typed);

struct IndexOptions {
    const Profile* profile = nullptr;  // the engine; nullptr: the default (wide)
    // Called now and then from the indexing thread with files done and files known.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // Set from any thread to stop the run early; the result is then incomplete.
    const std::atomic<bool>* cancel = nullptr;
    // Keep what a later re-index takes from this index (each file's stamp and includes); a
    // program that indexes once (the command line) leaves it out.
    bool reindexable = false;
    // A re-index: the index made before of the same server with the same engine. A file whose
    // stamp is what it was then is taken from it and not read; the result is what a full index
    // would give. The new index shares its stored lines, and it must not change meanwhile.
    const VarIndex* previous = nullptr;
    // With `previous`: every path the system's notifications named since `previous` began
    // (native paths, as FolderWatcher gives them), when they are known to be all. The files
    // they do not name are then taken as they were, without a look at their stamps.
    const std::vector<std::string>* changes = nullptr;
    // Texts that stand for some files (script bytes, by the path as the engine opens them,
    // VarIndex::FilePath): what an editor holds open and has not saved. Such a file keeps no
    // stamp, so that a later re-index reads it again.
    const std::unordered_map<std::string, std::string>* editorTexts = nullptr;
    // Find the jumps that lead to no label and the labels nothing reaches (the findings
    // missing-label, unreached-label, computed-label): they take a look at every label and
    // place of the server, which an index made again on every keystroke may leave out.
    bool labelFindings = true;
    // With labelFindings and `previous`: a re-index that must make the label findings whole
    // again carries those of `previous` and leaves making them to CompleteLabelFindings, so
    // that the variable findings of a change can be told at once (an editor's diagnostics). A
    // re-index that goes through every file still makes them.
    bool deferLabelFindings = false;
    // With `previous`: the caller lets a re-index take that index's tables instead of copying
    // them, so that the two are not held at once. `previous` must not be used afterwards,
    // whatever the outcome: it may be left without its references.
    bool mayTakePrevious = false;
};

// Why `serverRoot` (ending in a separator) is not a server folder, or nothing when it holds
// Mir200\Envir. The message (no full stop) names the folder to choose instead where `serverRoot`
// is itself the Mir200 or the Envir folder.
std::optional<std::string> ServerFolderProblem(const std::string& serverRoot);
// The same for windows that word it themselves: the folder, and the one to choose instead
// ("" when none is known), both as the system names them.
struct NotAServerFolder {
    std::string folder, instead;
};
std::optional<NotAServerFolder> CheckServerFolder(const std::string& serverRoot);

// Indexes the server at `serverRoot` (the folder holding Mir200, ending in a separator).
// Never throws for a bad file or folder: those become findings and the index is incomplete.
VarIndex BuildIndex(const std::string& serverRoot, const IndexOptions& options = {});

// Numbers in [range.low, range.high] that no reference of the family uses, as ranges.
struct NumberRange {
    std::uint32_t first = 0, last = 0;
};
std::vector<NumberRange> FreeNumbers(const VarIndex& index, const std::string& family,
                                     const FamilyRange& range);
std::vector<NumberRange> FreeTriggerNumbers(const VarIndex& index, const FamilyRange& range);
// "6-7, 9, 23-25"
std::string FormatRanges(const std::vector<NumberRange>& ranges);
// `ranges` without the numbers of `taken` (sorted).
std::vector<NumberRange> WithoutNumbers(const std::vector<NumberRange>& ranges, const std::vector<std::uint32_t>& taken);
// True when a reference computes a name of the family, so that its free numbers are uncertain.
bool HasComputedNames(const VarIndex& index, const std::string& family);
// True when a command fills a run of the family's numbers (SPLIT … S31): uncertain too.
bool HasRuns(const VarIndex& index, const std::string& family);

}  // namespace tolvane::index
