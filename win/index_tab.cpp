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

constexpr wchar_t kIndexWindowClass[] = L"TolvaneIndexWindow";
static_assert(captions::kNameColumns[IndexTab::kNoteColumn] == "备注");

const wchar_t* Stored(std::wstring& cell, std::wstring text) {
    cell = std::move(text);
    return cell.c_str();
}

// Text of scripts and file names, with a control character in it shown as "�".
std::wstring Shown(std::string_view utf8) { return Widen(MarkControls(utf8, kReplacementCharacter)); }

// The program's file as CreateProcess would find it, and as a user typing the name at a prompt
// would: `code` is code.cmd on PATH. Empty when it is not found.
std::wstring FindProgram(const std::wstring& name) {
    const std::size_t dot = name.find_last_of(L'.'), separator = name.find_last_of(L"\\/:");
    const bool hasExtension = dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator);
    const wchar_t* const extensions[] = {L".exe", L".com", L".cmd", L".bat"};
    for (const wchar_t* extension : extensions) {
        wchar_t found[MAX_PATH * 4];
        const DWORD length = SearchPathW(nullptr, name.c_str(), hasExtension ? nullptr : extension,
                                         static_cast<DWORD>(std::size(found)), found, nullptr);
        if (length > 0 && length < std::size(found)) return found;
        if (hasExtension) break;
    }
    return {};
}

std::wstring CmdExe() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"cmd.exe";
    return std::wstring(folder, length) + L"\\cmd.exe";
}

// Tests read what would be started from this file instead of starting it.
// Each line of `lines`, then a blank line.
bool LogLaunch(const std::vector<std::string>& lines) {
    const wchar_t* log = _wgetenv(L"TOLVANE_TEST_LAUNCH_LOG");
    if (!log || !*log) return false;
    if (FILE* out = _wfopen(log, L"ab")) {
        for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
        std::fprintf(out, "\n");
        std::fclose(out);
    }
    return true;
}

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
    SendMessageW(searchEdit_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"变量名，如 P11"));
    engineBox_ = Child(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, kIdEngine, 158, 4, 90, 200);
    // The first item finds the engine from the server's files; the profiles follow.
    SendMessageW(engineBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(present::kAutoEngineLabel).c_str()));
    for (const index::Profile& p : profiles_.All())
        SendMessageW(engineBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(present::EngineLabel(p)).c_str()));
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
    progressBar_ = Child(PROGRESS_CLASSW, L"", 0, 0, kIdProgress, 306, 6, 270, 17);
    cancelButton_ = Child(L"BUTTON", L"取消", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdCancel, 580, 4, 60, 21);

    answerLabel_ = Child(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_NOPREFIX | SS_NOTIFY, 0, kIdAnswer,
                         4, 28, 386, 20);
    // An answer too long for its line is whole in its tooltip.
    answerTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form_, nullptr, instance_, nullptr);
    if (answerTip_) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = sheet_;
        tool.uId = reinterpret_cast<UINT_PTR>(answerLabel_);
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(answerTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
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
    referencesButton_ = Child(L"BUTTON", Widen(captions::kShowReferences).c_str(), WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED,
                              0, kIdReferences, 556, 236, 80, 21);
    exportButton_ = Child(L"BUTTON", Widen(captions::kExport).c_str(), WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, 0,
                          kIdExport, 0, 0, 80, 21);
    searchCaption_ = Child(L"STATIC", Widen(captions::kSearch).c_str(), SS_LEFT | SS_CENTERIMAGE, 0, kIdSearchCaption,
                           0, 0, 50, 21);
    engineCaption_ = Child(L"STATIC", Widen(captions::kEngine).c_str(), SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0,
                           kIdEngineCaption, 0, 0, 30, 21);
    for (HWND control : {kindBox_, findingFilter_, findingCounts_, referencesButton_, searchCaption_, engineCaption_,
                         exportButton_})
        ShowWindow(control, SW_HIDE);
    // What the tab shows while the view is in its own window.
    elsewhereLabel_ = Child(L"STATIC", L"变量索引已在单独的窗口中打开。", SS_CENTER | SS_NOPREFIX, 0, kIdElsewhere,
                            4, 130, 641, 20);
    backButton_ = Child(L"BUTTON", L"放回此处", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdBackHere, 285, 156, 80, 23);
    ShowWindow(elsewhereLabel_, SW_HIDE);
    ShowWindow(backButton_, SW_HIDE);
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
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kIndexWindowClass;
    RegisterClassExW(&windowClass);
    ShowRunning(false);
}

IndexTab::~IndexTab() {
    for (auto& run : runs_) run->cancel = true;
    for (auto& run : runs_)
        if (run->thread.joinable()) run->thread.join();
    // A note on its way to the file gets there.
    for (auto& job : notesJobs_)
        if (job->thread.joinable()) job->thread.join();
}

HWND IndexTab::Child(const wchar_t* windowClass, const wchar_t* text, DWORD style, DWORD exStyle, int id, int x,
                     int y, int width, int height) {
    HWND control = CreateWindowExW(exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style, scale_(x), scale_(y),
                                   scale_(width), scale_(height), sheet_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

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
        c.pszText = const_cast<wchar_t*>(caption.c_str());
        c.cx = scale_(columnWidth);
        SendMessageW(list, LVM_INSERTCOLUMNW, column++, reinterpret_cast<LPARAM>(&c));
    }
    return list;
}

std::vector<HWND> IndexTab::TabOrder() const {
    return {searchEdit_,  engineBox_,   refreshButton_, cancelButton_, ownWindowButton_, editorButton_,
            exportButton_, roleBox_,    familyList_,    nameList_,     placeList_,       freeEdit_,
            copyButton_,  reserveButton_, kindBox_,     findingFilter_, referencesButton_, findingList_, backButton_};
}

void IndexTab::SelectEngine(const std::string& choice) {
    int item = 0;  // auto, also for a profile no longer there
    const auto& all = profiles_.All();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (EqualsIgnoringAsciiCase(all[i].name, choice)) item = static_cast<int>(i + 1);
    SendMessageW(engineBox_, CB_SETCURSEL, item, 0);
}

const index::Profile& IndexTab::Engine() const {
    if (index_ && index_->profile) return *index_->profile;
    if (index_)
        if (const auto* p = profiles_.Find(index_->engine)) return *p;
    const auto item = SendMessageW(engineBox_, CB_GETCURSEL, 0, 0) - 1;
    if (item >= 0 && item < static_cast<LRESULT>(profiles_.All().size()))
        return profiles_.All()[static_cast<std::size_t>(item)];
    return profiles_.Default();
}

void IndexTab::SetCount(HWND list, std::size_t count) {
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemCountEx(list, static_cast<int>(count), 0);
    InvalidateRect(list, nullptr, TRUE);
}

int IndexTab::Selected(HWND list) { return ListView_GetNextItem(list, -1, LVNI_SELECTED); }

void IndexTab::Select(HWND list, int row) {
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row < 0) return;
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, row, FALSE);
}

// ---- the run ----

void IndexTab::Refresh() {
    const std::string root = serverRoot_();
    // A folder that is not a server's has nothing to index; the index of another folder shown
    // until now would answer for the wrong server.
    if (const auto problem = index::CheckServerFolder(root)) {
        Cancel();
        ClearIndex();
        SetWindowTextW(summaryLabel_, (L"无法建立索引：" + Widen(present::NotAServerFolderText(*problem)) + L"。").c_str());
        return;
    }
    Cancel();
    // The folder's own choice, which may differ from the last folder's.
    SelectEngine(present::EngineFor(settings_, root));
    const auto item = SendMessageW(engineBox_, CB_GETCURSEL, 0, 0) - 1;
    reindexAgain_ = false;
    if (item < 0 || item >= static_cast<LRESULT>(profiles_.All().size())) StartRun(root, profiles_.Default(), nullptr, std::nullopt, &profiles_);
    else StartRun(root, profiles_.All()[static_cast<std::size_t>(item)], nullptr);
    SendMessageW(progressBar_, PBM_SETRANGE32, 0, 0);
    SendMessageW(progressBar_, PBM_SETPOS, 0, 0);
    ShowRunning(true);
}

void IndexTab::OnChanged(WPARAM wParam) {
    platform::FolderChanges changes{{}, true};
    if (wParam == kChangesWaiting) {
        std::lock_guard lock(inbox_->mutex);
        changes = std::exchange(inbox_->changes, {});
    }
    present::GatherChanges(told_, changes);
    FollowChanges();
}

void IndexTab::FollowChanges(bool compareAll) {
    if (compareAll) {
        told_.all = true;
        FindServerAgain();  // back from elsewhere: the server folder may lead elsewhere now
    }
    if (!index_) return;
    // A note being typed in the names list would be lost when the list is made again.
    if (noteEdit_) {
        SetTimer(form_, kRetryTimer, 1000, nullptr);
        return;
    }
    if (held_) Reindexed(std::exchange(held_, nullptr), std::exchange(heldNotes_, nullptr), std::exchange(heldLabels_, nullptr));
    if (heldNotes_) ApplyNotes(std::exchange(heldNotes_, nullptr));
    if (current_) {
        reindexAgain_ = true;  // what the run under way read may be older than this change
        return;
    }
    // The profile the index was made with, the engine found then included.
    const index::Profile* profile = index_->profile ? index_->profile.get() : profiles_.Find(index_->engine);
    if (!profile) return;
    StartRun(index_->serverRoot, *profile, index_, present::TakeChanges(told_));
}

void IndexTab::StartRun(const std::string& root, const index::Profile& profile,
                        std::shared_ptr<const index::VarIndex> previous,
                        std::optional<std::vector<std::string>> changes, const index::Profiles* findEngineAmong) {
    auto run = std::make_unique<Run>();
    Run* r = run.get();
    r->reindex = previous != nullptr;
    HWND form = form_;
    std::optional<index::Profiles> among;
    if (findEngineAmong) among = *findEngineAmong;
    r->thread = std::thread([form, r, root, profile, among = std::move(among), previous = std::move(previous),
                             changes = std::move(changes)] {
        const auto start = std::chrono::steady_clock::now();
        // Looking at a few files and executables' headers: part of the run, off the window's thread.
        const index::Profile used = among ? index::ProfileFromAnswer(*among, detect::DetectEngine(root)) : profile;
        index::IndexOptions options;
        options.profile = &used;
        options.previous = previous.get();
        options.changes = changes ? &*changes : nullptr;
        options.reindexable = true;
        options.cancel = &r->cancel;
        options.progress = [form, r](std::size_t done, std::size_t total) {
            if (!r->cancel) PostMessageW(form, kIndexProgressMessage, done, static_cast<LPARAM>(total));
        };
        try {
            r->result = std::make_shared<const index::VarIndex>(index::BuildIndex(root, options));
            // The label map and the server's notes come with the index they go with.
            if (!r->cancel) {
                r->labels = std::make_shared<const present::IndexLabels>(r->result);
                r->notes = std::make_shared<const present::TeamNotes>(present::ReadTeamNotes(r->result->serverRoot));
            }
        } catch (const std::exception& e) {
            r->error = e.what();
        }
        r->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        PostMessageW(form, kIndexEndedMessage, 0, reinterpret_cast<LPARAM>(r));
    });
    runs_.push_back(std::move(run));
    current_ = r;
}

void IndexTab::Cancel() {
    for (auto& run : runs_) run->cancel = true;
    if (!current_) return;
    if (current_->reindex) told_.all = true;  // the paths it took are not followed
    current_ = nullptr;
    ShowRunning(false);
}

void IndexTab::ShowRunning(bool running) {
    ShowWindow(progressBar_, running ? SW_SHOW : SW_HIDE);
    ShowWindow(cancelButton_, running ? SW_SHOW : SW_HIDE);
    ShowWindow(summaryLabel_, running ? SW_HIDE : SW_SHOW);
}

void IndexTab::OnProgress(WPARAM done, LPARAM total) {
    if (!current_ || current_->reindex) return;
    SendMessageW(progressBar_, PBM_SETRANGE32, 0, total);
    SendMessageW(progressBar_, PBM_SETPOS, done, 0);
}

void IndexTab::OnEnded(LPARAM ended) {
    auto at = std::find_if(runs_.begin(), runs_.end(),
                           [&](const auto& run) { return reinterpret_cast<LPARAM>(run.get()) == ended; });
    if (at == runs_.end()) return;
    std::unique_ptr<Run> run = std::move(*at);
    runs_.erase(at);
    run->thread.join();
    if (run.get() != current_) return;
    current_ = nullptr;
    ShowRunning(false);
    if (run->cancel) {
        if (run->reindex) told_.all = true;  // the paths it took are not followed
        if (std::exchange(reindexAgain_, false)) FollowChanges();
        return;
    }
    if (run->reindex) {
        if (run->result) Reindexed(std::move(run->result), std::move(run->notes), std::move(run->labels));
        else told_.all = true;
        // A file held by an editor in the middle of a save is tried again a little later.
        if (index_ && present::HasUnreadableFile(*index_) && retries_ < 3) {
            ++retries_;
            SetTimer(form_, kRetryTimer, 1000, nullptr);
        } else {
            retries_ = 0;
        }
    } else if (run->result) {
        held_.reset();
        heldNotes_.reset();
        heldLabels_.reset();
        SetIndex(std::move(run->result), run->seconds, std::move(run->notes), std::move(run->labels));
    } else {
        ShowError("索引失败：" + run->error);
    }
    if (std::exchange(reindexAgain_, false)) FollowChanges();
}

// A re-index's result: shown in place of the index, the lists staying where they were;
// nothing changes on the screen when no script did.
void IndexTab::Reindexed(IndexPtr fresh, NotesPtr notes, LabelsPtr labels) {
    if (!index_) return;
    if (noteEdit_) {  // shown once the note is typed
        held_ = std::move(fresh);
        heldLabels_ = std::move(labels);
        if (notes) heldNotes_ = std::move(notes);
        SetTimer(form_, kRetryTimer, 1000, nullptr);
        return;
    }
    if (present::SameAsBefore(*index_, *fresh)) {
        ApplyNotes(std::move(notes));  // the notes may have changed
        return;
    }
    const std::size_t changed = present::ChangedScripts(*index_, *fresh);
    HWND lists[] = {familyList_, nameList_, placeList_, findingList_};
    int tops[4];
    for (int i = 0; i < 4; ++i) tops[i] = ListView_GetTopIndex(lists[i]);
    const int place = Selected(placeList_);
    SetIndex(std::move(fresh), 0, std::move(notes), std::move(labels));
    for (int i = 0; i < 4; ++i) {
        RECT row;
        const int now = ListView_GetTopIndex(lists[i]);
        if (tops[i] != now && ListView_GetItemRect(lists[i], 0, &row, LVIR_BOUNDS))
            ListView_Scroll(lists[i], 0, (tops[i] - now) * (row.bottom - row.top));
    }
    if (place >= 0 && place < static_cast<int>(places_.size())) Select(placeList_, place);
    SYSTEMTIME now;
    GetLocalTime(&now);
    SetWindowTextW(summaryLabel_, Widen(present::ReindexSummaryText(*index_, changed, now.wHour, now.wMinute, now.wSecond)).c_str());
}

// Changes below the server's script folders and to the notes beside them re-index at once.
// The watch is on the folder the server's path leads to when it begins; a server folder that is
// a link, pointed elsewhere later, is watched anew where it leads (FindServerAgain).
void IndexTab::WatchServer() {
    if (!index_) return;
    const std::string real = platform::FileSystem().RealPath(index_->serverRoot).value_or(std::string());
    if (watcher_ && watched_ == index_->serverRoot && watchedReal_ == real) return;
    watcher_.reset();
    watched_ = index_->serverRoot;
    watchedReal_ = real;
    told_.all = true;  // what changed before the watch began is not named
    HWND form = form_;
    watcher_ = std::make_unique<platform::FolderWatcher>(
        std::vector<platform::FolderWatcher::Folder>{{watched_, false}, {watched_ + "Mir200\\Envir", true}},
        [form, inbox = inbox_](platform::FolderChanges changes) {
            {
                std::lock_guard lock(inbox->mutex);
                present::GatherChanges(inbox->changes, changes);
            }
            PostMessageW(form, kIndexChangedMessage, kChangesWaiting, 0);
        });
}

// ---- what the index shows ----

bool IndexTab::FindServerAgain() {
    if (!index_ || !watcher_) return false;
    const std::string before = watchedReal_;
    WatchServer();  // compares every file next, when it watches anew
    return watchedReal_ != before;
}

void IndexTab::ClearIndex() {
    index_.reset();
    labels_.reset();
    held_.reset();
    heldNotes_.reset();
    heldLabels_.reset();
    notes_ = std::make_shared<const present::TeamNotes>();
    watcher_.reset();
    watched_.clear();
    watchedReal_.clear();
    families_.clear();
    names_.clear();
    places_.clear();
    SetCount(familyList_, 0);
    SetCount(nameList_, 0);
    SetCount(placeList_, 0);
    ShowFindings();
    SetWindowTextW(freeEdit_, L"");
    EnableWindow(copyButton_, FALSE);
    EnableWindow(reserveButton_, FALSE);
    EnableWindow(exportButton_, FALSE);
    ShowWarning({});
    if (!answered_.empty()) Search();
}

void IndexTab::SetIndex(IndexPtr fresh, double seconds, NotesPtr notes, LabelsPtr labels) {
    // Keep the family and name in view when the new index still has them.
    std::string family, name;
    if (const int f = Selected(familyList_); f >= 0 && f < static_cast<int>(families_.size()))
        family = families_[static_cast<std::size_t>(f)].family;
    if (const int n = Selected(nameList_); n >= 0 && n < static_cast<int>(names_.size()))
        name = names_[static_cast<std::size_t>(n)].name;

    index_ = std::move(fresh);
    labels_ = labels && labels->index == index_ ? std::move(labels) : nullptr;
    // The team's notes of the server indexed, read with it, unless those shown are newer.
    if (!TakeNotes(std::move(notes)) && notes_->serverRoot != index_->serverRoot) {
        present::TeamNotes unknown;  // none were read: nothing may look free on their account
        unknown.serverRoot = index_->serverRoot;
        unknown.error = Said::Plain("备注文件还没有读取");
        notes_ = std::make_shared<const present::TeamNotes>(std::move(unknown));
    }
    InvalidateRect(nameList_, nullptr, TRUE);
    names_.clear();
    places_.clear();
    SetCount(nameList_, 0);
    SetCount(placeList_, 0);
    families_ = present::Families(*index_, Engine());
    SetCount(familyList_, families_.size());
    ShowFindings();
    EnableWindow(exportButton_, TRUE);
    WatchServer();
    SetWindowTextW(summaryLabel_, Widen(present::IndexSummaryText(*index_, seconds)).c_str());

    int row = 0;
    for (std::size_t i = 0; i < families_.size(); ++i)
        if (families_[i].family == family) row = static_cast<int>(i);
    Select(familyList_, families_.empty() ? -1 : row);
    ShowFamily();
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (!name.empty() && names_[i].name == name) Select(nameList_, static_cast<int>(i));
    ShowPlaces();
    // The name asked last is answered again by the new index.
    if (!answered_.empty()) Search();
    if (indexReplaced_) indexReplaced_();
}

void IndexTab::Search() {
    const int length = GetWindowTextLengthW(searchEdit_);
    std::wstring typed(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(searchEdit_, typed.data(), length + 1);
    typed.resize(static_cast<std::size_t>(length));
    const std::string typedUtf8 = Utf8(typed);
    // The family chosen in the list, or the one chosen before a search by part of a name
    // emptied the list's choice: a bare number is of that family still.
    const int chosen = Selected(familyList_);
    if (chosen >= 0 && chosen < static_cast<int>(families_.size())) lastFamily_ = families_[static_cast<std::size_t>(chosen)].family;
    const std::string family = lastFamily_;
    const present::SearchAnswer a = present::Search(index_.get(), profiles_, Engine(), typedUtf8, family, notes_.get(),
                                                    labels_ ? &labels_->map : nullptr);
    answered_ = a.kind == present::SearchAnswer::Kind::Empty ? std::string() : typedUtf8;
    answerKind_ = a.kind;
    answerCertain_ = a.certain && !a.reserved;
    SetWindowTextW(answerLabel_, Shown(a.text).c_str());
    InvalidateRect(answerLabel_, nullptr, TRUE);
    UpdateAnswerTip();
    if (a.kind == present::SearchAnswer::Kind::Matches && index_) {
        // The names that hold what was typed, to choose from.
        Select(familyList_, -1);
        names_ = present::NamesContaining(*index_, typedUtf8);
        SetCount(nameList_, names_.size());
        FitNameColumns();
        Select(nameList_, names_.size() == 1 ? 0 : -1);
        ShowPlaces();
        return;
    }
    if ((a.kind == present::SearchAnswer::Kind::Label || a.kind == present::SearchAnswer::Kind::NoLabel) && index_) {
        ShowLabelPlaces(a.places);
        return;
    }
    if (!index_ || a.family.empty()) return;

    int row = -1;
    for (std::size_t i = 0; i < families_.size(); ++i)
        if (families_[i].family == a.family) row = static_cast<int>(i);
    if (row < 0) return;
    if (Selected(familyList_) != row) {
        Select(familyList_, row);
        ShowFamily();
    }
    // A reserved number unused by the scripts has its row too.
    const std::string& shownName = a.name.empty() ? a.noted : a.name;
    int nameRow = -1;
    for (std::size_t i = 0; i < names_.size() && !shownName.empty(); ++i)
        if (names_[i].name == shownName) nameRow = static_cast<int>(i);
    Select(nameList_, nameRow);
    ShowPlaces();
}

HBRUSH IndexTab::ControlColour(HWND control, HDC dc) {
    if (control == searchEdit_) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return GetSysColorBrush(COLOR_WINDOW);
    }
    if (control != answerLabel_ && control != warningLabel_) return nullptr;
    using Kind = present::SearchAnswer::Kind;
    const bool bad = answerKind_ == Kind::OutOfRange || answerKind_ == Kind::NotInEngine || answerKind_ == Kind::NotAName ||
                     answerKind_ == Kind::NoLabel;
    COLORREF colour = GetSysColor(COLOR_WINDOWTEXT);
    if (control == warningLabel_) colour = RGB(192, 96, 0);
    else if (answerKind_ == Kind::Unused && answerCertain_) colour = RGB(0, 128, 0);
    else if (answerKind_ == Kind::Unused) colour = RGB(176, 96, 0);  // no all-clear: it says why
    else if (bad) colour = RGB(192, 0, 0);
    SetTextColor(dc, colour);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return GetSysColorBrush(COLOR_BTNFACE);
}

void IndexTab::ShowName(const std::string& nameUtf8) {
    SetWindowTextW(searchEdit_, Widen(nameUtf8).c_str());
    Search();
}

void IndexTab::FocusSearch() {
    SetFocus(searchEdit_);
    SendMessageW(searchEdit_, EM_SETSEL, 0, -1);
}

void IndexTab::ShowFamily() {
    const int row = Selected(familyList_);
    places_.clear();
    SetCount(placeList_, 0);
    if (!index_ || row < 0 || row >= static_cast<int>(families_.size())) {
        names_.clear();
        SetCount(nameList_, 0);
        SetWindowTextW(freeEdit_, L"");
        EnableWindow(copyButton_, FALSE);
        ShowWarning({});
        return;
    }
    const present::FamilyRow& f = families_[static_cast<std::size_t>(row)];
    names_ = present::NamesOf(*index_, f.family, &notes_->notes);
    SetCount(nameList_, names_.size());
    FitNameColumns();
    EnableWindow(roleBox_, f.family != present::kTriggerFamily);
    ShowFree();
}

void IndexTab::ShowPlaces() {
    const int row = Selected(nameList_);
    places_.clear();
    if (index_ && row >= 0 && row < static_cast<int>(names_.size())) {
        const present::NameRow& n = names_[static_cast<std::size_t>(row)];
        if (n.variable) {
            const auto item = SendMessageW(roleBox_, CB_GETCURSEL, 0, 0);
            places_ = present::PlacesOf(*index_, *n.variable,
                                        static_cast<present::RoleFilter>(std::max<LRESULT>(0, item)));
        } else if (!n.reserved) {  // a reservation no script uses yet has no places
            places_ = present::PlacesOfTrigger(*index_, n.trigger);
        }
    }
    SetCount(placeList_, places_.size());
    MeasureFileColumn(placeList_);
}

void IndexTab::ShowFree() {
    const int row = Selected(familyList_);
    if (!index_ || row < 0 || row >= static_cast<int>(families_.size())) return;
    const present::FreeNumbersText free =
        present::FreeNumbersOf(*index_, Engine(), families_[static_cast<std::size_t>(row)].family, notes_.get());
    SetWindowTextW(freeEdit_, Widen(free.text).c_str());
    ranges_ = free.ranges;
    EnableWindow(copyButton_, !free.ranges.empty());
    // One reservation at a time, and none while a note is on its way to the file.
    EnableWindow(reserveButton_,
                 !free.ranges.empty() && present::Reservable(families_[static_cast<std::size_t>(row)].family) && !NotesBusy());
    ShowWarning(free.warning);
}

void IndexTab::CopyRanges() {
    if (ranges_.empty() || !OpenClipboard(form_)) return;
    const std::wstring text = Widen(ranges_);
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
        std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
        GlobalUnlock(memory);
        if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    }
    CloseClipboard();
}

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

void IndexTab::EngineChosen() {
    const auto item = SendMessageW(engineBox_, CB_GETCURSEL, 0, 0);
    if (item < 0 || item > static_cast<LRESULT>(profiles_.All().size())) return;
    // Kept for this server folder; the others keep theirs.
    present::SetEngineFor(settings_, serverRoot_(),
                          item == 0 ? std::string(present::kAutoEngineChoice) : profiles_.All()[static_cast<std::size_t>(item - 1)].name);
    std::string error;
    if (!present::SaveSettings(present::SettingsFile(), settings_, &error)) ShowError("设置无法保存：" + error);
    if (index_ || current_) Refresh();
}

void IndexTab::Open(std::uint32_t file, std::uint32_t line, std::uint32_t column) {
    if (!index_ || file >= index_->files.size()) return;
    platform::FileSystem fs;
    const std::string path = platform::DecodeFileName(fs.NativePath(index_->FilePath(file)));
    const present::EditorCommand command = present::MakeEditorCommand(settings_.editor, path, line, column);
    if (!command.useTemplate) {
        if (LogLaunch({"open", path})) return;
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(form_, L"open", Widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (result <= 32) ShowError("无法用系统默认的程序打开“" + path + "”。");
        return;
    }
    if (!command.error.empty()) {
        ShowError(command.error + "。");
        return;
    }
    const std::wstring program = FindProgram(Widen(command.argv.front()));
    const present::WindowsLaunch launch =
        present::MakeWindowsLaunch(command.argv, program.empty() ? command.argv.front() : Utf8(program), Utf8(CmdExe()));
    if (!launch.error.empty()) {
        ShowError(launch.error + "。");
        return;
    }
    // The editor's arguments, then what Windows is given.
    std::vector<std::string> lines = command.argv;
    lines.push_back(program.empty() ? std::string() : launch.application);
    lines.push_back(launch.commandLine);
    if (LogLaunch(lines)) return;
    // Not found: CreateProcess looks for it by the name as written.
    const std::wstring application = program.empty() ? std::wstring() : Widen(launch.application);
    std::wstring line16 = Widen(launch.commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), line16.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ShowError("无法启动编辑器“" + command.argv.front() + "”。请检查 settings.ini 中 [index] 的 editor。");
        return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

void IndexTab::ShowError(const std::string& textUtf8) {
    MessageBoxW(form_, Widen(textUtf8).c_str(), Widen(errorTitle_).c_str(), MB_OK | MB_ICONSTOP);
}

// The longest path a list's rows show, in pixels, measured when its rows change.
void IndexTab::MeasureFileColumn(HWND list) {
    const bool places = list == placeList_;
    int& widest = places ? placeFileWidest_ : findingFileWidest_;
    widest = 0;
    if (index_) {
        HDC dc = GetDC(list);
        HGDIOBJ old = SelectObject(dc, font_);
        std::vector<bool> measured(index_->files.size());
        auto measure = [&](const std::string& path) {
            const std::wstring w = Widen(MarkControls(path, kReplacementCharacter));
            SIZE size{};
            GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
            widest = std::max(widest, static_cast<int>(size.cx));
        };
        if (places) {
            for (const present::Place& p : places_)  // each file once: a long list has few files
                if (!measured[p.file]) {
                    measured[p.file] = true;
                    measure(present::ShownPath(index_->files[p.file].relative));
                }
        } else {
            for (std::size_t row = 0; row < findingRows_.size(); ++row) {
                const index::Finding& f = index_->findings[findingRows_[row]];
                if (f.file && measured[*f.file]) continue;
                if (f.file) measured[*f.file] = true;
                measure(present::ShownPath(index_->PathOf(f)));
            }
        }
        SelectObject(dc, old);
        ReleaseDC(list, dc);
        widest += scale_(10);  // the margins CustomDraw leaves
    }
    FitFileColumn(list);
}

// A list's file column as wide as its longest path, as far as the room allows: the other columns
// keep their widths and the line's text keeps some room; below that, paths are shortened.
void IndexTab::FitFileColumn(HWND list) {
    const bool places = list == placeList_;
    const int column = places ? 0 : 1;
    const int least = scale_(window_ ? (places ? 260 : 300) : (places ? 110 : 150));
    const int widest = places ? placeFileWidest_ : findingFileWidest_;
    RECT client;
    GetClientRect(list, &client);
    const int columns = Header_GetItemCount(ListView_GetHeader(list));
    int others = 0;
    for (int c = 0; c + 1 < columns; ++c)
        if (c != column) others += ListView_GetColumnWidth(list, c);
    const int room = static_cast<int>(client.right) - others - scale_(places ? 200 : 260);
    ListView_SetColumnWidth(list, column, std::max(least, std::min(widest, room)));
}

// Whether the answer is wider than its line.
bool IndexTab::AnswerCut() const {
    const int length = GetWindowTextLengthW(answerLabel_);
    if (length == 0) return false;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(answerLabel_, text.data(), length + 1);
    RECT client;
    GetClientRect(answerLabel_, &client);
    HDC dc = GetDC(answerLabel_);
    HGDIOBJ old = SelectObject(dc, font_);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), length, &size);
    SelectObject(dc, old);
    ReleaseDC(answerLabel_, dc);
    return size.cx > client.right;
}

void IndexTab::UpdateAnswerTip() {
    if (!answerTip_) return;
    std::wstring text;
    if (AnswerCut()) {
        text.resize(static_cast<std::size_t>(GetWindowTextLengthW(answerLabel_)) + 1);
        GetWindowTextW(answerLabel_, text.data(), static_cast<int>(text.size()));
        text.resize(text.size() - 1);
    }
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = sheet_;
    tool.uId = reinterpret_cast<UINT_PTR>(answerLabel_);
    tool.lpszText = text.data();
    SendMessageW(answerTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// ---- the controls' messages ----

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
        text = Stored(cell_, item.iSubItem == 0   ? Shown(n.name)
                             : item.iSubItem == 1 ? (n.variable ? std::to_wstring(n.reads) : std::wstring())
                             : item.iSubItem == 2 ? (n.variable ? std::to_wstring(n.writes) : std::wstring())
                             : item.iSubItem == 3 ? Shown(present::PlacesCellText(n))
                                                  : [&] {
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
        const auto& f = index_->findings[findingRows_[row]];
        switch (item.iSubItem) {
            case 0: text = Stored(cell_, Widen(present::FindingWord(f.kind))); break;
            case 1: text = Stored(cell_, Shown(present::ShownPath(index_->PathOf(f)))); break;
            case 2: text = Stored(cell_, f.line ? std::to_wstring(f.line) : std::wstring()); break;
            default: text = Stored(cell_, Shown(present::FindingText(f, index_->engine))); break;
        }
    }
    lstrcpynW(item.pszText, text, item.cchTextMax);
    return true;
}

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
            if (ListView_SubItemHitTest(nameList_, &hit) >= 0 && hit.iSubItem == kNoteColumn) EditNote(hit.iItem);
            return true;
        }
        case LVN_KEYDOWN:
            if (list == nameList_ && reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_F2) EditNote(Selected(nameList_));
            return list == nameList_;
        case LVN_BEGINSCROLL:
            if (list == nameList_) EndNoteEdit(true);
            return list == nameList_;
        case LVN_ITEMCHANGED: {
            const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
            if (!(change->uChanged & LVIF_STATE) || !((change->uNewState ^ change->uOldState) & LVIS_SELECTED))
                return true;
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
                const std::string name = names_[static_cast<std::size_t>(row)].name;
                HMENU menu = CreatePopupMenu();
                AppendMenuW(menu, MF_STRING, kIdUnreserve, Widen(captions::kUnreserve).c_str());
                POINT at;
                GetCursorPos(&at);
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
            const auto column = static_cast<present::FindingColumn>(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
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

// Count columns as wide as their largest number (a count of 100000 is never cut), the name
// column as its longest name up to a cap; a longer name shows whole in a tip.
void IndexTab::FitNameColumns() {
    auto width = [&](const std::wstring& text) {
        return static_cast<int>(SendMessageW(nameList_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
    };
    const auto& captionsOf = captions::kNameColumns;
    int widest[4];  // the note column keeps its width
    for (int c = 0; c < 4; ++c) widest[c] = width(Widen(captionsOf[static_cast<std::size_t>(c)]));
    for (const present::NameRow& n : names_) {
        widest[0] = std::max(widest[0], width(Shown(n.name)));
        widest[1] = std::max(widest[1], width(std::to_wstring(n.reads)));
        widest[2] = std::max(widest[2], width(std::to_wstring(n.writes)));
        widest[3] = std::max(widest[3], width(std::to_wstring(n.places)));
    }
    const int padding = scale_(14);
    ListView_SetColumnWidth(nameList_, 0, std::min(widest[0] + padding, scale_(window_ ? 260 : 120)));
    for (int c = 1; c < 4; ++c) ListView_SetColumnWidth(nameList_, c, widest[c] + padding);
}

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
    cell.top = fileColumn;
    cell.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
    if (fileColumn == 0) {  // the first column's rectangle spans the row
        cell.right = cell.left + ListView_GetColumnWidth(list, 0);
    }
    HDC dc = draw->nmcd.hdc;
    const bool selected = ListView_GetItemState(list, static_cast<int>(row), LVIS_SELECTED) != 0;
    const bool focused = GetFocus() == list;
    FillRect(dc, &cell, GetSysColorBrush(selected ? (focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected && focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text = cell;
    text.left += scale_(6);
    text.right -= scale_(2);
    const int room = std::max(0, static_cast<int>(text.right - text.left));
    const std::string shown = present::ElidePath(MarkControls(path, kReplacementCharacter), [&](std::string_view s) {
        const std::wstring w = Widen(s);
        SIZE size{};
        GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
        return size.cx <= room;
    });
    const std::wstring wide = Widen(shown);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    return CDRF_SKIPDEFAULT;
}

// ---- the findings ----

// The kinds the index has with their counts, then the list as the filters leave it.
void IndexTab::ShowFindings() {
    const LRESULT was = SendMessageW(kindBox_, CB_GETCURSEL, 0, 0);
    const LRESULT wasKind = was > 0 ? SendMessageW(kindBox_, CB_GETITEMDATA, was, 0) : -1;
    SendMessageW(kindBox_, CB_RESETCONTENT, 0, 0);
    const std::size_t all = index_ ? index_->findings.size() : 0;
    SendMessageW(kindBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>((L"全部 " + std::to_wstring(all)).c_str()));
    std::map<int, std::size_t> counts;
    if (index_)
        for (const index::Finding& f : index_->findings) ++counts[static_cast<int>(f.kind)];
    LRESULT again = 0;
    for (const auto& [kind, n] : counts) {
        const std::wstring text =
            Widen(present::FindingWord(static_cast<index::FindingKind>(kind))) + L" " + std::to_wstring(n);
        const LRESULT item = SendMessageW(kindBox_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(kindBox_, CB_SETITEMDATA, item, kind);
        if (kind == wasKind) again = item;
    }
    SendMessageW(kindBox_, CB_SETCURSEL, again, 0);
    SetWindowTextW(findingCounts_, index_ ? Widen(present::FindingCountsText(*index_)).c_str() : L"");
    FilterFindings();
}

void IndexTab::FilterFindings() {
    findingRows_.clear();
    if (index_) {
        present::FindingFilter filter;
        const LRESULT item = SendMessageW(kindBox_, CB_GETCURSEL, 0, 0);
        if (item > 0)
            filter.kinds.push_back(static_cast<index::FindingKind>(SendMessageW(kindBox_, CB_GETITEMDATA, item, 0)));
        const int length = GetWindowTextLengthW(findingFilter_);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        GetWindowTextW(findingFilter_, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(length));
        filter.text = Utf8(text);
        findingRows_ = present::FindingRows(*index_, index_->engine, filter,
                                            findingsSorted_ ? findingColumn_ : present::FindingColumn::File,
                                            findingsSorted_ ? findingsAscending_ : true);
        if (!findingsSorted_) std::sort(findingRows_.begin(), findingRows_.end());
    }
    SetCount(findingList_, findingRows_.size());
    MeasureFileColumn(findingList_);
    EnableWindow(referencesButton_, FALSE);
}

const index::Finding* IndexTab::FindingAt(int row) const {
    if (!index_ || row < 0 || row >= static_cast<int>(findingRows_.size())) return nullptr;
    return &index_->findings[findingRows_[static_cast<std::size_t>(row)]];
}

void IndexTab::ShowFindingReferences() {
    const index::Finding* f = FindingAt(Selected(findingList_));
    if (!f) return;
    const std::string name = present::FindingVariable(*f);
    if (!name.empty()) ShowName(name);
}

// ---- the view's own window ----

void IndexTab::ToggleWindow() {
    if (!window_) {
        const present::WindowPlace& place = settings_.indexWindow;
        RECT work{0, 0, 1280, 800};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const auto pixels = [&](int units) { return MulDiv(units, dpi_, 96); };
        constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
        RECT frame;
        if (place.known) {
            frame = {pixels(place.x), pixels(place.y), pixels(place.x + place.width), pixels(place.y + place.height)};
        } else {
            const auto [width, height] =
                present::FirstIndexWindowSize(dpi_, work.right - work.left, work.bottom - work.top);
            frame = {0, 0, width, height};
            AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
            OffsetRect(&frame, work.left + (work.right - work.left - (frame.right - frame.left)) / 2 - frame.left,
                       work.top + std::max(0L, (work.bottom - work.top - (frame.bottom - frame.top)) / 2) - frame.top);
        }
        RECT seen;
        if (!IntersectRect(&seen, &frame, &work))  // a place on a screen no longer there
            OffsetRect(&frame, work.left - frame.left, work.top - frame.top);
        // A size saved on a larger screen is fitted into this one's work area, position too.
        const present::Rect fitted = present::FitIntoWorkArea(
            {frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top},
            {work.left, work.top, work.right - work.left, work.bottom - work.top});
        frame = {fitted.x, fitted.y, fitted.x + fitted.width, fitted.y + fitted.height};
        // Owned by the main window: it closes with it and never hides behind it.
        window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kIndexWindowClass, Widen(captions::kIndexWindowTitle).c_str(),
                                  kStyle, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                                  form_, nullptr, instance_, this);
        if (!window_) return;
        for (auto& [control, rect] : tabPlaces_) SetParent(control, window_);
        ShowWindowParts(true);
        RECT client;
        GetClientRect(window_, &client);
        Layout(client.right, client.bottom);
        ShowWindow(window_, place.known && place.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        SetForegroundWindow(window_);
        SetFocus(searchEdit_);
        return;
    }
    SaveWindowPlace(false);
    HWND window = std::exchange(window_, nullptr);
    for (auto& [control, rect] : tabPlaces_) {
        SetParent(control, sheet_);
        MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    }
    ShowWindowParts(false);
    DestroyWindow(window);
    UpdateAnswerTip();
}

// What only the view's own window has (the findings' filters, the captions, wider path
// columns), and the tab's note while the view is away.
void IndexTab::ShowWindowParts(bool inWindow) {
    for (HWND control : {kindBox_, findingFilter_, findingCounts_, referencesButton_, searchCaption_, engineCaption_,
                         exportButton_}) {
        SetParent(control, inWindow ? window_ : sheet_);
        ShowWindow(control, inWindow ? SW_SHOW : SW_HIDE);
    }
    SetWindowTextW(ownWindowButton_, Widen(inWindow ? captions::kBackToTab : captions::kOwnWindow).c_str());
    FitFileColumn(placeList_);
    FitFileColumn(findingList_);
    ShowWindow(elsewhereLabel_, inWindow ? SW_SHOW : SW_HIDE);
    ShowWindow(backButton_, inWindow ? SW_SHOW : SW_HIDE);
}

void IndexTab::SaveWindowPlace(bool open) {
    if (!window_) return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window_, &placement);
    const RECT& r = placement.rcNormalPosition;
    const auto units = [&](int pixels) { return MulDiv(pixels, 96, dpi_); };
    present::WindowPlace& place = settings_.indexWindow;
    place.known = true;
    place.x = units(r.left);
    place.y = units(r.top);
    place.width = units(r.right - r.left);
    place.height = units(r.bottom - r.top);
    place.maximized = IsZoomed(window_) != FALSE;
    place.splitters = {splitters_[0], splitters_[1]};
    place.open = open;
    std::string error;
    if (!present::SaveSettings(present::SettingsFile(), settings_, &error)) ShowError("设置无法保存：" + error);
}

// The controls in the window's client area: two rows of controls, the three lists side by
// side between splitters (the references take the room left), the free numbers, and the
// findings with their filters below.
void IndexTab::Layout(int width, int height) {
    const int m = scale_(4), gap = scale_(4), row = scale_(21), splitter = scale_(5);
    auto place = [](HWND control, int x, int y, int w, int h) {
        MoveWindow(control, x, y, std::max(w, 0), std::max(h, 0), TRUE);
    };
    // A row with a combo box is as tall as the box, which its font makes taller than a button
    // at some sizes: the next row begins below it.
    RECT box;
    GetWindowRect(engineBox_, &box);
    const int comboRow = std::max(row, static_cast<int>(box.bottom - box.top));
    int y = m;
    // The first row: search, engine, refresh, progress or summary, cancel, with their captions.
    place(searchCaption_, m, y, scale_(52), row);
    place(searchEdit_, m + scale_(54), y, scale_(200), row);
    place(engineCaption_, m + scale_(262), y, scale_(28), row);
    place(engineBox_, m + scale_(292), y, scale_(280), scale_(200));
    place(refreshButton_, m + scale_(576), y, scale_(50), row);
    const int restX = m + scale_(630), cancelWidth = scale_(60);
    place(summaryLabel_, restX, y, width - m - restX, row);
    place(progressBar_, restX, y + scale_(2), width - m - restX - cancelWidth - gap, row - scale_(4));
    place(cancelButton_, width - m - cancelWidth, y, cancelWidth, row);
    y += comboRow + scale_(3);
    // The second row: the answer, then the buttons and the role filter on the right.
    const int roleWidth = scale_(85), buttonWidth = scale_(80);
    place(roleBox_, width - m - roleWidth, y, roleWidth, scale_(200));
    place(editorButton_, width - m - roleWidth - gap - buttonWidth, y, buttonWidth, row);
    place(ownWindowButton_, width - m - roleWidth - 2 * (gap + buttonWidth), y, buttonWidth, row);
    place(exportButton_, width - m - roleWidth - 3 * (gap + buttonWidth), y, buttonWidth, row);
    place(answerLabel_, m, y, width - m - roleWidth - 3 * (gap + buttonWidth) - gap - m, row);
    y += comboRow + scale_(3);
    // The findings take a quarter of what is left, at least a few rows.
    const int rest = height - y - m;
    const int findings = std::max(scale_(120), rest / 4);
    const int freeRows = row + scale_(2) + scale_(18);
    const int listHeight = std::max(scale_(60), rest - findings - freeRows - scale_(3));
    const int familyWidth = scale_(splitters_[0]), nameWidth = scale_(splitters_[1]);
    place(familyList_, m, y, familyWidth, listHeight);
    place(nameList_, m + familyWidth + splitter, y, nameWidth, listHeight);
    const int placeX = m + familyWidth + nameWidth + 2 * splitter;
    place(placeList_, placeX, y, width - m - placeX, listHeight);
    y += listHeight + scale_(3);
    const int copyWidth = scale_(77);
    place(freeEdit_, m, y, width - 2 * m - copyWidth - buttonWidth - 2 * gap, row);
    place(copyButton_, width - m - buttonWidth - gap - copyWidth, y, copyWidth, row);
    place(reserveButton_, width - m - buttonWidth, y, buttonWidth, row);
    y += row + scale_(2);
    place(warningLabel_, m, y, width - 2 * m, scale_(16));
    y += scale_(18);
    place(kindBox_, m, y, scale_(150), scale_(200));
    place(findingFilter_, m + scale_(154), y, scale_(240), row);
    place(referencesButton_, width - m - buttonWidth, y, buttonWidth, row);
    place(findingCounts_, m + scale_(398), y, width - 2 * m - buttonWidth - gap - scale_(398), row);
    y += comboRow + scale_(3);
    place(findingList_, m, y, width - 2 * m, height - m - y);
    FitFileColumn(placeList_);
    FitFileColumn(findingList_);
    UpdateAnswerTip();
}

int IndexTab::SplitterAt(int x, int y) const {
    if (!window_) return 0;
    auto rectOf = [&](HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const RECT family = rectOf(familyList_), names = rectOf(nameList_), places = rectOf(placeList_);
    if (y < family.top || y > family.bottom) return 0;
    if (x >= family.right && x < names.left) return 1;
    if (x >= names.right && x < places.left) return 2;
    return 0;
}

LRESULT CALLBACK IndexTab::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<IndexTab*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* self = reinterpret_cast<IndexTab*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
            // The main window answers for the view wherever it is.
            return SendMessageW(self->form_, message, wParam, lParam);
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) self->Layout(LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {self->scale_(640), self->scale_(420)};
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                POINT at;
                GetCursorPos(&at);
                ScreenToClient(hwnd, &at);
                if (self->dragging_ || self->SplitterAt(at.x, at.y)) {
                    SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
                    return TRUE;
                }
            }
            break;
        case WM_LBUTTONDOWN:
            self->dragging_ = self->SplitterAt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            if (self->dragging_) SetCapture(hwnd);
            return 0;
        case WM_MOUSEMOVE:
            if (self->dragging_) {
                const int x = static_cast<short>(LOWORD(lParam));
                const auto units = [&](int pixels) { return MulDiv(pixels, 96, self->dpi_); };
                HWND left = self->dragging_ == 1 ? self->familyList_ : self->nameList_;
                RECT r;
                GetWindowRect(left, &r);
                MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
                self->splitters_[self->dragging_ - 1] = std::clamp(units(x - r.left), 60, 800);
                RECT client;
                GetClientRect(hwnd, &client);
                self->Layout(client.right, client.bottom);
            }
            return 0;
        case WM_LBUTTONUP:
            if (self->dragging_) ReleaseCapture();
            self->dragging_ = 0;
            return 0;
        case WM_CLOSE:
            // Closing the window puts the view back into its tab.
            self->ToggleWindow();
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace tolvane::win
