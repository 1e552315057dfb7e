// The texts of the index view's controls, one table for both windows, so that the Qt window
// and tolvane.exe show the same captions in the same order. "&" marks a key (Alt+F).
#pragma once

#include <array>
#include <string_view>

namespace tolvane::present::captions {

inline constexpr std::string_view kSearch = "查找(&F)";
inline constexpr std::string_view kSearchName = "查找变量";
inline constexpr std::string_view kSearchHint = "P11、HUMAN 积分、@main…";
inline constexpr std::string_view kAnswer = "查找结果";
inline constexpr std::string_view kEngine = "引擎";
inline constexpr std::string_view kRefresh = "刷新";
inline constexpr std::string_view kCancel = "取消";
inline constexpr std::string_view kEditor = "编辑器…";
inline constexpr std::string_view kOwnWindow = "单独窗口";
inline constexpr std::string_view kBackToTab = "放回标签页";
inline constexpr std::string_view kVariablesPage = "变量";
inline constexpr std::string_view kFindingsPage = "问题";
inline constexpr std::string_view kRole = "作用";
inline constexpr std::string_view kRoleFilter = "按作用筛选";
inline constexpr std::string_view kOpenHint = "双击打开脚本";
inline constexpr std::string_view kFree = "空闲编号";
inline constexpr std::string_view kCopy = "复制";
inline constexpr std::string_view kCopyHint = "复制空闲编号";
inline constexpr std::string_view kKind = "类别";
inline constexpr std::string_view kKindFilter = "按类别筛选";
inline constexpr std::string_view kFindingFilter = "按文件或说明筛选";
inline constexpr std::string_view kShowReferences = "查看引用";
inline constexpr std::string_view kOpenScript = "打开脚本";
inline constexpr std::string_view kUnreserve = "取消预留";
inline constexpr std::string_view kReserve = "申请编号";
inline constexpr std::string_view kReserveHint = "预留空闲的最小编号，写入 tolvane-notes.txt";
inline constexpr std::string_view kReservePurpose = "这个编号的用途：";
inline constexpr std::string_view kExport = "导出…";
inline constexpr std::string_view kExportHint = "把列表中显示的行存为 CSV 表格";
inline constexpr std::string_view kExportTitle = "导出为 CSV";
inline constexpr std::string_view kExportFilter = "CSV 表格 (*.csv)";
inline constexpr std::string_view kIndexWindowTitle = "变量索引 - Tolvane";

// Column headers of the four lists, in column order.
inline constexpr std::array<std::string_view, 2> kFamilyColumns = {"类别", "已用"};
inline constexpr std::array<std::string_view, 5> kNameColumns = {"名称", "读", "写", "处", "备注"};
inline constexpr std::array<std::string_view, 5> kPlaceColumns = {"文件", "行", "标签", "作用", "内容"};
inline constexpr std::array<std::string_view, 4> kFindingColumns = {"类别", "文件", "行", "说明"};
// The lists' accessible names.
inline constexpr std::string_view kFamilyList = "变量类别";
inline constexpr std::string_view kNameList = "已用变量";
inline constexpr std::string_view kPlaceList = "引用位置";
inline constexpr std::string_view kFindingList = "问题列表";

}  // namespace tolvane::present::captions
