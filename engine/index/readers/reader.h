// What every reader gives the index: the places of one file (variable references, labels,
// the places that lead to labels, includes), whatever the file's script language. The builders
// choose a reader for each file once, by what the walk found it to be; nothing after a reader
// asks which language a place came from.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/said.h"
#include "index/profiles/profiles.h"
#include "index/labels/targets.h"
#include "index/var_index.h"

namespace tolvane::index {

namespace lua {
class NameTables;
}

// Which letters name numbered families: those of the chosen engine (an unknown command's
// argument counts only with these), and those of any engine (a known variable position counts
// with these, and a letter outside the chosen engine is then out of range).
struct Letters {
    bool engine[26] = {};
    bool any[26] = {};
    bool named = false;  // N$name and S$name
    bool flags = false;  // the chosen engine's personal flags (FLAG, kFlagLetter) are indexed
    // What labels write: the player's input, and what the server fills (the chosen engine's).
    std::string inputInteger, inputString;
    std::vector<LabelFill> fills;
    // The chosen engine's numbered families and their ranges.
    std::vector<std::pair<char, FamilyRange>> ranges;
    // The server's Lua name tables, gathered from all its Lua files before any is read
    // (readers/lua/name_tables.h); none when it has no Lua files.
    const lua::NameTables* nameTables = nullptr;
    static Letters For(const Profile& chosen, const std::vector<Profile>& all);
};

struct FoundRef {
    // Numbered: the number. Named ("N$x", "S$x", "HUMAN x" as written) and computed (the
    // argument as written, "A<$STR(S$x)>"): the name's place in FileScan::Name.
    std::uint32_t number = 0;
    std::uint32_t line = 0, column = 0;
    std::uint32_t command = 0;  // into FileScan::commands
    std::uint32_t text = 0;     // into FileScan's texts
    FamilyKind kind = FamilyKind::Numbered;
    char letter = 0;            // numbered families
    Role role = Role::Unknown;
    bool computed = false;
    bool startsRun = false;  // the command fills this variable and the numbers after it
    // Computed: a Lua field of a name table that no definition gives (nil at run time).
    bool noField = false;
    std::uint8_t lead = 0;   // blanks before the line's text, at most Reference::kMaxLead
};

// "P", "FLAG", "N$", "S$", "HUMAN", "GUILD", "GLOBAL", "NATION", "MAP", "ITEM", "NPC", "MONSTER"
std::string FamilyOf(FamilyKind kind, char letter);

struct FoundLabel {
    static constexpr std::uint32_t kNoText = 0xFFFFFFFFu;
    std::string key;  // upper-cased label name, without the brackets and the marks after "["
    std::uint32_t line = 0;
    // The label as written, "[@兑换]" (marks and name, the blanks around the name left out):
    // its place in FileScan::Name.
    std::uint32_t name = 0;
    // The `{ }` block the label stands in, numbered from 1 in file order; 0 outside any.
    std::uint32_t block = 0;
    // The label's line, kept for the labels something shows: item triggers ("STDMODEFUNC"
    // and digits) and a name defined again in its block. kNoText for the others.
    std::uint32_t text = kNoText;
    // For a name defined before in the same block (a label that never runs): the line of the
    // first definition; 0 for the first.
    std::uint32_t firstLine = 0;
    // The marks as written ("@", "@@", "~", "~@"). Labels with other marks are other labels:
    // [@repair] and [~@repair], [@@CreateHero] and the [@CreateHero] it calls.
    std::string marks;
    bool trigger = false;      // an "@" or "@@" label: the server may run it as an item trigger
    bool sameAsFirst = false;  // defined again with the same lines as the first definition
};

struct FoundInclude {
    std::string path;  // as written between the brackets (script bytes)
    std::uint32_t line = 0;
};

// A place that leads to a label (see labels/targets.h).
struct FoundLabelUse {
    static constexpr std::uint32_t kNoPath = 0xFFFFFFFFu;
    std::uint32_t line = 0, column = 0;
    // The target as written, marks and name ("@领奖", "@@x"), or a computed argument as written
    // ("<$STR(S$x)>"): its place in FileScan::Name.
    std::uint32_t target = 0;
    std::uint32_t path = kNoPath;  // #CALL: the file as written, in FileScan::Name
    std::uint32_t command = 0;     // into FileScan::commands ("text" for links and lists)
    LabelForm form = LabelForm::Jump;
    bool computed = false;
    bool onCommandLine = false;  // a link on a command line, not in dialog text
    bool lua = false;            // a place in a Lua file
    bool runsText = false;       // a run of a text label (Lua's callscript)
};

// A file a Lua file loads (require("Envir/QuestDiary/x.lua"), include, dofile, a loader of the
// server's own): the path as written; computed when the call's path is made at run time.
struct FoundLoad {
    std::string path;
    std::uint32_t line = 0;
    bool computed = false;
};

// A loop that writes every number of a family's range, (for i = 0, 254 do setplaydef(actor,
// "U" .. i, 0) end): whatever a new feature takes there, it overwrites.
struct FoundLoopWrite {
    std::uint32_t line = 0;
    char letter = 0;
    std::uint32_t first = 0, last = 0;  // the numbers it writes, from and to
};

// An item trigger a reader finds other than by a label: a Lua function stdmodefunc35.
struct FoundTrigger {
    std::uint32_t number = 0;
    std::uint32_t line = 0;
    std::uint32_t text = 0;  // its line, into FileScan's texts
};

struct FileScan {
    std::vector<FoundRef> refs;
    std::vector<FoundLabelUse> labelUses;
    std::string nameBytes;              // names of named and computed references
    std::vector<std::uint32_t> nameStarts;  // name i is [nameStarts[i], nameStarts[i+1])
    std::vector<FoundLabel> labels;
    std::vector<FoundInclude> includes;
    std::vector<FoundTrigger> triggers;
    std::vector<FoundLoopWrite> loopWrites;
    // The custom families (Human, Global …) a name computed at run time may write: none of their
    // names is then said never to be written.
    std::vector<FamilyKind> computedCustomWrites;
    std::vector<std::string> commands;  // upper-case words seen, "text" first
    // For each of `commands`, its row in the command table (AllCommands), or -1.
    std::vector<std::int32_t> commandRows;
    // Trimmed lines that something refers to, when the scan keeps them itself (no store given).
    std::string textBytes;
    std::vector<std::uint32_t> textStarts;  // text i is [textStarts[i], textStarts[i+1])
    // A file its engine refuses to load (a Lua file its lexer stops in): nothing in it runs.
    // The line it stops at and why (a SaidWhy::Lua… reason); None for a file that loads.
    std::uint32_t stopLine = 0;
    SaidWhy stopWhy = SaidWhy::None;
    // A Lua file that is an editor's description of the engine's functions (it gives nothing), or
    // a file of data rows.
    bool description = false, dataRows = false;
    // Sections written without a label's marks ("[Q421]"), their names in capitals.
    std::vector<std::string> bareSections;
    // The NPC list's entries (Merchant.txt): each NPC's script file as the list names it,
    // "<script>-<map>" (script bytes), and whether the line is a comment.
    std::vector<std::pair<std::string, bool>> npcFiles;
    // A Lua file's loads, and the fixed starts of the global functions it makes under computed
    // names (FileDetails::madeFunctions).
    std::vector<FoundLoad> loads;
    std::vector<std::string> madeFunctions;
    // Names a Lua file's links lead to that it also uses otherwise (FileDetails::namesUsed).
    std::vector<std::string> namesUsed;

    // "P1", "N$x", "HUMAN x", "A<$STR(S$x)>"
    std::string NameOf(const FoundRef& ref) const {
        if (ref.kind == FamilyKind::Numbered && !ref.computed) return NumberedName(ref.letter, ref.number);
        return std::string(Name(ref.number));
    }
    std::string_view Name(std::uint32_t i) const {
        const std::size_t end = i + 1 < nameStarts.size() ? nameStarts[i + 1] : nameBytes.size();
        return std::string_view(nameBytes).substr(nameStarts[i], end - nameStarts[i]);
    }
    std::uint32_t AddName(std::string_view name) {
        nameStarts.push_back(static_cast<std::uint32_t>(nameBytes.size()));
        nameBytes.append(name);
        return static_cast<std::uint32_t>(nameStarts.size() - 1);
    }
    // Empties it for the next file, keeping the room it has.
    void Clear() {
        refs.clear();
        labelUses.clear();
        nameBytes.clear();
        nameStarts.clear();
        labels.clear();
        includes.clear();
        triggers.clear();
        loopWrites.clear();
        computedCustomWrites.clear();
        commands.clear();
        commandRows.clear();
        textBytes.clear();
        textStarts.clear();
        stopLine = 0;
        stopWhy = SaidWhy::None;
        description = dataRows = false;
        bareSections.clear();
        npcFiles.clear();
        loads.clear();
        madeFunctions.clear();
        namesUsed.clear();
    }
    std::string_view Text(std::uint32_t i) const {
        const std::uint32_t end = i + 1 < textStarts.size() ? textStarts[i + 1]
                                                             : static_cast<std::uint32_t>(textBytes.size());
        return std::string_view(textBytes).substr(textStarts[i], end - textStarts[i]);
    }
};

// Parses a whole token as a variable name: "p01" -> P1, "n$abc" -> N$abc. Numbered names take
// the letters in `letters` (26 flags). Fills kind, letter and number, and `name` with the
// name of a named variable ("N$abc").
bool ParseToken(std::string_view token, const bool letters[26], bool named, FoundRef& ref,
                std::string& name);

// A reader of one script language: a file's bytes in, its places out. Lines that something
// refers to go into `texts` when given (the ids in `out` are then the store's), else into `out`
// itself. False when `cancel` was set meanwhile: the read stopped part of the way.
using ReadFile = bool (*)(std::string_view content, const Letters& letters, FileScan& out,
                          TextStore::Writer* texts, const std::atomic<bool>* cancel);

struct Reader {
    std::string_view language;  // "text", "lua"
    ReadFile read;
};

// The reader of a file the walk found.
const Reader& ReaderOf(const IndexedFile& file);

}  // namespace tolvane::index
