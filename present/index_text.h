// What the variable index tab shows, as plain texts and rows: the answer to a typed name, the
// families with their counts, the used names of a family, the places of a name, free numbers,
// the findings, and how the index compares with the classic table. UTF-8 throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/notes/notes.h"
#include "index/profiles/profiles.h"
#include "index/var_index.h"
#include "platform/platform.h"
#include "present/team_notes.h"

namespace tolvane::index {
class LabelMap;
}

namespace tolvane::present {

struct Place;

// The family of the item triggers in the family list.
inline constexpr std::string_view kTriggerFamily = "[@StdModeFunc]";

// ---- the search field ----

struct SearchAnswer {
    enum class Kind {
        Empty,        // nothing typed
        NoIndex,      // a name, but no index yet
        Used,         // the scripts use it (the text may add that it is out of range)
        Unused,
        OutOfRange,   // unused, and outside the engine's range
        NotInEngine,  // unused, and the engine has no such family
        NotAName,
        Matches,      // part of a name: the named variables holding it are in `matches`
        Label,        // a label some file defines: where, and the places that lead to it, in `places`
        NoLabel,      // a label no file defines; the places that name it are in `places`
    };
    Kind kind = Kind::Empty;
    std::string text;    // "P11 已使用 · 3 处（写 1 · 读 2）"
    std::string family;  // the family to show, or "" (not a name)
    std::string name;    // the name as the names list shows it, when the scripts use it
    // False for an "unused" that something may still use: a computed name of the family, a
    // run, files not read. The text then says why; a window shows it as a warning, never as
    // the all-clear.
    bool certain = true;
    bool reserved = false;  // unused by the scripts, but noted: taken all the same
    std::string noted;      // then its name, as the names list has its row
    std::vector<std::string> matches;  // Kind::Matches: the names, in the index's order
    std::vector<Place> places;         // Label, NoLabel: the rows of the references list
};

// Answers a typed name ("p011", "human 积分", "N$x", "[@StdModeFunc35]"); letter case, blanks
// around it and leading zeros do not matter. `engine` is the profile the index was built with;
// `profiles` tells a letter some engine has from one that names nothing. A bare number ("23")
// is taken in `chosenFamily` when that is a numbered family ("P"). Text that is no name but
// part of the names of named variables ("积分": HUMAN 积分, N$积分上限) lists them; it is
// matched on characters, ASCII letters in any case.
// `notes`: the team's notes; a noted name that no script uses is reserved ("P23 未使用 · 已预留：
// 转生次数"), and a used one shows its note. Notes that could not be read make every "unused"
// uncertain ("P23 未使用（不确定：备注文件未能读取）"): the name may be reserved. A used variable without a note shows where it is
// first written, as a hint at what it is for ("· 首次写入：QuestDiary/宝石兑换.txt [@兑换]"), or
// first used when nothing writes it ("· 首次出现：…").
// A label ("@领奖", "[@领奖]", "@@x", "~x"; an item trigger's label stays an item trigger) is
// answered from `labels`, the label map of `index` (see AnswerLabel).
SearchAnswer Search(const index::VarIndex* index, const index::Profiles& profiles,
                    const index::Profile& engine, std::string_view typedUtf8,
                    std::string_view chosenFamily = {}, const TeamNotes* notes = nullptr,
                    const index::LabelMap* labels = nullptr);

// The engine as the engine list shows it: "gom — GOM、GEE、996", a user's profile with its
// own description.
// The engine list's first item, which finds the engine from the server's files.
inline constexpr std::string_view kAutoEngineLabel = "自动识别";
inline constexpr std::string_view kAutoEngineHint =
    "从服务器的文件判断引擎（只读文件，不运行任何程序）；判断不出时按各类最宽的范围，申请编号只取各引擎都有的编号";
std::string EngineLabel(const index::Profile& engine);
// What the window says of the engine that counts for the server: "引擎：996（自动识别：
// Mir200\Envir\Data\cfg_*.xls）", "引擎：未知，按各类最宽的范围（可能是 classic、blue）".
std::string EngineStatusText(const index::Profile& engine);
// Why the folder cannot be indexed, and what to choose: "“D:\x” 不是服务端文件夹（其中没有
// Mir200\Envir 文件夹）；请选择包含 Mir200 的文件夹“D:\”".
std::string NotAServerFolderText(const index::NotAServerFolder& problem);
// The range of a family as an editor shows it beside a name: "引擎 996（自动识别）的范围：P0–P99",
// with "（未经证实）" or, for an engine not known, what is sure; English with `english`.
std::string EngineRangeText(const index::Profile& engine, char letter, bool english);

// ---- the family list ----

struct FamilyRow {
    std::string family;  // "P", "N$", "S$", "HUMAN", "GUILD", "GLOBAL" or kTriggerFamily
    std::string label;   // as the list shows it
    std::size_t used = 0;
    bool inEngine = true;  // false: the scripts use a family the engine does not have
};

// The engine's numbered families in its order, numbered families the scripts use that the
// engine lacks, N$ and S$ (where the engine has them or the scripts use them), HUMAN, GUILD,
// GLOBAL, then the item triggers.
std::vector<FamilyRow> Families(const index::VarIndex& index, const index::Profile& engine);

// ---- the names of a family ----

struct NameRow {
    std::string name;  // "P11", "HUMAN 积分", "[@StdModeFunc35]"
    std::uint32_t reads = 0, writes = 0;
    std::uint32_t places = 0;  // references, or definitions of an item trigger
    const index::Variable* variable = nullptr;  // nullptr for an item trigger
    std::uint32_t trigger = 0;                  // the trigger's number
    bool reserved = false;  // noted but used by no script: a reservation, shown as 已预留
};

// The used names of a family in the index's order (numbered ones by number), and with `notes`
// the numbers noted in it that no script uses (reservations), in number order among them.
std::vector<NameRow> NamesOf(const index::VarIndex& index, std::string_view family,
                             const index::Notes* notes = nullptr);
// What the names list shows in its 处 column: the count, or "已预留".
std::string PlacesCellText(const NameRow& row);
// The named variables whose name holds `typedUtf8` (as Search matches a part of a name).
std::vector<NameRow> NamesContaining(const index::VarIndex& index, std::string_view typedUtf8);

// ---- the places of a name ----

enum class RoleFilter { All, Read, Write, Declare, Unknown };
// "全部", "读", "写", "声明", "未知", in the order of RoleFilter.
const std::vector<std::string>& RoleFilterWords();
// Read takes readwrite references too, as does Write.
bool Matches(RoleFilter filter, index::Role role);
// "读", "写", "读写", "声明", "未知"
std::string_view RoleWord(index::Role role);

struct Place {
    std::uint32_t file = 0;    // into VarIndex::files
    std::uint32_t line = 0;
    std::uint32_t column = 1;
    std::uint32_t text = 0;    // into the index's texts
    // The line, where the index keeps none (a label and the places that lead to one): read
    // again from the file when answered.
    std::optional<std::string> lineText;
    index::Role role = index::Role::Unknown;
    bool definition = false;   // an item trigger's label
    bool startsRun = false;    // the command fills this variable and the numbers after it
    static constexpr std::uint32_t kNoLabel = 0xFFFFFFFFu;
    std::uint32_t label = kNoLabel;  // into VarIndex::labels: the label the line is in
    // A place that leads to a label: how it names it, and whether it reaches no definition.
    std::optional<index::LabelForm> form;
    bool leadsNowhere = false;
};
// The line of a place, decoded.
std::string PlaceText(const index::VarIndex& index, const Place& place);
// The label a place is in, as written ("[@兑换]"); "" above a file's first label.
std::string PlaceLabel(const index::VarIndex& index, const Place& place);
// "定义" for a label, the form's word for a place that leads to one (LabelFormWord), else the
// role's word ("写（起始）" where a run starts).
std::string_view PlaceRoleWord(const Place& place);

std::vector<Place> PlacesOf(const index::VarIndex& index, const index::Variable& variable,
                            RoleFilter filter);
// Where an item trigger is defined.
std::vector<Place> PlacesOfTrigger(const index::VarIndex& index, std::uint32_t number);

// ---- free numbers ----

struct FreeNumbersText {
    std::string text;     // what the line says: "空闲（P0–P999）：6-7, 9, 23-25"
    std::string ranges;   // what the copy button copies: "6-7, 9, 23-25"; "" when nothing
    std::string warning;  // why the free numbers are uncertain, or ""
};
// Noted numbers (`notes`) are taken too; notes that could not be read make the numbers
// uncertain, with the reason in `warning`.
// What 申请编号 asks, with the family and engine the number comes from: "从 P 变量申请编号（引擎
// 996，P0–P99）。这个编号的用途：". Reservable: a numbered family or kTriggerFamily.
std::string ReservePromptText(const index::VarIndex& index, const index::Profile& engine, std::string_view family);
bool Reservable(std::string_view family);
// Why 申请编号 was refused, in the user's words; where the notes could not be changed, `why`
// (as the engine gave it) in them.
std::string ReserveRefusalText(const index::ReserveRefusal& refusal, const Said& why);
inline constexpr std::string_view kReservePurposeText = "这个编号的用途：";

FreeNumbersText FreeNumbersOf(const index::VarIndex& index, const index::Profile& engine,
                              std::string_view family, const TeamNotes* notes = nullptr);

// ---- findings ----

// "只读未写", "只写未读", "超出范围", "计算的变量名", "重复标签", "缺少文件", "无法读取"
std::string_view FindingWord(index::FindingKind kind);

// The finding in the user's words: "P3 只被读取，从未写入", "P1200 超出 gom 引擎的范围（P0–P999）",
// "[@main] 重复定义，只有第 3 行的第一个会执行" …; an unreadable file or folder keeps the
// system's message.
std::string FindingText(const index::Finding& finding, std::string_view engine);

// The variable a finding is about, whose references 查看引用 shows; "" for a finding about a
// file, a label or a computed name.
std::string FindingVariable(const index::Finding& finding);

// How many findings of each kind the index has, in the order of the kinds, kinds with none
// left out: "超出范围 26 · 只写未读 39 · …".
std::string FindingCountsText(const index::VarIndex& index);

struct FindingFilter {
    std::vector<index::FindingKind> kinds;  // empty: every kind
    std::string text;                       // part of the file or the text, ASCII in any case
};
enum class FindingColumn { Kind, File, Line, Text };
// The findings (places in VarIndex::findings) that pass `filter`, sorted by `column` (then in
// file and line order).
std::vector<std::uint32_t> FindingRows(const index::VarIndex& index, std::string_view engine,
                                       const FindingFilter& filter, FindingColumn column, bool ascending);

// A path shortened to what `fits` takes, keeping the file name whole where it can: the folders
// lose their end first ("Market_Def/威武城/商人.txt" -> "Market_Def/威…/商人.txt"), then the file
// name keeps its end ("…人.txt"). Cut on whole characters.
std::string ElidePath(std::string_view pathUtf8, const std::function<bool(std::string_view)>& fits);

// A file below the server folder as the tab lists it: decoded, and below Mir200/Envir where
// it is there, as every script is ("Market_def/0-老兵.txt").
std::string ShownPath(std::string_view relative);

// ---- export ----

// Where a variable is first written, else first used, as the answer and the export show it:
// "QuestDiary/宝石兑换.txt:12 [@兑换]" (the label left out above a file's first label).
// For an item trigger, its first definition.
std::string FirstPlaceText(const index::VarIndex& index, const NameRow& row);

// The names list as a table for spreadsheets (UTF-8 with a byte order mark, CR LF, cells
// guarded against formulas): 名称,类别,读,写,处,首次位置,备注, a row for each of `rows`.
std::string NamesCsv(const index::VarIndex& index, const std::vector<NameRow>& rows, const index::Notes* notes);
// The findings list the same way: 类别,文件,行,说明, a row for each of `rows` (places in
// VarIndex::findings), as the list shows them.
std::string FindingsCsv(const index::VarIndex& index, const std::vector<std::uint32_t>& rows);
// The file name the save dialog offers: "变量索引.csv", "问题列表.csv".
std::string ExportFileName(bool findings);

// ---- the index as a whole ----

// "脚本 424 个 · 变量 512 个 · 引用 3401 处 · 0.31 秒", and " · 索引不完整" when a file or
// folder could not be read.
std::string IndexSummaryText(const index::VarIndex& index, double seconds);

// ---- following changes ----

// How many scripts a re-index found changed: read again, new, or gone.
std::size_t ChangedScripts(const index::VarIndex& before, const index::VarIndex& after);
// True when a file could not be read at all (held by an editor in the middle of a save, say):
// a re-index a little later may read it.
bool HasUnreadableFile(const index::VarIndex& index);
// True when a re-index read nothing and found the same files: nothing to show anew.
bool SameAsBefore(const index::VarIndex& before, const index::VarIndex& after);
// Adds what the folder watcher told to what a window gathers for its next re-index: past
// 10,000 paths, or when the watcher could not name them all, every file is to be compared.
void GatherChanges(platform::FolderChanges& gathered, const platform::FolderChanges& told);
// What the next re-index is told (IndexOptions::changes): the paths gathered, or nothing when
// every file is to be compared. Gathering starts afresh.
std::optional<std::vector<std::string>> TakeChanges(platform::FolderChanges& gathered);
// "脚本 424 个 · 变量 512 个 · 引用 3401 处 · 已更新 14:32:05 · 改动 1 个脚本", at the local time
// given.
std::string ReindexSummaryText(const index::VarIndex& index, std::size_t changed, int hour, int minute, int second);

// How many variables the index has that the classic table does not show. `tableNames` are the
// table's name list (script bytes, as found); only the names the table shows count, and one
// name stands for a variable whatever its letter case and leading zeros.
std::size_t MissingFromTable(const index::VarIndex& index, const std::vector<std::string>& tableNames);

// The name a cell of the classic variable table stands for: the cell itself, or for the Human,
// Guild and Global columns (8 to 10) the kind word, a blank and the cell. "" for an empty cell
// or another column.
std::string NameOfTableCell(int column, std::string_view cellUtf8);

}  // namespace tolvane::present
