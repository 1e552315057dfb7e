// The classic commands of the window, once for both windows: what 开始检测, 检测 and 选择服务端
// clear, fill and report. A window turns a click into these calls and applies what they return
// to its controls; it decides nothing itself. Texts are UTF-8; cells stay script bytes, which
// a window decodes only when it draws them.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "scan/var_table.h"
#include "scan/variable_scan.h"

namespace tolvane::present {

inline constexpr std::string_view kCaption = "Tolvane";
inline constexpr std::string_view kPickerTitle = "请选择传奇服务端目录";
inline constexpr std::string_view kStdModeHeader = "StdMode31";
// Row counts of the two grids at start, header row included.
inline constexpr int kVarGridRowsAtStart = 2;
inline constexpr int kStdModeGridRowsAtStart = 5;

// The help text of the item-trigger tab, one entry per line (blanks at line ends belong to it).
extern const std::array<std::string_view, 22> kHelpLines;
std::string HelpText(std::string_view lineBreak);

// What edt_RootPath shows at start: the default server folder without its trailing backslash.
std::string InitialRootText();

// Rows are counted as a string grid counts them: row 0 is the header row.
//
// Empties every cell below the header row of columns first to last; then, when `rows` is set,
// sets the row count (rows beyond it disappear, new ones start empty).
struct GridClear {
    int firstColumn = 0;
    int lastColumn = 0;
    std::optional<int> rows;
};

// Sets the row count and writes each column from row 1 down; columns left out, or shorter than
// the grid, are empty below their entries.
struct GridFill {
    int rows = 1;
    std::vector<std::vector<std::string>> columns;  // script bytes
};

// A modal error box with the stop icon and an OK button.
struct ErrorBox {
    std::string title;
    std::string text;
};

// The folder picker's answer, as the window's picker gives it.
struct PickedFolder {
    enum class Answer { Cancel, Ok, Unusable };
    Answer answer = Answer::Cancel;
    // Ok and Unusable: the folder as the picker names it, where the picker reopens next time.
    std::string folder;
    // Ok: the same folder as the file system spells it (bytes); "" for an entry that has no
    // file-system path, such as the computer with its drives.
    std::string fileSystemPath;
    // Unusable: the ANSI code page that cannot spell the folder's path.
    unsigned codePage = 0;
};

// The error box's title for the program file at `programPath`: the file name without its
// folder and without everything from its first "." on, its first character as it is and the
// rest lowered by `lower` (each toolkit lowers by its own rules).
std::string ApplicationTitle(std::string_view programPath,
                             const std::function<std::string(std::string_view)>& lower);

// "Cannot use folder "<path>". Its path has characters that code page <n> cannot hold"
std::string UnusableFolderMessage(std::string_view folder, unsigned codePage);

// The variable table as a grid fill: the longest column plus the header row.
GridFill VarTableFill(VarTable&& table);

// The state the commands share for the life of the window, and the commands.
class ClassicSession {
public:
    ClassicSession(std::string errorTitle, std::shared_ptr<const platform::Collation> collation,
                   std::string dumpPath = std::string(kDumpPath));

    const ScanState& State() const { return state_; }

    // 开始检测: apply VarScanClear(), then RunVarScan. The walk calls `letEventsThrough` before
    // every folder entry; clicks handled there may run other commands.
    static GridClear VarScanClear() { return {0, 10, std::nullopt}; }
    struct VarScanOutcome {
        std::optional<GridFill> fill;  // the variable table, when every file was read
        std::vector<ErrorBox> errors;  // to show in order, after the fill
    };
    VarScanOutcome RunVarScan(const std::function<void()>& letEventsThrough);

    // 检测.
    struct TriggerOutcome {
        std::optional<GridFill> fill;  // the item-trigger table; untouched when the file failed
        std::optional<ErrorBox> error;
    };
    TriggerOutcome RunTriggerListing();

    // 选择服务端: apply FolderChoiceClear(), open the picker as PickerRequest() says, then hand
    // its answer to FolderPicked.
    static GridClear FolderChoiceClear() { return {0, 11, kVarGridRowsAtStart}; }
    struct PickerRequest {
        std::string title;
        // The folder last confirmed; nothing before the first confirmation (the picker then
        // opens at its root).
        std::optional<std::string> startFolder;
    };
    PickerRequest FolderPickerRequest() const;
    struct FolderOutcome {
        std::optional<std::string> rootText;  // the new text of edt_RootPath
        std::optional<ErrorBox> error;
    };
    FolderOutcome FolderPicked(const PickedFolder& picked);

    // Closing the window waits for the commands that run (a click during the walk may nest
    // one in another). False: the close is remembered and happens when the last one ends.
    bool MayClose();

    // Marks a command as running for its lifetime; when the last running one ends and a close
    // was asked for meanwhile, it calls `closeWindow`.
    class Command {
    public:
        Command(ClassicSession& session, std::function<void()> closeWindow);
        ~Command();
        Command(const Command&) = delete;
        Command& operator=(const Command&) = delete;

    private:
        ClassicSession& session_;
        std::function<void()> closeWindow_;
    };

private:
    ErrorBox Error(const std::string& message) const;

    std::string errorTitle_;
    std::shared_ptr<const platform::Collation> collation_;
    std::string dumpPath_;
    ScanState state_;
    std::optional<std::string> pickerFolder_;
    int running_ = 0;
    bool closeRequested_ = false;
};

}  // namespace tolvane::present
