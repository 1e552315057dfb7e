#include "form1.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "control_ids.h"
#include "folder_picker.h"
#include "present/status_text.h"
#include "scan/var_table.h"
#include "win_text.h"

namespace tolvane::win {

namespace {

using Session = present::ClassicSession;

constexpr int kClientWidth = 662;
constexpr int kClientHeight = 418;
constexpr int kStatusHeight = 22;
constexpr int kRowHeight = 18;
constexpr int kVarColumnWidths[kVarColumns] = {50, 50, 50, 50, 50, 50, 50, 50, 80, 80, 80, 60};
constexpr int kStdModeColumnWidth = 146;

std::wstring ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The error box's title follows the program file's name, lowered as Windows lowers.
std::string ErrorTitle() {
    return present::ApplicationTitle(Utf8(ProgramPath()), [](std::string_view rest) {
        std::wstring text = Widen(rest);
        if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
        return Utf8(text);
    });
}

// "MS Sans Serif" holds no Chinese: where the ANSI code page is a double-byte one, the face of
// the system's message font takes its place, one pixel taller so that its strokes stay legible.
HFONT WindowFont(int pixelHeight, bool bold, int dpi) {
    LOGFONTW font{};
    CPINFO codePage{};
    const bool doubleByte = GetCPInfo(CP_ACP, &codePage) && codePage.MaxCharSize > 1;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (doubleByte && SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        std::copy(std::begin(metrics.lfMessageFont.lfFaceName), std::end(metrics.lfMessageFont.lfFaceName),
                  font.lfFaceName);
        ++pixelHeight;
    } else {
        wcscpy_s(font.lfFaceName, L"MS Sans Serif");
    }
    font.lfHeight = -MulDiv(pixelHeight, dpi, 96);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    return CreateFontIndirectW(&font);
}

}  // namespace

TForm1::TForm1(HINSTANCE instance) : instance_(instance), session_(ErrorTitle(), platform::UserCollation()) {
    HDC screen = GetDC(nullptr);
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    font_ = WindowFont(11, false, dpi_);
    labelFont_ = WindowFont(19, true, dpi_);

    const HICON icon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXICON),
                                                     GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    const HICON smallIcon = static_cast<HICON>(
        LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = FormProc;
    form.hInstance = instance_;
    form.hIcon = icon;
    form.hIconSm = smallIcon;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);

    WNDCLASSEXW container{};
    container.cbSize = sizeof container;
    container.lpfnWndProc = ContainerProc;
    container.hInstance = instance_;
    container.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    container.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    container.lpszClassName = kSheetClass;
    RegisterClassExW(&container);
    container.lpszClassName = kGroupBoxClass;
    RegisterClassExW(&container);
}

TForm1::~TForm1() {
    if (Form1) DestroyWindow(Form1);
    indexTab_.reset();
    DeleteObject(font_);
    DeleteObject(labelFont_);
}

bool TForm1::Show(int showCommand) {
    constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT frame{0, 0, S(kClientWidth), S(kClientHeight)};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    CreateWindowExW(0, kFormClass, Widen(present::kCaption).c_str(), kStyle, 185, 0,
                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                    instance_, this);
    if (!Form1) return false;
    ShowWindow(Form1, showCommand);
    UpdateWindow(Form1);
    SetFocus(edt_RootPath);
    // The view was in its own window when the program last ended: it opens there again, and
    // indexes the server folder shown (or says what to choose), not a blank page.
    if (indexTab_->OpensInWindow()) {
        indexTab_->ToggleWindow();
        indexTab_->Refresh();
    }
    return true;
}

HWND TForm1::Child(HWND parent, const wchar_t* windowClass, const wchar_t* text, DWORD style,
                   DWORD exStyle, int id, int x, int y, int width, int height) {
    HWND control = CreateWindowExW(exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style, S(x),
                                   S(y), S(width), S(height), parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_,
                                   nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return control;
}

// A tab sheet lies over the page control's display area, above it, so that the page control
// never paints over the sheet's controls.
HWND TForm1::Sheet(int id, const wchar_t* caption) {
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = const_cast<wchar_t*>(caption);
    TabCtrl_InsertItem(rzpgcntrl1, static_cast<int>(sheets_.size()), &tab);

    RECT area;
    GetClientRect(rzpgcntrl1, &area);
    TabCtrl_AdjustRect(rzpgcntrl1, FALSE, &area);
    MapWindowPoints(rzpgcntrl1, Form1, reinterpret_cast<POINT*>(&area), 2);
    HWND sheet = CreateWindowExW(WS_EX_CONTROLPARENT, kSheetClass, caption,
                                 WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, area.left, area.top,
                                 area.right - area.left, area.bottom - area.top, Form1,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_,
                                 nullptr);
    SetWindowPos(sheet, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    sheets_.push_back(sheet);
    return sheet;
}

void TForm1::BuildControls() {
    // The group box is a container of its own, so that the edit box's place is relative to it.
    // Its frame is made after the edit box and so lies beneath it.
    rzgrpbx1 = Child(Form1, kGroupBoxClass, L"", WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT,
                     kIdGroupBox, 0, 0, 660, 57);
    edt_RootPath = Child(rzgrpbx1, L"EDIT", Widen(present::InitialRootText()).c_str(),
                         WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kIdRootPath,
                         1, 17, 562, 21);
    Child(rzgrpbx1, L"BUTTON", L"服务端目录", BS_GROUPBOX, 0, kIdGroupFrame, 0, 0, 660, 57);

    rzpgcntrl1 = Child(Form1, WC_TABCONTROLW, L"", WS_TABSTOP | WS_CLIPSIBLINGS, 0,
                       kIdPageControl, 4, 60, 655, 341);

    ItemTabSheet1 = Sheet(kIdSheet1, L"变量占用查询");
    StringGrid::Options varOptions;
    varOptions.tabMovesBetweenCells = true;
    varOptions.resizableColumns = true;
    varOptions.lineColor = RGB(128, 128, 128);
    std::vector<int> varWidths;
    for (int width : kVarColumnWidths) varWidths.push_back(S(width));
    RzVarTabel = std::make_unique<StringGrid>(ItemTabSheet1, kIdVarTable, RECT{0, 0, S(655), S(268)},
                                              varOptions, S(kRowHeight), varWidths,
                                              present::kVarGridRowsAtStart);
    RzVarTabel->SetFont(font_);
    btn1 = Child(ItemTabSheet1, L"BUTTON", L"开始检测", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdScan,
                 252, 274, 153, 33);

    ItemTabSheet2 = Sheet(kIdSheet2, L"物品触发占用查询");
    StringGrid::Options stdModeOptions;
    stdModeOptions.rangeSelection = true;
    stdModeOptions.lineColor = GetSysColor(COLOR_BTNFACE);
    RzStdMod31 = std::make_unique<StringGrid>(
        ItemTabSheet2, kIdStdModeTable, RECT{S(3), S(3), S(3) + S(158), S(3) + S(273)}, stdModeOptions,
        S(kRowHeight), std::vector<int>{S(kStdModeColumnWidth)}, present::kStdModeGridRowsAtStart);
    RzStdMod31->SetFont(font_);
    btn2 = Child(ItemTabSheet2, L"BUTTON", L"检测", WS_TABSTOP | BS_PUSHBUTTON, 0, kIdListTriggers,
                 3, 282, 158, 25);
    mmo1 = Child(ItemTabSheet2, L"EDIT", Widen(present::HelpText("\r\n")).c_str(),
                 WS_TABSTOP | ES_MULTILINE | ES_READONLY, WS_EX_CLIENTEDGE, kIdHelp, 176, 42, 476,
                 265);
    lbl1 = Child(ItemTabSheet2, L"STATIC", L"物品触发详解及使用帮助", SS_LEFT | SS_NOPREFIX, 0,
                 kIdHelpTitle, 256, 12, 289, 24);
    SendMessageW(lbl1, WM_SETFONT, reinterpret_cast<WPARAM>(labelFont_), FALSE);

    ItemTabSheet3 = Sheet(kIdSheet3, L"变量索引");
    indexTab_ = std::make_unique<IndexTab>(
        Form1, ItemTabSheet3, instance_, font_, [this](int pixels) { return S(pixels); },
        [this] { return session_.State().ServerRoot; }, [this] { IndexReplaced(); }, ErrorTitle());
    RzVarTabel->onDoubleClick = [this](int column, const std::string& bytes) {
        const std::string name = present::NameOfTableCell(column, Utf8(ScriptText(bytes)));
        if (name.empty()) return;
        ShowIndexTab();
        indexTab_->ShowName(name);
    };

    btn_selectRoot = Child(Form1, L"BUTTON", L"选择服务端", WS_TABSTOP | BS_PUSHBUTTON, 0,
                           kIdSelectRoot, 569, 17, 85, 21);
    // It lies within the server folder's group box, made before it and so above it: raised, the
    // button takes the mouse's clicks itself.
    SetWindowPos(btn_selectRoot, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    stat1 = Child(Form1, STATUSCLASSNAMEW, L"", SBARS_SIZEGRIP | CCS_NORESIZE | CCS_NOPARENTALIGN,
                  0, kIdStatus, 0, kClientHeight - kStatusHeight, kClientWidth, kStatusHeight);

    tabOrder_ = {edt_RootPath, rzpgcntrl1, RzVarTabel->hwnd(), btn1, RzStdMod31->hwnd(), btn2, mmo1};
    for (HWND control : indexTab_->TabOrder()) tabOrder_.push_back(control);
    tabOrder_.push_back(btn_selectRoot);
    ShowSheet(0);
}

void TForm1::FormCreate() {
    for (int c = 0; c < kVarColumns; ++c) RzVarTabel->SetHeader(c, kVarHeaders[static_cast<size_t>(c)]);
    RzStdMod31->SetHeader(0, present::kStdModeHeader);
}

void TForm1::ShowSheet(int index) {
    TabCtrl_SetCurSel(rzpgcntrl1, index);
    HWND focus = GetFocus();
    for (int i = 0; i < static_cast<int>(sheets_.size()); ++i) {
        if (i != index && focus && IsChild(sheets_[static_cast<size_t>(i)], focus)) SetFocus(rzpgcntrl1);
        ShowWindow(sheets_[static_cast<size_t>(i)], i == index ? SW_SHOW : SW_HIDE);
    }
}

void TForm1::MoveFocus(bool back) {
    HWND focus = GetFocus();
    auto at = std::find_if(tabOrder_.begin(), tabOrder_.end(),
                           [&](HWND control) { return control == focus || IsChild(control, focus); });
    const int count = static_cast<int>(tabOrder_.size());
    int index = at == tabOrder_.end() ? (back ? 0 : count - 1) : static_cast<int>(at - tabOrder_.begin());
    for (int step = 0; step < count; ++step) {
        index = (index + (back ? count - 1 : 1)) % count;
        HWND next = tabOrder_[static_cast<size_t>(index)];
        if (IsWindowVisible(next) && IsWindowEnabled(next)) {
            SetFocus(next);
            if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                SendMessageW(next, EM_SETSEL, 0, -1);
            return;
        }
    }
}

bool TForm1::PreTranslate(const MSG& message) {
    if (!Form1 || message.message != WM_KEYDOWN) return false;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    // The index view in its own window: its keys go round its own controls.
    if (HWND window = indexTab_ ? indexTab_->Window() : nullptr;
        window && (message.hwnd == window || IsChild(window, message.hwnd))) {
        if (message.wParam == VK_TAB && !ctrl) {
            const LRESULT code = SendMessageW(message.hwnd, WM_GETDLGCODE, message.wParam,
                                              reinterpret_cast<LPARAM>(&message));
            if (code & DLGC_WANTTAB) return false;
            std::vector<HWND> order;
            for (HWND control : indexTab_->TabOrder())
                if (IsChild(window, control) && IsWindowVisible(control) && IsWindowEnabled(control)) order.push_back(control);
            if (order.empty()) return true;
            auto at = std::find(order.begin(), order.end(), GetFocus());
            std::size_t i = at == order.end() ? 0 : static_cast<std::size_t>(at - order.begin());
            i = shift ? (i + order.size() - 1) % order.size() : (at == order.end() ? 0 : (i + 1) % order.size());
            SetFocus(order[i]);
            return true;
        }
        if (message.wParam == 'F' && ctrl && !shift) {
            indexTab_->FocusSearch();
            return true;
        }
        if (message.wParam == VK_RETURN && message.hwnd == indexTab_->SearchEdit()) {
            indexTab_->Search();
            return true;
        }
        // Esc closes the window (the view goes back to its tab), unless a note is being edited
        // or a list is dropped down: those take their Esc themselves.
        if (message.wParam == VK_ESCAPE && !indexTab_->EditingNote()) {
            for (HWND at = message.hwnd; at && at != window; at = GetParent(at))
                if (SendMessageW(at, CB_GETDROPPEDSTATE, 0, 0)) return false;
            PostMessageW(window, WM_CLOSE, 0, 0);
            return true;
        }
        return false;
    }
    if (message.hwnd != Form1 && !IsChild(Form1, message.hwnd)) return false;
    if (message.wParam == VK_TAB) {
        if (ctrl) {
            const int count = static_cast<int>(sheets_.size());
            ShowSheet((TabCtrl_GetCurSel(rzpgcntrl1) + (shift ? count - 1 : 1)) % count);
            return true;
        }
        const LRESULT code = SendMessageW(message.hwnd, WM_GETDLGCODE, message.wParam,
                                          reinterpret_cast<LPARAM>(&message));
        if (code & DLGC_WANTTAB) return false;
        MoveFocus(shift);
        return true;
    }
    if (message.wParam == 'F' && ctrl && !shift) {
        ShowIndexTab();
        indexTab_->FocusSearch();
        return true;
    }
    if (message.wParam == VK_RETURN && message.hwnd == indexTab_->SearchEdit()) {
        indexTab_->Search();
        return true;
    }
    if (message.wParam == VK_RETURN) {
        wchar_t windowClass[16] = L"";
        GetClassNameW(message.hwnd, windowClass, 16);
        if (lstrcmpiW(windowClass, L"BUTTON") == 0) {
            SendMessageW(message.hwnd, BM_CLICK, 0, 0);
            return true;
        }
    }
    return false;
}

void TForm1::LetEventsThrough() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (!PreTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// A close asked for while a command runs is carried out from the message queue when the last
// command has ended.
void TForm1::btn1Click() {
    Session::Command command(session_, [this] { PostMessageW(Form1, WM_CLOSE, 0, 0); });
    // An index that ends during the scan would be compared with a half-built name list.
    struct Scanning {
        int& count;
        explicit Scanning(int& c) : count(++c) {}
        ~Scanning() { --count; }
    } scanning(scanning_);
    indexTab_->Cancel();
    lastScanText_.clear();
    SendMessageW(stat1, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L""));
    const auto start = std::chrono::steady_clock::now();
    RzVarTabel->Apply(Session::VarScanClear());
    UpdateWindow(RzVarTabel->hwnd());
    Session::VarScanOutcome outcome = session_.RunVarScan([this] { LetEventsThrough(); });
    if (outcome.fill) {
        std::size_t names = 0;
        for (const auto& column : outcome.fill->columns) names += column.size();
        lastScanText_ = present::ScanStatusText(
            names, session_.State().ScriptFiles.size(),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        RzVarTabel->Apply(std::move(*outcome.fill));
        SendMessageW(stat1, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Widen(lastScanText_).c_str()));
    }
    for (const present::ErrorBox& box : outcome.errors) ShowError(box);
    // Once the table's scan has ended, the index follows, unless the window is closing.
    if (Form1) indexTab_->Refresh();
}

void TForm1::ShowIndexTab() {
    // The view may be in its own window: that window comes forward.
    if (HWND window = indexTab_ ? indexTab_->Window() : nullptr) {
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        return;
    }
    ShowSheet(static_cast<int>(sheets_.size()) - 1);
}

// The status bar adds how many used variables the table leaves out, once the index of the
// scanned server is there. During a scan the name list is half built, so it waits for the
// index run that follows.
void TForm1::IndexReplaced() {
    if (lastScanText_.empty() || scanning_ > 0 || !indexTab_->Index()) return;
    const std::size_t missing = present::MissingFromTable(*indexTab_->Index(), session_.State().FoundNames.Entries());
    std::string text = lastScanText_;
    if (missing) text += "\u3000" + present::MissingFromTableText(missing);
    SendMessageW(stat1, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Widen(text).c_str()));
}

void TForm1::btn2Click() {
    Session::Command command(session_, [this] { PostMessageW(Form1, WM_CLOSE, 0, 0); });
    Session::TriggerOutcome outcome = session_.RunTriggerListing();
    if (outcome.fill) RzStdMod31->Apply(std::move(*outcome.fill));
    if (outcome.error) ShowError(*outcome.error);
}

void TForm1::btn_selectRootClick() {
    Session::Command command(session_, [this] { PostMessageW(Form1, WM_CLOSE, 0, 0); });
    RzVarTabel->Apply(Session::FolderChoiceClear());
    const Session::PickerRequest request = session_.FolderPickerRequest();
    const present::PickedFolder picked = PickFolder(Form1, request.title, request.startFolder);
    const Session::FolderOutcome outcome = session_.FolderPicked(picked);
    if (outcome.rootText) SetWindowTextW(edt_RootPath, Widen(*outcome.rootText).c_str());
    if (outcome.error) ShowError(*outcome.error);
}

void TForm1::ShowError(const present::ErrorBox& box) {
    MessageBoxW(Form1, Widen(box.text).c_str(), Widen(box.title).c_str(), MB_OK | MB_ICONSTOP);
}

HBRUSH TForm1::ControlColour(HWND control, HDC dc) {
    if (control == mmo1) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_INFOBK));
        return GetSysColorBrush(COLOR_INFOBK);
    }
    if (control == edt_RootPath) {  // read-only, but drawn as an edit box that can be typed in
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return GetSysColorBrush(COLOR_WINDOW);
    }
    if (control == lbl1) SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return GetSysColorBrush(COLOR_BTNFACE);
}

LRESULT CALLBACK TForm1::ContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
            return SendMessageW(GetAncestor(hwnd, GA_ROOT), message, wParam, lParam);
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

LRESULT CALLBACK TForm1::FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        form->Form1 = hwnd;
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form) return DefWindowProcW(hwnd, message, wParam, lParam);
    return form->OnMessage(message, wParam, lParam);
}

LRESULT TForm1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            BuildControls();
            FormCreate();
            return 0;
        case WM_SIZE: {
            const int width = LOWORD(lParam), height = HIWORD(lParam);
            if (stat1) MoveWindow(stat1, 0, height - S(kStatusHeight), width, S(kStatusHeight), TRUE);
            return 0;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                switch (LOWORD(wParam)) {
                    case kIdScan: btn1Click(); return 0;
                    case kIdListTriggers: btn2Click(); return 0;
                    case kIdSelectRoot: btn_selectRootClick(); return 0;
                    default: break;
                }
            }
            if (indexTab_) indexTab_->OnCommand(wParam, lParam);
            return 0;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            LRESULT result = 0;
            if (header->hwndFrom == rzpgcntrl1 && header->code == TCN_SELCHANGE) {
                ShowSheet(TabCtrl_GetCurSel(rzpgcntrl1));
                return 0;
            }
            for (StringGrid* grid : {RzVarTabel.get(), RzStdMod31.get()})
                if (grid && grid->OnNotify(header, &result)) return result;
            if (indexTab_ && indexTab_->OnNotify(header, &result)) return result;
            return 0;
        }
        case kIndexProgressMessage:
            if (indexTab_) indexTab_->OnProgress(wParam, lParam);
            return 0;
        case kIndexEndedMessage:
            if (indexTab_) indexTab_->OnEnded(lParam);
            return 0;
        case kNotesDoneMessage:
            if (indexTab_) indexTab_->OnNotesDone(lParam);
            return 0;
        case kIndexChangedMessage:
            if (indexTab_) indexTab_->OnChanged(wParam);
            return 0;
        case WM_TIMER:
            if (wParam != kRetryTimer) break;
            KillTimer(Form1, kRetryTimer);
            if (indexTab_) indexTab_->FollowChanges();
            return 0;
        case WM_ACTIVATEAPP:
            // Back from the editor: what changed where no notification tells (a share) shows.
            if (wParam && indexTab_) indexTab_->FollowChanges(true);
            break;
        case WM_CTLCOLORSTATIC: {
            if (indexTab_)
                if (HBRUSH brush = indexTab_->ControlColour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)))
                    return reinterpret_cast<LRESULT>(brush);
            return reinterpret_cast<LRESULT>(
                ControlColour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)));
        }
        case WM_CTLCOLOREDIT:
            if (indexTab_)
                if (HBRUSH brush = indexTab_->ControlColour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)))
                    return reinterpret_cast<LRESULT>(brush);
            [[fallthrough]];
        case WM_CTLCOLORBTN:
            return reinterpret_cast<LRESULT>(
                ControlColour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)));
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(Form1, focus)) focusBeforeDeactivation_ = focus;
            } else if (focusBeforeDeactivation_ && IsWindow(focusBeforeDeactivation_)) {
                SetFocus(focusBeforeDeactivation_);
                return 0;
            }
            break;
        case WM_CLOSE:
            // A run of the index is cancelled at once; its thread ends within a moment.
            if (indexTab_) indexTab_->Cancel();
            if (session_.MayClose()) {
                // An index window still open opens again at the next start.
                if (indexTab_) indexTab_->SaveWindowPlace(true);
                DestroyWindow(Form1);
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY: {
            HWND hwnd = std::exchange(Form1, nullptr);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefWindowProcW(Form1, message, wParam, lParam);
}

}  // namespace tolvane::win
