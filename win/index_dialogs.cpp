// The index tab's boxes: a text asked for (编辑器…, 申请编号's purpose), 导出…, an error.
#include "index_tab.h"

#include <commctrl.h>
#include <commdlg.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <utility>

#include "control_ids.h"
#include "core/ascii.h"
#include "index/profiles/engine_choice.h"
#include "core/display_text.h"
#include "core/messages.h"
#include "platform/platform.h"
#include "present/editor_command.h"
#include "present/index_captions.h"
#include "present/said_text.h"
#include "win_text.h"

namespace tolvane::win {

namespace captions = present::captions;

namespace {

// A dialog template in memory: the box that asks for the editor command.
class DialogTemplate {
public:
    DialogTemplate(const wchar_t* title, short width, short height, int items) {
        Dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        Dword(0);
        words_.push_back(static_cast<WORD>(items));
        for (short v : {short(0), short(0), width, height}) words_.push_back(static_cast<WORD>(v));
        words_.push_back(0);  // no menu
        words_.push_back(0);  // the standard class
        Text(title);
        words_.push_back(9);
        Text(L"MS Shell Dlg");
    }
    void Item(WORD atom, const wchar_t* text, DWORD style, int id, short x, short y, short width, short height) {
        if (words_.size() % 2) words_.push_back(0);  // items start on a DWORD
        Dword(WS_CHILD | WS_VISIBLE | style);
        Dword(0);
        for (short v : {x, y, width, height}) words_.push_back(static_cast<WORD>(v));
        words_.push_back(static_cast<WORD>(id));
        words_.push_back(0xFFFF);
        words_.push_back(atom);
        Text(text);
        words_.push_back(0);  // no creation data
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void Dword(DWORD v) {
        words_.push_back(LOWORD(v));
        words_.push_back(HIWORD(v));
    }
    void Text(const wchar_t* text) {
        for (; *text; ++text) words_.push_back(static_cast<WORD>(*text));
        words_.push_back(0);
    }
    std::vector<WORD> words_;
};

// What a box with one field starts with and answers.
struct TextBox {
    std::wstring text;
    int field = 0;  // the field's id
};

INT_PTR CALLBACK TextBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* box = reinterpret_cast<TextBox*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const auto* start = reinterpret_cast<TextBox*>(lParam);
            SetDlgItemTextW(dialog, start->field, start->text.c_str());
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                HWND field = GetDlgItem(dialog, box->field);
                std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
                GetWindowTextW(field, text.data(), static_cast<int>(text.size()));
                text.resize(text.size() - 1);
                box->text = std::move(text);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

// 编辑器…: the command template, kept in settings.ini. Blank: the system's default program.
void IndexTab::EditEditorCommand() {
    DialogTemplate box(L"编辑器命令", 300, 74, 4);
    box.Item(0x0082, L"打开脚本的命令（{file}、{line}、{column} 会被替换；留空则用系统默认程序）：",
             SS_LEFT | SS_NOPREFIX, -1, 7, 7, 286, 18);
    box.Item(0x0081, L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kIdEditorText, 7, 27, 286, 14);
    box.Item(0x0080, L"确定", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 186, 52, 50, 14);
    box.Item(0x0080, L"取消", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, 243, 52, 50, 14);
    TextBox answer{Widen(settings_.editor), kIdEditorText};
    if (DialogBoxIndirectParamW(instance_, box.get(), form_, TextBoxProc, reinterpret_cast<LPARAM>(&answer)) != IDOK)
        return;
    std::string error;
    const std::string editor = Utf8(answer.text);
    if (!present::SplitCommandLine(editor, &error)) {
        ShowError(error + "。");
        return;
    }
    settings_.editor = editor;
    if (!present::SaveSettings(present::SettingsFile(), settings_, &error)) ShowError("设置无法保存：" + error);
}

std::optional<std::wstring> IndexTab::AskText(std::string_view title, std::string_view label, int field,
                                              const std::wstring& initial) {
    const std::wstring title16 = Widen(title), label16 = Widen(label);
    // Two lines of room for the question: 申请编号 names the family and engine in it.
    DialogTemplate box(title16.c_str(), 240, 74, 4);
    box.Item(0x0082, label16.c_str(), SS_LEFT | SS_NOPREFIX, -1, 7, 7, 226, 20);
    box.Item(0x0081, L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, field, 7, 30, 226, 14);
    box.Item(0x0080, L"确定", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 126, 53, 50, 14);
    box.Item(0x0080, L"取消", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, 183, 53, 50, 14);
    TextBox answer{initial, field};
    if (DialogBoxIndirectParamW(instance_, box.get(), window_ ? window_ : form_, TextBoxProc,
                                reinterpret_cast<LPARAM>(&answer)) != IDOK)
        return std::nullopt;
    return answer.text;
}

void IndexTab::ChooseExport() {
    if (!index_) return;
    HMENU menu = CreatePopupMenu();
    const std::wstring names = Widen(std::string(captions::kNameList) + "（" + std::to_string(names_.size()) + " 行）…");
    const std::wstring findings =
        Widen(std::string(captions::kFindingList) + "（" + std::to_string(findingRows_.size()) + " 行）…");
    AppendMenuW(menu, MF_STRING, kIdExportNames, names.c_str());
    AppendMenuW(menu, MF_STRING, kIdExportFindings, findings.c_str());
    RECT button;
    GetWindowRect(exportButton_, &button);
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, button.left, button.bottom, 0,
                                      window_ ? window_ : form_, nullptr);
    DestroyMenu(menu);
    if (chosen == kIdExportNames || chosen == kIdExportFindings) Export(chosen == kIdExportFindings);
}

void IndexTab::Export(bool findings) {
    if (!index_) return;
    const std::string csv =
        findings ? present::FindingsCsv(*index_, findingRows_) : present::NamesCsv(*index_, names_, &notes_->notes);
    wchar_t file[MAX_PATH * 4] = L"";
    lstrcpynW(file, Widen(present::ExportFileName(findings)).c_str(), static_cast<int>(std::size(file)));
    std::wstring filter = Widen(captions::kExportFilter);
    filter.append(1, L'\0').append(L"*.csv").append(2, L'\0');
    const std::wstring title = Widen(captions::kExportTitle);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_ ? window_ : form_;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = static_cast<DWORD>(std::size(file));
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = L"csv";
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameW(&dialog)) return;
    const std::optional<std::string> path = ToAnsi(file);
    if (!path) {
        ShowError("无法导出：文件名中有本机代码页（" + std::to_string(GetACP()) + "）无法表示的字符，请换一个名字。");
        return;
    }
    try {
        platform::FileSystem().WriteWholeFile(*path, csv);
    } catch (const std::exception& e) {
        ShowError("无法导出：" + present::ErrorText(e));
    }
}

void IndexTab::ShowError(const std::string& textUtf8) {
    MessageBoxW(form_, Widen(textUtf8).c_str(), Widen(errorTitle_).c_str(), MB_OK | MB_ICONSTOP);
}

}  // namespace tolvane::win
