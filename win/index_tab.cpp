// The 变量索引 tab of tolvane.exe: its controls, made once, and the messages they send.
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

// DisplayInfo, the double-click test and the column list all count 备注 as column 4 by position. If
// the shared captions are reordered, the build stops here instead of notes landing under another
// heading.
static_assert(captions::kNameColumns[IndexTab::kNoteColumn] == "备注");

// Puts the text in `cell` and returns a pointer into it, which holds only until the next call with
// the same cell. DisplayInfo uses one cell for every list because it copies the text out before it
// returns.
const wchar_t* Stored(std::wstring& cell, std::wstring text) {
    cell = std::move(text);
    return cell.c_str();
}

}  // namespace

// Positions and sizes below are in unscaled units; Child and List scale them. The profiles and
// settings are loaded before the engine box is filled, since its items and its first selection
// come from them.
IndexTab::IndexTab(HWND form, HWND sheet, HINSTANCE instance, HFONT font, Scale scale,
                   std::function<std::string()> serverRoot, std::function<void()> indexReplaced,
                   std::string errorTitle)
    : form_(form),
      sheet_(sheet),
      instance_(instance),
      font_(font),
      scale_(std::move(scale)),
      serverRoot_(std::move(serverRoot)),
      indexReplaced_(std::move(indexReplaced)),
      errorTitle_(std::move(errorTitle)) {
    std::vector<Said> problems;
    profiles_ = index::Profiles::WithUserFile(problems);
    std::string settingsError;
    settings_ = present::LoadSettings(present::SettingsFile(), &settingsError);

    searchEdit_ = Child(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kIdSearch, 4, 4, 150, 21);
    // With TRUE the hint stays in the empty field even when it has the focus, and goes at the
    // first character typed.
    SendMessageW(searchEdit_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"变量名，如 P11"));
    // For a drop-down list the height of 200 covers the opened list as well, not just the closed
    // box.
    engineBox_ = Child(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, kIdEngine, 158, 4, 90, 200);
    // The first item finds the engine from the server's files; the profiles follow.
    SendMessageW(engineBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(present::kAutoEngineLabel).c_str()));
    // The box has no sort style, so profile i stays at item i + 1, after the automatic choice at
    // item 0. SelectEngine, Engine and EngineChosen all count on this offset.
    for (const index::Profile& p : profiles_.All())
        SendMessageW(engineBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(present::EngineLabel(p)).c_str()));
    // `serverRoot_` is called here, while the tab is still being constructed, so the callback must
    // already work and must not need the finished IndexTab.
    SelectEngine(present::EngineFor(settings_, serverRoot_()));
    SendMessageW(engineBox_, CB_SETDROPPEDWIDTH, 280, 0);  // the engines with their meaning
    refreshButton_ = Child(L"BUTTON", L"刷新", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdRefresh, 252, 4, 50, 21);
    summaryLabel_ = Child(L"STATIC", L"尚未建立索引：点“开始检测”或“刷新”。",
                          SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS, 0,
                          kIdSummary, 306, 4, 340, 21);
    // The engines file's lines that do not count, until the first index.
    std::string problemText;
    for (const Said& p : problems) problemText += (problemText.empty() ? "" : "；") + present::SaidTextOfNative(p);
    if (!problemText.empty()) SetWindowTextW(summaryLabel_, Widen(problemText).c_str());
    // The bar (306 to 576) and the cancel button (580 to 640) lie over the status label (306 to
    // 646), so the two sets are alternatives in the same space.
    progressBar_ = Child(PROGRESS_CLASSW, L"", 0, 0, kIdProgress, 306, 6, 270, 17);
    cancelButton_ = Child(L"BUTTON", L"取消", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdCancel, 580, 4, 60, 21);

    // SS_NOTIFY makes the label report clicks, which the kIdAnswer case in OnCommand needs.
    // Without it a static control also lets the mouse through to its parent, and the tooltip would
    // not see it.
    answerLabel_ = Child(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX | SS_NOTIFY, 0, kIdAnswer,
                         4, 28, 386, 20);
    // An answer too long for its line is whole in its tooltip.
    answerTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form_, nullptr, instance_, nullptr);
    if (answerTip_) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // TTF_IDISHWND says that `uId` is a window and not a number, so the tip covers the whole
        // label. TTF_SUBCLASS lets the tooltip watch the label's mouse messages itself, with no
        // relaying from the message loop.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = sheet_;
        tool.uId = reinterpret_cast<UINT_PTR>(answerLabel_);
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(answerTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        // Setting a maximum width also lets the tip break into several lines; without one a long
        // answer would be a single line.
        SendMessageW(answerTip_, TTM_SETMAXTIPWIDTH, 0, scale_(600));
    }
    ownWindowButton_ = Child(L"BUTTON", Widen(captions::kOwnWindow).c_str(), WS_TABSTOP | BS_PUSHBUTTON, 0,
                             kIdOwnWindow, 394, 27, 80, 21);
    editorButton_ = Child(L"BUTTON", L"编辑器…", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdEditor, 478, 27, 78, 21);
    roleBox_ = Child(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, kIdRole, 560, 27, 85, 200);
    for (const std::string& word : present::RoleFilterWords())
        SendMessageW(roleBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(word).c_str()));
    SendMessageW(roleBox_, CB_SETCURSEL, 0, 0);

    // The shared captions, the widths of this tab's lists.
    auto columns = [](const auto& captions, std::initializer_list<int> widths) {
        std::vector<std::pair<std::wstring, int>> out;
        // One width is taken for each caption with no check on the count, so every call below must
        // give at least as many widths as its caption table has entries. A new shared column needs
        // a new width here.
        auto width = widths.begin();
        for (std::string_view caption : captions) out.emplace_back(Widen(caption), *width++);
        return out;
    };
    familyList_ = List(kIdFamilies, 4, 50, 125, 140, columns(captions::kFamilyColumns, {72, 40}));
    nameList_ = List(kIdNames, 133, 50, 170, 140, columns(captions::kNameColumns, {76, 30, 30, 30, 120}));
    placeList_ = List(kIdPlaces, 307, 50, 338, 140, columns(captions::kPlaceColumns, {110, 40, 90, 40, 400}));
    freeEdit_ = Child(L"EDIT", L"", WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kIdFree, 4, 194,
                      476, 21);
    copyButton_ = Child(L"BUTTON", L"复制", WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, 0, kIdCopy, 484, 194, 77, 21);
    reserveButton_ = Child(L"BUTTON", Widen(captions::kReserve).c_str(), WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, 0,
                           kIdReserve, 565, 194, 80, 21);
    warningLabel_ = Child(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, kIdWarning, 4, 218, 641, 16);
    findingList_ = List(kIdFindings, 4, 236, 641, 74, columns(captions::kFindingColumns, {70, 150, 40, 360}));
    SetCount(findingList_, 0);
    // Only the view's own window has room for the findings' filters; the tab keeps its layout.
    kindBox_ = Child(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, kIdKind, 4, 236, 140, 200);
    findingFilter_ = Child(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kIdFindingFilter, 148, 236, 200, 21);
    SendMessageW(findingFilter_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(Widen(captions::kFindingFilter).c_str()));
    findingCounts_ = Child(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX | SS_ENDELLIPSIS, 0,
                           kIdFindingCounts, 352, 236, 200, 21);
    // Starts disabled. OnNotify enables it when the selected finding is about a variable, and
    // disables it again for other findings or none.
    referencesButton_ = Child(L"BUTTON", Widen(captions::kShowReferences).c_str(), WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED,
                              0, kIdReferences, 556, 236, 80, 21);
    exportButton_ = Child(L"BUTTON", Widen(captions::kExport).c_str(), WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, 0,
                          kIdExport, 0, 0, 80, 21);
    searchCaption_ = Child(L"STATIC", Widen(captions::kSearch).c_str(), SS_LEFT | SS_CENTERIMAGE, 0, kIdSearchCaption,
                           0, 0, 50, 21);
    engineCaption_ = Child(L"STATIC", Widen(captions::kEngine).c_str(), SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0,
                           kIdEngineCaption, 0, 0, 30, 21);
    // These belong to the view's own window only, so they are hidden here and left out of
    // `tabPlaces_` below. Some overlap the findings list or sit at 0,0, which does not matter
    // while they are hidden.
    for (HWND control : {kindBox_, findingFilter_, findingCounts_, referencesButton_, searchCaption_, engineCaption_,
                         exportButton_})
        ShowWindow(control, SW_HIDE);
    // What the tab shows while the view is in its own window.
    elsewhereLabel_ = Child(L"STATIC", L"变量索引已在单独的窗口中打开。", SS_CENTER | SS_NOPREFIX, 0, kIdElsewhere,
                            4, 130, 641, 20);
    backButton_ = Child(L"BUTTON", L"放回此处", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdBackHere, 285, 156, 80, 23);
    ShowWindow(elsewhereLabel_, SW_HIDE);
    ShowWindow(backButton_, SW_HIDE);
    // Notes where each of the tab's controls stands, after scaling. GetWindowRect answers in
    // screen coordinates, so both corners are mapped to the sheet, the parent to which child
    // positions are relative.
    for (HWND control : {searchEdit_, engineBox_, refreshButton_, summaryLabel_, progressBar_, cancelButton_,
                         answerLabel_, ownWindowButton_, editorButton_, roleBox_, familyList_, nameList_, placeList_,
                         freeEdit_, copyButton_, reserveButton_, warningLabel_, findingList_}) {
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, sheet_, reinterpret_cast<POINT*>(&r), 2);
        tabPlaces_.emplace_back(control, r);
    }
    {
        HDC screen = GetDC(nullptr);
        dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    const present::WindowPlace& place = settings_.indexWindow;
    // Saved widths count only when both are there; otherwise the defaults of 150 and 250 stay.
    // Each is at least 60, so a saved 20 becomes 60 and neither list can open too narrow to use.
    if (place.known && place.splitters.size() >= 2) {
        splitters_[0] = std::max(60, place.splitters[0]);
        splitters_[1] = std::max(60, place.splitters[1]);
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance_;
    windowClass.hIcon = reinterpret_cast<HICON>(GetClassLongPtrW(form_, GCLP_HICON));
    windowClass.hIconSm = reinterpret_cast<HICON>(GetClassLongPtrW(form_, GCLP_HICONSM));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Win32 takes a system colour as a class brush only with 1 added, so that colour number 0 is
    // not mistaken for no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kIndexWindowClass;
    RegisterClassExW(&windowClass);
    ShowRunning(false);
}

// All runs are told to stop before the first is waited for, so they wind down side by side and not
// one after another. Every thread must be joined before its owner goes: destroying a std::thread
// that is still joinable ends the program.
IndexTab::~IndexTab() {
    for (auto& run : runs_) run->cancel = true;
    for (auto& run : runs_)
        if (run->thread.joinable()) run->thread.join();
    // A note on its way to the file gets there.
    for (auto& job : notesJobs_)
        if (job->thread.joinable()) job->thread.join();
}

// Makes a visible child of the sheet from unscaled measures. As the sheet is the parent, it gets
// the control's WM_COMMAND and WM_NOTIFY, which have to reach OnCommand and OnNotify. For a child
// window the menu parameter carries the control's id.
HWND IndexTab::Child(const wchar_t* windowClass, const wchar_t* text, DWORD style, DWORD exStyle, int id, int x,
                     int y, int width, int height) {
    HWND control = CreateWindowExW(exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style, scale_(x), scale_(y),
                                   scale_(width), scale_(height), sheet_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

// Makes a virtual list (LVS_OWNERDATA): it keeps no rows of its own, only a count set by SetCount,
// and asks for each visible cell through LVN_GETDISPINFOW, which DisplayInfo answers from the
// vectors. Changed vectors therefore need a new count and a repaint.
HWND IndexTab::List(int id, int x, int y, int width, int height,
                    const std::vector<std::pair<std::wstring, int>>& columns) {
    HWND list = Child(WC_LISTVIEWW, L"",
                      WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE,
                      id, x, y, width, height);
    // A name cut short shows whole in a tip.
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
    int column = 0;
    for (const auto& [caption, columnWidth] : columns) {
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH;
        // The cast is needed because LVCOLUMNW serves for reading too. On insertion the list
        // copies the caption, so the strings need not outlive the call.
        c.pszText = const_cast<wchar_t*>(caption.c_str());
        c.cx = scale_(columnWidth);
        SendMessageW(list, LVM_INSERTCOLUMNW, column++, reinterpret_cast<LPARAM>(&c));
    }
    return list;
}

// The order differs from that of creation: the export button is made late but comes right after
// the editor button. Hidden controls are in the list too.
std::vector<HWND> IndexTab::TabOrder() const {
    return {searchEdit_,  engineBox_,   refreshButton_, cancelButton_, ownWindowButton_, editorButton_,
            exportButton_, roleBox_,    familyList_,    nameList_,     placeList_,       freeEdit_,
            copyButton_,  reserveButton_, kindBox_,     findingFilter_, referencesButton_, findingList_, backButton_};
}

// Matches the name without regard to ASCII case. The second profile, i = 1, becomes item 2.
// CB_SETCURSEL sends no CBN_SELCHANGE, so selecting here neither saves the settings nor starts a
// run.
void IndexTab::SelectEngine(const std::string& choice) {
    int item = 0;  // auto, also for a profile no longer there
    const auto& all = profiles_.All();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (EqualsIgnoringAsciiCase(all[i].name, choice)) item = static_cast<int>(i + 1);
    SendMessageW(engineBox_, CB_SETCURSEL, item, 0);
}

// The index shown comes first: the profile it carries, or else the one its engine name finds. Only
// after that does the box count, where item 0 gives -1 here and so falls to the default. The
// reference may lead to the index's own profile, so do not keep it while `index_` changes.
const index::Profile& IndexTab::Engine() const {
    if (index_ && index_->profile) return *index_->profile;
    if (index_)
        if (const auto* p = profiles_.Find(index_->engine)) return *p;
    const auto item = SendMessageW(engineBox_, CB_GETCURSEL, 0, 0) - 1;
    if (item >= 0 && item < static_cast<LRESULT>(profiles_.All().size()))
        return profiles_.All()[static_cast<std::size_t>(item)];
    return profiles_.Default();
}

// The selection is cleared first because a virtual list remembers it by row number only; otherwise
// the old row number would stay selected over new, unrelated data. Item -1 stands for all rows.
void IndexTab::SetCount(HWND list, std::size_t count) {
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(list, static_cast<int>(count), 0);
    InvalidateRect(list, nullptr, TRUE);
}

// Gives -1 when no row is selected, so a caller must check before using it as a vector index.
int IndexTab::Selected(HWND list) { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }

// A negative row only clears the selection. Selecting a row makes the list send LVN_ITEMCHANGED as
// a click does, so the lists that depend on it are filled through OnNotify.
void IndexTab::Select(HWND list, int row) {
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row < 0) return;
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, row, FALSE);
}

void IndexTab::EngineChosen() {
    const auto item = SendMessageW(engineBox_, CB_GETCURSEL, 0, 0);
    // Item n stands for profile n - 1, so an item equal to the number of profiles is still valid:
    // with three profiles, 0 to 3 pass. CB_ERR is negative and stops here.
    if (item < 0 || item > static_cast<LRESULT>(profiles_.All().size())) return;
    // Kept for this server folder; the others keep theirs.
    present::SetEngineFor(settings_, serverRoot_(),
                          item == 0 ? std::string(present::kAutoEngineChoice) : profiles_.All()[static_cast<std::size_t>(item - 1)].name);
    std::string error;
    // A failed save is only reported; the choice still holds in `settings_` for this session.
    if (!present::SaveSettings(present::SettingsFile(), settings_, &error)) ShowError("设置无法保存：" + error);
    // Only an index already shown or a run under way is out of date after the change. Before the
    // first index, choosing an engine starts nothing.
    if (index_ || current_) Refresh();
}

// A known id gives true even when its notification code is not acted on, such as a focus change in
// an edit field. False means that the id is not one of this tab's.
bool IndexTab::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
        case kIdRefresh: if (code == BN_CLICKED) Refresh(); return true;
        case kIdCancel: if (code == BN_CLICKED) Cancel(); return true;
        case kIdCopy: if (code == BN_CLICKED) CopyRanges(); return true;
        case kIdEditor: if (code == BN_CLICKED) EditEditorCommand(); return true;
        case kIdEngine: if (code == CBN_SELCHANGE) EngineChosen(); return true;
        case kIdRole: if (code == CBN_SELCHANGE) ShowPlaces(); return true;
        case kIdOwnWindow:
        case kIdBackHere: if (code == BN_CLICKED) ToggleWindow(); return true;
        // In the tab, an answer too long for its line is read in the index window.
        case kIdAnswer: if (code == STN_CLICKED && !window_ && AnswerCut()) ToggleWindow(); return true;
        case kIdKind: if (code == CBN_SELCHANGE) FilterFindings(); return true;
        case kIdFindingFilter: if (code == EN_CHANGE) FilterFindings(); return true;
        case kIdReferences: if (code == BN_CLICKED) ShowFindingReferences(); return true;
        case kIdReserve: if (code == BN_CLICKED) Reserve(); return true;
        case kIdExport: if (code == BN_CLICKED) ChooseExport(); return true;
        case kIdExportNames: Export(false); return true;
        case kIdExportFindings: Export(true); return true;
        default: return false;
    }
}

// Each row is checked against its vector, since the list may ask for a row its data no longer has;
// such a cell is left blank.
bool IndexTab::DisplayInfo(NMLVDISPINFOW* info) {
    LVITEMW& item = info->item;
    if (!(item.mask & LVIF_TEXT) || item.iItem < 0) return true;
    const auto row = static_cast<std::size_t>(item.iItem);
    const wchar_t* text = L"";
    HWND list = info->hdr.hwndFrom;
    if (list == familyList_ && row < families_.size()) {
        const auto& f = families_[row];
        text = Stored(cell_, item.iSubItem == 0 ? Shown(f.label) : std::to_wstring(f.used));
    } else if (list == nameList_ && row < names_.size()) {
        const auto& n = names_[row];
        // A row that is not a variable has blank read and write cells, not zeros, which would read
        // as a count.
        text = Stored(cell_, item.iSubItem == 0   ? Shown(n.name)
                             : item.iSubItem == 1 ? (n.variable ? std::to_wstring(n.reads) : std::wstring())
                             : item.iSubItem == 2 ? (n.variable ? std::to_wstring(n.writes) : std::wstring())
                             : item.iSubItem == 3 ? Shown(present::PlacesCellText(n))
                                                  : [&] {
                                                        // The note is looked up at each paint and not kept
                                                        // in the row, so new notes need only a repaint of
                                                        // the list, not new rows.
                                                        const index::Notes::Entry* note = notes_->notes.Find(n.name);
                                                        return note ? Shown(note->text) : std::wstring();
                                                    }());
    } else if (list == placeList_ && index_ && row < places_.size()) {
        const auto& p = places_[row];
        switch (item.iSubItem) {
            case 0: text = Stored(cell_, Shown(present::ShownPath(index_->files[p.file].relative))); break;
            case 1: text = Stored(cell_, std::to_wstring(p.line)); break;
            case 2: text = Stored(cell_, Shown(present::PlaceLabel(*index_, p))); break;
            case 3: text = Stored(cell_, Widen(present::PlaceRoleWord(p))); break;
            default: text = Stored(cell_, Shown(present::PlaceText(*index_, p))); break;
        }
    } else if (list == findingList_ && index_ && row < findingRows_.size()) {
        // `findingRows_` holds positions in the index's findings. With {7, 2}, row 0 shows
        // findings[7] and row 1 shows findings[2], so filtering and sorting leave the index itself
        // untouched.
        const auto& f = index_->findings[findingRows_[row]];
        switch (item.iSubItem) {
            case 0: text = Stored(cell_, Widen(present::FindingWord(f.kind))); break;
            case 1: text = Stored(cell_, Shown(present::ShownPath(index_->PathOf(f)))); break;
            case 2: text = Stored(cell_, f.line ? std::to_wstring(f.line) : std::wstring()); break;
            default: text = Stored(cell_, Shown(present::FindingText(f, index_->engine))); break;
        }
    }
    // Copies into the list's own buffer, which frees `cell_` for the next request. A text longer
    // than the buffer is cut and still ends in a null.
    lstrcpynW(item.pszText, text, item.cchTextMax);
    return true;
}

// Returns whether the message was dealt with; only then does `*result` hold the answer for the
// list. Messages from other controls leave `*result` as it was.
bool IndexTab::OnNotify(NMHDR* header, LRESULT* result) {
    HWND list = header->hwndFrom;
    if (list != familyList_ && list != nameList_ && list != placeList_ && list != findingList_) return false;
    *result = 0;
    switch (header->code) {
        case LVN_GETDISPINFOW:
            return DisplayInfo(reinterpret_cast<NMLVDISPINFOW*>(header));
        case NM_CUSTOMDRAW:
            // File columns are drawn here, shortened so that the file name stays in view.
            if (list != placeList_ && list != findingList_) return false;
            *result = CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
            return true;
        case LVN_ODFINDITEMW:
        case LVN_ODFINDITEMA:
            *result = -1;  // no type-ahead search in these lists
            return true;
        case NM_DBLCLK: {
            // A double-click on a 备注 cell edits the note.
            if (list != nameList_) return false;
            LVHITTESTINFO hit{};
            hit.pt = reinterpret_cast<NMITEMACTIVATE*>(header)->ptAction;
            // The hit test gives -1 for a click below the last row, so no editing starts there.
            if (ListView_SubItemHitTest(nameList_, &hit) >= 0 && hit.iSubItem == kNoteColumn) EditNote(hit.iItem);
            return true;
        }
        case LVN_KEYDOWN:
            if (list == nameList_ && reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_F2) EditNote(Selected(nameList_));
            return list == nameList_;
        case LVN_BEGINSCROLL:
            // The edit field lies over a cell and would not move with the rows, so scrolling ends
            // the editing first and keeps the text typed.
            if (list == nameList_) EndNoteEdit(true);
            return list == nameList_;
        case LVN_ITEMCHANGED: {
            const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
            // The exclusive-or leaves only the bits that changed. LVIS_FOCUSED is 1 and
            // LVIS_SELECTED 2: going from 2 to 3 moves just the focus and is ignored, while 0 to 3
            // selects the row and goes on.
            if (!(change->uChanged & LVIF_STATE) || !((change->uNewState ^ change->uOldState) & LVIS_SELECTED))
                return true;
            // When one row loses the selection, the message for the newly selected row does the
            // work, so the lists are filled once. Item -1 means that all rows were cleared at
            // once; that goes on, so what depends on the selection is updated for none.
            if (!(change->uNewState & LVIS_SELECTED) && change->iItem >= 0) return true;  // the new one follows
            if (list == familyList_) ShowFamily();
            else if (list == nameList_) ShowPlaces();
            else if (list == findingList_) {
                const index::Finding* f = FindingAt(Selected(findingList_));
                EnableWindow(referencesButton_, f && !present::FindingVariable(*f).empty());
            }
            return true;
        }
        case LVN_ITEMACTIVATE: {
            const int row = reinterpret_cast<NMITEMACTIVATE*>(header)->iItem;
            if (!index_ || row < 0) return true;
            if (list == placeList_ && row < static_cast<int>(places_.size())) {
                const auto& p = places_[static_cast<std::size_t>(row)];
                Open(p.file, p.line, p.column);
            } else if (const index::Finding* f = list == findingList_ ? FindingAt(row) : nullptr) {
                if (f->file) Open(*f->file, std::max<std::uint32_t>(f->line, 1), 1);
            }
            return true;
        }
        case NM_RCLICK: {
            // 取消预留 on a reserved number's: its note goes, and the number is free again.
            if (list == nameList_) {
                const int row = Selected(nameList_);
                if (!index_ || row < 0 || row >= static_cast<int>(names_.size()) || !names_[static_cast<std::size_t>(row)].reserved ||
                    NotesBusy())
                    return true;
                // Copied, since TrackPopupMenu runs a message loop of its own in which a finished
                // run or notes job can replace `names_`. For the same reason the index and the
                // notes job are checked again after the menu closes.
                const std::string name = names_[static_cast<std::size_t>(row)].name;
                HMENU menu = CreatePopupMenu();
                AppendMenuW(menu, MF_STRING, kIdUnreserve, Widen(captions::kUnreserve).c_str());
                POINT at;
                GetCursorPos(&at);
                // With TPM_RETURNCMD the chosen id is the return value, 0 when the menu is
                // dismissed, and no WM_COMMAND is sent, so OnCommand does not see this choice.
                const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, list, nullptr);
                DestroyMenu(menu);
                if (chosen == kIdUnreserve && index_ && !NotesBusy()) Unreserve(name);
                return true;
            }
            // On a finding's context menu: 打开脚本 at its line, as a double-click does, and
            // 查看引用 for a finding about a variable.
            if (list != findingList_) return false;
            const index::Finding* f = FindingAt(Selected(findingList_));
            if (!f || (!f->file && present::FindingVariable(*f).empty())) return true;
            // Taken now: the menu's loop may let a re-index replace the findings.
            const std::optional<std::uint32_t> file = f->file;
            const std::uint32_t line = std::max<std::uint32_t>(f->line, 1);
            // A file number means something only in the index it came from. Holding this pointer
            // keeps the old index alive, so its address cannot be reused and the comparison after
            // the menu surely tells whether it was replaced.
            const IndexPtr shown = index_;
            HMENU menu = CreatePopupMenu();
            if (file) AppendMenuW(menu, MF_STRING, kIdOpenScript, Widen(captions::kOpenScript).c_str());
            if (!present::FindingVariable(*f).empty())
                AppendMenuW(menu, MF_STRING, kIdReferences, Widen(captions::kShowReferences).c_str());
            POINT at;
            GetCursorPos(&at);
            const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, list, nullptr);
            DestroyMenu(menu);
            if (chosen == kIdReferences) ShowFindingReferences();
            if (chosen == kIdOpenScript && file && index_ == shown) Open(*file, line, 1);
            return true;
        }
        case LVN_COLUMNCLICK: {
            // Sorted by the column clicked; a second click turns the order round.
            if (list != findingList_) return true;
            // The column number is used as the enum value, so FindingColumn must list its values
            // in the order of the list's columns.
            const auto column = static_cast<present::FindingColumn>(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
            // The first click on a column sorts ascending. A second on the same column finds all
            // three conditions true and gives descending, a third ascending again; another column
            // starts ascending.
            findingsAscending_ = !(findingsSorted_ && findingColumn_ == column && findingsAscending_);
            findingColumn_ = column;
            findingsSorted_ = true;
            FilterFindings();
            return true;
        }
        default:
            return false;
    }
}

// The list draws in stages, and each answer asks for the next: first for every row, then for every
// cell. Only the file column, 0 in places and 1 in findings, is drawn here; CDRF_DODEFAULT leaves
// the rest to the list.
LRESULT IndexTab::CustomDraw(NMLVCUSTOMDRAW* draw) {
    HWND list = draw->nmcd.hdr.hwndFrom;
    const int fileColumn = list == placeList_ ? 0 : 1;
    switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: break;
        default: return CDRF_DODEFAULT;
    }
    if (draw->iSubItem != fileColumn || !index_) return CDRF_DODEFAULT;
    const auto row = static_cast<std::size_t>(draw->nmcd.dwItemSpec);
    std::string path;
    if (list == placeList_ && row < places_.size()) path = present::ShownPath(index_->files[places_[row].file].relative);
    else if (const index::Finding* f = list == findingList_ ? FindingAt(static_cast<int>(row)) : nullptr)
        path = present::ShownPath(index_->PathOf(*f));
    else return CDRF_DODEFAULT;

    RECT cell{};
    // LVM_GETSUBITEMRECT reads its input from the rectangle it fills: `top` carries the column and
    // `left` the part wanted.
    cell.top = fileColumn;
    cell.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
    if (fileColumn == 0) {  // the first column's rectangle spans the row
        cell.right = cell.left + ListView_GetColumnWidth(list, 0);
    }
    HDC dc = draw->nmcd.hdc;
    const bool selected = ListView_GetItemState(list, static_cast<int>(row), LVIS_SELECTED) != 0;
    const bool focused = GetFocus() == list;
    // The background is painted here because the default drawing is skipped. A selected row turns
    // grey when the list loses the focus, and its text then goes back to the normal colour so that
    // it stays readable.
    FillRect(dc, &cell, GetSysColorBrush(selected ? (focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected && focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text = cell;
    text.left += scale_(6);
    text.right -= scale_(2);
    // A column narrower than the two margins would give a negative width, so the room stops at 0.
    const int room = std::max(0, static_cast<int>(text.right - text.left));
    // ElidePath tries shortened forms against this test, which measures them in the same device
    // context that draws them. Control characters are replaced beforehand, so the text measured is
    // the text drawn.
    const std::string shown = present::ElidePath(MarkControls(path, kReplacementCharacter), [&](std::string_view s) {
        const std::wstring w = Widen(s);
        SIZE size{};
        GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
        return size.cx <= room;
    });
    const std::wstring wide = Widen(shown);
    // DT_NOPREFIX keeps an ampersand in a file name from being taken as an underline mark.
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    // Tells the list that the cell is done; otherwise it would draw its own, unshortened text over
    // this one.
    return CDRF_SKIPDEFAULT;
}

}  // namespace tolvane::win
