// The window's class and control ids, shared with the test that drives the window from
// another process.
#pragma once

namespace tolvane::win {

inline constexpr wchar_t kFormClass[] = L"TForm1";
inline constexpr wchar_t kSheetClass[] = L"TRzTabSheet";
inline constexpr wchar_t kGroupBoxClass[] = L"TRzGroupBox";

// Posted by the folder watcher to the main window: the server's folders changed (WM_APP + 3).
// wParam kChangesWaiting: what changed waits in the index tab's inbox; anything else (another
// program's message): what changed is not named.
inline constexpr unsigned kIndexChangedMessage = 0x8000 + 3;
inline constexpr unsigned kChangesWaiting = 1;
// The main window's timer that re-indexes a file found unreadable a moment ago.
inline constexpr unsigned kRetryTimer = 1;

// Control ids (none is IDOK or IDCANCEL).
enum ControlId : int {
    kIdGroupBox = 100,   // rzgrpbx1: the container
    kIdGroupFrame,       // its frame and caption
    kIdRootPath,         // edt_RootPath
    kIdPageControl,      // rzpgcntrl1
    kIdSheet1,           // ItemTabSheet1
    kIdVarTable,         // RzVarTabel
    kIdScan,             // btn1
    kIdSheet2,           // ItemTabSheet2
    kIdStdModeTable,     // RzStdMod31
    kIdListTriggers,     // btn2
    kIdHelp,             // mmo1
    kIdHelpTitle,        // lbl1
    kIdSelectRoot,       // btn_selectRoot
    kIdStatus,           // stat1
    kIdSheet3,           // ItemTabSheet3: the 变量索引 tab (its controls' ids start at 300)
};

// The 变量索引 tab's controls, children of ItemTabSheet3.
enum IndexControlId : int {
    kIdSearch = 300,     // the search field
    kIdEngine,           // the engine choice
    kIdRefresh,          // 刷新
    kIdProgress,
    kIdCancel,           // 取消
    kIdSummary,          // the index's summary line
    kIdAnswer,           // the answer to the search
    kIdRole,             // the role filter
    kIdFamilies,
    kIdNames,
    kIdPlaces,           // the references of the chosen name
    kIdFree,             // the free numbers
    kIdCopy,             // 复制
    kIdWarning,          // why the free numbers are uncertain
    kIdFindings,
    kIdEditor,           // 编辑器…: the editor command
    kIdEditorText,       // the command's field in the 编辑器命令 box
    kIdOwnWindow,        // 单独窗口 / 放回标签页
    kIdKind,             // the findings' kind filter
    kIdFindingFilter,    // the findings' text filter
    kIdFindingCounts,
    kIdReferences,       // 查看引用
    kIdOpenScript,       // 打开脚本 on a finding's context menu
    kIdUnreserve,        // 取消预留 on a reserved number's context menu
    kIdBackHere,         // 放回此处, on the tab while the view is in its own window
    kIdElsewhere,        // the tab's note that the view is in its own window
    kIdSearchCaption,    // 查找(F), in the index window
    kIdEngineCaption,    // 引擎, in the index window
    kIdReserve,          // 申请编号
    kIdPurposeText,      // the purpose's field in the 申请编号 box
    kIdExport,           // 导出…, in the index window
    kIdExportNames,      // its menu: the names list
    kIdExportFindings,   // its menu: the findings list
    kIdNoteEdit,         // the field over a 备注 cell while the note is edited
};

}  // namespace tolvane::win
