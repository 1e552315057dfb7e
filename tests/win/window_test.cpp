// Drives tolvane.exe from another process, as a user would, and checks what it shows.
//
//   tolvane-window-test.exe TOLVANE_EXE UNUSABLE_FOLDER
//       The whole test. D:\Mirserver must hold a server and UNUSABLE_FOLDER must be a folder
//       whose name the ANSI code page cannot spell. Prints one line per check; exit status 0
//       when all passed.
//   tolvane-window-test.exe TOLVANE_EXE --layout
//       Only the window's places and sizes, scaled by the screen's dpi / 96.
//   tolvane-window-test.exe TOLVANE_EXE --shot RECT_FILE
//   tolvane-window-test.exe TOLVANE_EXE --shot-index RECT_FILE   (the index window)
//   tolvane-window-test.exe TOLVANE_EXE --shot-tab RECT_FILE     (the 变量索引 tab)
//       Starts the window, scans D:\Mirserver, selects a cell and writes the window's place
//       on the screen to RECT_FILE ("left top width height"), leaving the window open for a
//       screenshot.
//
// Every wait has a deadline and every message to the window a time-out, and a message box the
// test did not ask for fails it: nothing here can hang on a modal box.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "control_ids.h"
#include "platform/platform.h"
#include "present/classic_commands.h"
#include "present/editor_command.h"
#include "present/index_captions.h"
#include "present/index_text.h"
#include "present/label_text.h"
#include "present/settings.h"
#include "present/status_text.h"
#include "present/program_icon.h"
#include "scan/variable_scan.h"
#include "triggers/item_triggers.h"

namespace {

using namespace tolvane::win;
using Clock = std::chrono::steady_clock;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int checks = 0;

std::wstring Widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::wstring Shown(const std::string& scriptBytes) {
    return Widen(tolvane::platform::DecodeScriptText(scriptBytes));
}

void Check(bool ok, const std::string& what) {
    ++checks;
    if (!ok) throw Failure(what);
}

template <typename T>
void CheckEqual(const T& actual, const T& expected, const std::string& what) {
    ++checks;
    if (actual == expected) return;
    std::ostringstream message;
    message << what << ": got " << actual << ", expected " << expected;
    throw Failure(message.str());
}

void CheckText(const std::wstring& actual, const std::wstring& expected, const std::string& what) {
    ++checks;
    if (actual != expected)
        throw Failure(what + ": got \"" + Utf8(actual) + "\", expected \"" + Utf8(expected) + "\"");
}

void Pass(const std::string& what) { std::printf("ok - %s\n", what.c_str()); }

// The program under test, with the ways to look into it from outside.
class Target {
public:
    explicit Target(const std::wstring& exe) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + exe + L"\"";
        if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process_))
            throw Failure("cannot start " + Utf8(exe));
        CloseHandle(process_.hThread);
    }
    ~Target() {
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
        CloseHandle(process_.hProcess);
    }
    bool Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    HANDLE Process() const { return process_.hProcess; }
    DWORD Id() const { return process_.dwProcessId; }

    // A visible top-level window of the program with this class and caption.
    HWND TopWindow(const wchar_t* windowClass, const std::wstring& caption) const {
        struct Search {
            DWORD pid;
            const wchar_t* windowClass;
            const std::wstring* caption;
            HWND found;
        } search{Id(), windowClass, &caption, nullptr};
        EnumWindows(
            [](HWND hwnd, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD pid = 0;
                GetWindowThreadProcessId(hwnd, &pid);
                if (pid != s->pid || !IsWindowVisible(hwnd)) return TRUE;
                wchar_t name[64] = L"";
                GetClassNameW(hwnd, name, 64);
                if (lstrcmpW(name, s->windowClass) != 0) return TRUE;
                if (!s->caption->empty() && Text(hwnd) != *s->caption) return TRUE;
                s->found = hwnd;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // A dialog box of the program that shows now, with its caption.
    std::optional<std::wstring> OpenDialog() const {
        HWND dialog = TopWindow(L"#32770", L"");
        if (!dialog) return std::nullopt;
        return Text(dialog) + L": " + DialogText(dialog);
    }

    static LRESULT Send(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        // Wine's SendMessageTimeout answers 0 for a message whose result is 0; only an error set
        // with it means that the window did not answer.
        DWORD_PTR result = 0;
        SetLastError(0);
        if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result) &&
            GetLastError() != 0)
            throw Failure("the window did not answer message " + std::to_string(message) + " (error " +
                          std::to_string(GetLastError()) + ")");
        return static_cast<LRESULT>(result);
    }

    static std::wstring Text(HWND hwnd) {
        // A window that is going away (a dialog closing) gives no text; only a time-out fails.
        wchar_t text[4096] = L"";
        DWORD_PTR n = 0;
        SetLastError(0);
        if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                                 10000, &n) &&
            GetLastError() == ERROR_TIMEOUT)
            throw Failure("the window did not answer WM_GETTEXT");
        return std::wstring(text, std::min<size_t>(n, 4095));
    }

    // The texts of a dialog's static controls.
    static std::wstring DialogText(HWND dialog) {
        std::wstring all;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            wchar_t name[32] = L"";
            GetClassNameW(child, name, 32);
            if (lstrcmpiW(name, L"Static") == 0) all += Text(child);
        }
        return all;
    }

    // Memory in the program, for messages whose arguments point to memory: list-view and tab
    // messages do not carry their structures across processes.
    class Memory {
    public:
        Memory(const Target& target, size_t size) : process_(target.Process()), size_(size) {
            at_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
            if (!at_) throw Failure("VirtualAllocEx failed");
        }
        ~Memory() { VirtualFreeEx(process_, at_, 0, MEM_RELEASE); }
        Memory(const Memory&) = delete;
        Memory& operator=(const Memory&) = delete;
        LPARAM At(size_t offset = 0) const { return reinterpret_cast<LPARAM>(static_cast<char*>(at_) + offset); }
        void Write(const void* data, size_t n, size_t offset = 0) const {
            SIZE_T done = 0;
            if (!WriteProcessMemory(process_, static_cast<char*>(at_) + offset, data, n, &done) || done != n)
                throw Failure("WriteProcessMemory failed");
        }
        void Read(void* data, size_t n, size_t offset = 0) const {
            SIZE_T done = 0;
            if (!ReadProcessMemory(process_, static_cast<char*>(at_) + offset, data, n, &done) || done != n)
                throw Failure("ReadProcessMemory failed");
        }

    private:
        HANDLE process_;
        void* at_;
        size_t size_;
    };

private:
    PROCESS_INFORMATION process_{};
};

// Waits for `done`, failing at the deadline or when a message box turns up meanwhile.
void WaitFor(const Target& target, const std::string& what, const std::function<bool()>& done,
             int seconds = 60, bool dialogExpected = false) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (done()) return;
        // It may have ended, as awaited, between the two looks.
        if (!target.Running() && !done()) throw Failure("tolvane.exe ended while waiting for " + what);
        if (!dialogExpected) {
            if (auto dialog = target.OpenDialog())
                throw Failure("unexpected box while waiting for " + what + ": " + Utf8(*dialog));
        }
        if (Clock::now() > deadline) throw Failure("timed out waiting for " + what);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

HWND Control(HWND parent, int id) {
    HWND control = GetDlgItem(parent, id);
    if (!control) throw Failure("no control " + std::to_string(id));
    return control;
}

// The list view's cells and header, read through memory in the program.
class ListView {
public:
    ListView(const Target& target, HWND list) : list_(list), memory_(target, 64 * 1024) {}

    int Rows() const { return static_cast<int>(Target::Send(list_, LVM_GETITEMCOUNT)); }
    int Columns() const {
        return static_cast<int>(Target::Send(reinterpret_cast<HWND>(Target::Send(list_, LVM_GETHEADER)), HDM_GETITEMCOUNT));
    }
    int ColumnWidth(int c) const { return static_cast<int>(Target::Send(list_, LVM_GETCOLUMNWIDTH, c)); }

    std::wstring Cell(int row, int column) const {
        LVITEMW item{};
        item.iSubItem = column;
        item.cchTextMax = kTextChars;
        item.pszText = reinterpret_cast<wchar_t*>(memory_.At(kTextOffset));
        memory_.Write(&item, sizeof item);
        const auto n = static_cast<size_t>(Target::Send(list_, LVM_GETITEMTEXTW, row, memory_.At()));
        std::wstring text(n, L'\0');
        if (n) memory_.Read(text.data(), n * sizeof(wchar_t), kTextOffset);
        return text;
    }

    std::wstring Header(int column) const {
        HDITEMW item{};
        item.mask = HDI_TEXT;
        item.cchTextMax = kTextChars;
        item.pszText = reinterpret_cast<wchar_t*>(memory_.At(kTextOffset));
        memory_.Write(&item, sizeof item);
        HWND header = reinterpret_cast<HWND>(Target::Send(list_, LVM_GETHEADER));
        Target::Send(header, HDM_GETITEMW, column, memory_.At());
        std::vector<wchar_t> text(kTextChars);
        memory_.Read(text.data(), text.size() * sizeof(wchar_t), kTextOffset);
        return text.data();
    }

    // The cell's rectangle in the list view's client area.
    RECT CellRect(int row, int column) const {
        RECT r{LVIR_BOUNDS, column, 0, 0};
        memory_.Write(&r, sizeof r);
        if (!Target::Send(list_, LVM_GETSUBITEMRECT, row, memory_.At())) throw Failure("no such cell");
        memory_.Read(&r, sizeof r);
        if (column == 0) r.right = r.left + ColumnWidth(0);  // the first asks for the whole row
        return r;
    }

    // The middle of the cell, on the screen.
    POINT CellOnScreen(int row, int column) const {
        const RECT r = CellRect(row, column);
        POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(list_, &at);
        return at;
    }

    // A double-click on the cell, as the mouse gives it.
    void DoubleClick(int row, int column) const {
        const RECT r = CellRect(row, column);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Target::Send(list_, WM_LBUTTONDOWN, MK_LBUTTON, at);
        Target::Send(list_, WM_LBUTTONUP, 0, at);
        Target::Send(list_, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        Target::Send(list_, WM_LBUTTONUP, 0, at);
    }

    // A click on the cell, as the mouse gives it.
    void Click(int row, int column, bool shift = false) const {
        const RECT r = CellRect(row, column);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        const WPARAM keys = MK_LBUTTON | (shift ? MK_SHIFT : 0);
        // Sent, not posted: each is handled before the next call.
        Target::Send(list_, WM_LBUTTONDOWN, keys, at);
        Target::Send(list_, WM_LBUTTONUP, keys & ~MK_LBUTTON, at);
    }

private:
    static constexpr int kTextChars = 4096;
    static constexpr size_t kTextOffset = 1024;
    HWND list_;
    Target::Memory memory_;
};

std::wstring Clipboard() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (OpenClipboard(nullptr)) {
            std::wstring text;
            if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                    text = chars;
                    GlobalUnlock(data);
                }
            }
            CloseClipboard();
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw Failure("cannot open the clipboard");
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Expected {
    tolvane::VarTable table;
    std::string dump;
    std::vector<std::string> triggers;
    std::vector<std::string> names;  // the table's name list
    std::size_t scripts = 0;
};

// What the engine finds on the server, run here in the test's own process.
Expected EngineResults() {
    Expected expected;
    tolvane::ScanState state(tolvane::platform::UserCollation());
    tolvane::VarScanResult scan = tolvane::RunVariableScan(state, std::nullopt);
    if (!scan.filled) throw Failure("the engine could not scan D:\\Mirserver: " + scan.messages.front());
    expected.table = std::move(scan.table);
    expected.dump = state.FoundNames.AsText();
    expected.names = state.FoundNames.Entries();
    expected.scripts = state.ScriptFiles.size();
    tolvane::TriggerListing listing =
        tolvane::ListItemTriggers(state.ServerRoot, tolvane::platform::UserCollation());
    if (!listing.ok) throw Failure("the engine could not list the item triggers");
    expected.triggers = std::move(listing.lines);
    return expected;
}

struct Form {
    HWND form, groupBox, rootPath, pages, sheet1, sheet2, sheet3, varTable, scan, stdModeTable, listTriggers,
        help, helpTitle, selectRoot, status;
};

Form FindControls(HWND form) {
    Form f{};
    f.form = form;
    f.groupBox = Control(form, kIdGroupBox);
    f.rootPath = Control(f.groupBox, kIdRootPath);
    f.pages = Control(form, kIdPageControl);
    f.sheet1 = Control(form, kIdSheet1);
    f.sheet2 = Control(form, kIdSheet2);
    f.sheet3 = Control(form, kIdSheet3);
    f.varTable = Control(f.sheet1, kIdVarTable);
    f.scan = Control(f.sheet1, kIdScan);
    f.stdModeTable = Control(f.sheet2, kIdStdModeTable);
    f.listTriggers = Control(f.sheet2, kIdListTriggers);
    f.help = Control(f.sheet2, kIdHelp);
    f.helpTitle = Control(f.sheet2, kIdHelpTitle);
    f.selectRoot = Control(form, kIdSelectRoot);
    f.status = Control(form, kIdStatus);
    return f;
}

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

HWND StartAndFindForm(const Target& target) {
    HWND form = nullptr;
    WaitFor(target, "the window", [&] { return (form = target.TopWindow(kFormClass, L"Tolvane")) != nullptr; }, 120);
    return form;
}

void SelectTab(const Target& target, const Form& f, int index) {
    Target::Send(f.pages, TCM_SETCURFOCUS, index);
    const HWND sheet = index == 0 ? f.sheet1 : index == 1 ? f.sheet2 : f.sheet3;
    WaitFor(target, "the tab", [&] { return IsWindowVisible(sheet) != 0; }, 10);
}

void MouseButtonAt(POINT at, bool right);

// Clicks `control` as the mouse does: at its middle, where nothing may cover it, with the
// system's own button presses (a message to the control would pass by a window lying above it).
void MouseClick(HWND control, const std::string& what) {
    RECT r;
    GetWindowRect(control, &r);
    const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    HWND top = GetAncestor(control, GA_ROOT);
    SetForegroundWindow(top);
    const HWND under = WindowFromPoint(at);
    Check(under == control, what + ": the window under the mouse is the control itself");
    MouseButtonAt(at, false);
}

// Presses and lets go of a mouse button at `at` on the screen, with the system's own input.
void MouseButtonAt(POINT at, bool right) {
    SetCursorPos(at.x, at.y);
    INPUT presses[2]{};
    presses[0].type = presses[1].type = INPUT_MOUSE;
    presses[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    presses[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    SendInput(2, presses, sizeof(INPUT));
}

// Keys pressed and let go, as the keyboard gives them.
void PressKeys(std::initializer_list<WORD> keys) {
    for (WORD key : keys) {
        INPUT press[2]{};
        press[0].type = press[1].type = INPUT_KEYBOARD;
        press[0].ki.wVk = press[1].ki.wVk = key;
        press[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, press, sizeof(INPUT));
        Sleep(50);
    }
}

// A right-click on a row of a list, as the mouse does, and the first item of the context menu
// that opens, chosen with the keyboard.
void FirstOfContextMenu(const Target& target, HWND list, const ListView& rows, int row, const std::string& what) {
    SetForegroundWindow(GetAncestor(list, GA_ROOT));
    MouseButtonAt(rows.CellOnScreen(row, 0), true);
    HWND menu = nullptr;
    WaitFor(target, what + ": the context menu", [&] {
        menu = FindWindowW(L"#32768", nullptr);
        return menu && IsWindowVisible(menu);
    }, 10, true);
    PressKeys({VK_DOWN, VK_RETURN});
    WaitFor(target, what + ": the menu closed", [&] { return !IsWindowVisible(menu); }, 10, true);
}

void ClickAndWait(const Target& target, HWND button, const std::string& what, const std::function<bool()>& done) {
    PostMessageW(button, BM_CLICK, 0, 0);
    WaitFor(target, what, done);
}

// Every cell of the references list, as the shared layer makes the rows.
void CheckReferences(ListView& places, const tolvane::index::VarIndex& index,
                     const std::vector<tolvane::present::Place>& want) {
    namespace present = tolvane::present;
    CheckEqual(places.Rows(), static_cast<int>(want.size()), "references");
    for (int r = 0; r < places.Rows(); ++r) {
        const present::Place& p = want[static_cast<std::size_t>(r)];
        CheckText(places.Cell(r, 0), Widen(present::ShownPath(index.files[p.file].relative)), "reference file");
        CheckText(places.Cell(r, 1), std::to_wstring(p.line), "reference line");
        CheckText(places.Cell(r, 2), Widen(present::PlaceLabel(index, p)), "reference label");
        CheckText(places.Cell(r, 3), Widen(present::PlaceRoleWord(p)), "reference role");
        CheckText(places.Cell(r, 4), Widen(present::PlaceText(index, p)), "reference text");
    }
}

// What the program writes to its launch log for a double-click on `place`: the editor's
// arguments, the program as found (this one is nowhere), the command line.
std::string LaunchLog(const std::string& editorTemplate, const tolvane::index::VarIndex& index,
                      const tolvane::present::Place& place) {
    namespace present = tolvane::present;
    tolvane::platform::FileSystem fs;
    const present::EditorCommand command = present::MakeEditorCommand(
        editorTemplate, tolvane::platform::DecodeFileName(fs.NativePath(index.FilePath(place.file))), place.line,
        place.column);
    std::string log;
    for (const std::string& argument : command.argv) log += argument + "\n";
    return log + "\n" + present::MakeWindowsLaunch(command.argv, command.argv.front(), "").commandLine + "\n\n";
}

class Checker {
public:
    Checker(const Target& target, const Form& form, int dpi) : target_(target), f_(form), dpi_(dpi) {}

    int S(int pixels) const { return MulDiv(pixels, dpi_, 96); }

    // The control's place relative to its parent's client area, in pixels at 96 dpi.
    void Place(HWND control, HWND parent, int x, int y, int width, int height, const std::string& name) {
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        std::ostringstream got, want;
        got << r.left << "," << r.top << " " << (r.right - r.left) << "x" << (r.bottom - r.top);
        want << S(x) << "," << S(y) << " " << S(width) << "x" << S(height);
        CheckEqual(got.str(), want.str(), name + " place");
        Check(GetParent(control) == parent, name + " parent");
    }

    static std::string Corners(const RECT& r) {
        return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + ")";
    }

    // No visible control of `parent` lies over another one, so that no text is drawn under a
    // control.
    void NoControlOverlaps(HWND parent, const std::string& where) {
        std::vector<std::pair<HWND, RECT>> shown;
        for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (!IsWindowVisible(child)) continue;
            RECT r;  // a combo box's is its field: the list drops in a window of its own
            GetWindowRect(child, &r);
            shown.emplace_back(child, r);
        }
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                RECT both;
                if (IntersectRect(&both, &shown[i].second, &shown[j].second))
                    Check(false, where + ": control " + std::to_string(GetDlgCtrlID(shown[i].first)) + " " +
                                     Corners(shown[i].second) + " lies over control " +
                                     std::to_string(GetDlgCtrlID(shown[j].first)) + " " + Corners(shown[j].second));
            }
    }

    // The index window opens inside the work area, position and size, at any dpi.
    void IndexWindowInWorkArea() {
        SelectTab(target_, f_, 2);
        NoControlOverlaps(f_.sheet3, "the 变量索引 tab");
        PostMessageW(Control(f_.sheet3, kIdOwnWindow), BM_CLICK, 0, 0);
        HWND window = nullptr;
        WaitFor(target_, "the index window",
                [&] { return (window = target_.TopWindow(L"TolvaneIndexWindow", L"变量索引 - Tolvane")) != nullptr; }, 10);
        RECT work, frame;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        GetWindowRect(window, &frame);
        Check(frame.left >= work.left && frame.top >= work.top && frame.right <= work.right && frame.bottom <= work.bottom,
              "the index window inside the work area: " + std::to_string(frame.left) + "," + std::to_string(frame.top) +
                  " " + std::to_string(frame.right - frame.left) + "x" + std::to_string(frame.bottom - frame.top));
        NoControlOverlaps(window, "the index window");
        PostMessageW(window, WM_CLOSE, 0, 0);
        WaitFor(target_, "the index window closed", [&] { return !IsWindow(window); }, 10);
    }

    void Layout() {
        RECT client;
        GetClientRect(f_.form, &client);
        CheckEqual(static_cast<int>(client.right), S(662), "client width");
        CheckEqual(static_cast<int>(client.bottom), S(418), "client height");
        RECT frame;
        GetWindowRect(f_.form, &frame);
        CheckEqual(static_cast<int>(frame.left), 185, "window left");
        CheckEqual(static_cast<int>(frame.top), 0, "window top");
        const LONG_PTR style = GetWindowLongPtrW(f_.form, GWL_STYLE);
        Check((style & WS_THICKFRAME) && (style & WS_MINIMIZEBOX) && (style & WS_MAXIMIZEBOX) && (style & WS_SYSMENU),
              "sizeable frame with system menu, minimise and maximise");

        Place(f_.groupBox, f_.form, 0, 0, 660, 57, "rzgrpbx1");
        Place(f_.rootPath, f_.groupBox, 1, 17, 562, 21, "edt_RootPath");
        Place(f_.pages, f_.form, 4, 60, 655, 341, "rzpgcntrl1");
        Place(f_.varTable, f_.sheet1, 0, 0, 655, 268, "RzVarTabel");
        Place(f_.scan, f_.sheet1, 252, 274, 153, 33, "btn1");
        Place(f_.stdModeTable, f_.sheet2, 3, 3, 158, 273, "RzStdMod31");
        Place(f_.listTriggers, f_.sheet2, 3, 282, 158, 25, "btn2");
        Place(f_.help, f_.sheet2, 176, 42, 476, 265, "mmo1");
        Place(f_.helpTitle, f_.sheet2, 256, 12, 289, 24, "lbl1");
        Place(f_.selectRoot, f_.form, 569, 17, 85, 21, "btn_selectRoot");
        Place(Control(f_.sheet3, kIdSearch), f_.sheet3, 4, 4, 150, 21, "index search field");
        Place(Control(f_.sheet3, kIdRefresh), f_.sheet3, 252, 4, 50, 21, "刷新");
        Place(Control(f_.sheet3, kIdPlaces), f_.sheet3, 307, 50, 338, 140, "references");
        Place(Control(f_.sheet3, kIdCopy), f_.sheet3, 484, 194, 77, 21, "复制");
        Place(Control(f_.sheet3, kIdReserve), f_.sheet3, 565, 194, 80, 21, "申请编号");
        Place(Control(f_.sheet3, kIdFindings), f_.sheet3, 4, 236, 641, 74, "findings");
        CheckText(Target::Text(Control(f_.sheet3, kIdRefresh)), L"刷新", "刷新 caption");
        CheckText(Target::Text(Control(f_.sheet3, kIdCopy)), L"复制", "复制 caption");
        for (int id : {kIdFamilies, kIdNames, kIdPlaces, kIdFindings})
            Check((GetWindowLongPtrW(Control(f_.sheet3, id), GWL_STYLE) & LVS_OWNERDATA) != 0,
                  "index lists are virtual list views");
        Place(f_.status, f_.form, 0, 396, 662, 22, "stat1");
        Check((GetWindowLongPtrW(f_.status, GWL_STYLE) & SBARS_SIZEGRIP) != 0, "status bar with a size grip");

        CheckText(Target::Text(f_.rootPath), L"D:\\Mirserver", "edt_RootPath at start");
        Check((GetWindowLongPtrW(f_.rootPath, GWL_STYLE) & ES_READONLY) != 0, "edt_RootPath read-only");
        CheckText(Target::Text(Control(f_.groupBox, kIdGroupFrame)), L"服务端目录", "group box caption");
        CheckText(Target::Text(f_.scan), L"开始检测", "btn1 caption");
        CheckText(Target::Text(f_.listTriggers), L"检测", "btn2 caption");
        CheckText(Target::Text(f_.selectRoot), L"选择服务端", "btn_selectRoot caption");
        CheckText(Target::Text(f_.helpTitle), L"物品触发详解及使用帮助", "lbl1 caption");
        CheckText(Target::Text(f_.help), Widen(tolvane::present::HelpText("\r\n")), "help text");
        Check((GetWindowLongPtrW(f_.help, GWL_STYLE) & (ES_READONLY | ES_MULTILINE)) == (ES_READONLY | ES_MULTILINE),
              "mmo1 read-only, several lines");

        CheckEqual(static_cast<int>(Target::Send(f_.pages, TCM_GETITEMCOUNT)), 3, "tabs");
        Target::Memory memory(target_, 4096);
        const wchar_t* captions[] = {L"变量占用查询", L"物品触发占用查询", L"变量索引"};
        for (int i = 0; i < 3; ++i) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.cchTextMax = 256;
            item.pszText = reinterpret_cast<wchar_t*>(memory.At(1024));
            memory.Write(&item, sizeof item);
            Target::Send(f_.pages, TCM_GETITEMW, i, memory.At());
            wchar_t text[256] = L"";
            memory.Read(text, sizeof text, 1024);
            CheckText(text, captions[i], "tab caption");
        }
        CheckEqual(static_cast<int>(Target::Send(f_.pages, TCM_GETCURSEL)), 0, "first tab active");
        Check(IsWindowVisible(f_.sheet1) && !IsWindowVisible(f_.sheet2) && !IsWindowVisible(f_.sheet3),
              "first sheet shown");

        ListView vars(target_, f_.varTable), triggers(target_, f_.stdModeTable);
        Check((GetWindowLongPtrW(f_.varTable, GWL_STYLE) & LVS_OWNERDATA) != 0, "virtual list view");
        CheckEqual(vars.Columns(), 12, "RzVarTabel columns");
        const int widths[] = {50, 50, 50, 50, 50, 50, 50, 50, 80, 80, 80, 60};
        for (int c = 0; c < 12; ++c) {
            CheckEqual(vars.ColumnWidth(c), S(widths[c]), "RzVarTabel column width");
            CheckText(vars.Header(c), Widen(tolvane::kVarHeaders[static_cast<size_t>(c)]), "RzVarTabel header");
        }
        CheckEqual(vars.Rows(), 1, "RzVarTabel data rows at start");
        const RECT row = vars.CellRect(0, 1);
        CheckEqual(static_cast<int>(row.bottom - row.top), S(18), "row height");
        CheckEqual(static_cast<int>(row.top), S(18) + 1, "header row height");
        CheckEqual(triggers.Columns(), 1, "RzStdMod31 columns");
        CheckEqual(triggers.ColumnWidth(0), S(146), "RzStdMod31 column width");
        CheckText(triggers.Header(0), L"StdMode31", "RzStdMod31 header");
        CheckEqual(triggers.Rows(), 4, "RzStdMod31 data rows at start");
    }

    // Resizing moves and stretches the status bar only; every other control keeps its place.
    void Resizing() {
        const std::vector<HWND> fixed = {f_.groupBox, f_.rootPath, f_.pages, f_.sheet1, f_.varTable, f_.scan,
                                         f_.selectRoot};
        auto places = [&] {
            std::vector<RECT> rects;
            for (HWND control : fixed) {
                RECT r;
                GetWindowRect(control, &r);
                MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
                rects.push_back(r);
            }
            return rects;
        };
        auto same = [](const std::vector<RECT>& a, const std::vector<RECT>& b) {
            for (size_t i = 0; i < a.size(); ++i)
                if (!EqualRect(&a[i], &b[i])) return false;
            return true;
        };
        const std::vector<RECT> before = places();
        RECT frame;
        GetWindowRect(f_.form, &frame);
        for (SIZE size : {SIZE{S(1000), S(700)}, SIZE{S(300), S(200)}, SIZE{frame.right - frame.left, frame.bottom - frame.top}}) {
            SetWindowPos(f_.form, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            RECT client, status;
            WaitFor(target_, "the new size", [&] {
                GetClientRect(f_.form, &client);
                GetWindowRect(f_.status, &status);
                MapWindowPoints(nullptr, f_.form, reinterpret_cast<POINT*>(&status), 2);
                return status.top == client.bottom - S(22) && status.right == client.right;
            }, 10);
            Check(status.left == 0 && status.bottom == client.bottom, "the status bar spans the bottom edge");
            Check(same(places(), before), "no other control moves or grows");
        }
        Check((GetWindowLongPtrW(ListView_GetHeader(f_.stdModeTable), GWL_STYLE) & HDS_NOSIZING) &&
                  !(GetWindowLongPtrW(ListView_GetHeader(f_.varTable), GWL_STYLE) & HDS_NOSIZING),
              "only RzVarTabel's columns can be resized");
    }

    // The focus goes round the controls in their order, Tab by Tab.
    void TabOrder() {
        SetForegroundWindow(f_.form);
        DWORD thread = GetWindowThreadProcessId(f_.form, nullptr);
        auto focus = [&] {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            GetGUIThreadInfo(thread, &info);
            return info.hwndFocus;
        };
        // Tab as the keyboard gives it: to the focused control, through the message queue.
        auto press = [&](HWND to) { PostMessageW(to, WM_KEYDOWN, VK_TAB, 0); };
        auto chain = [&](std::vector<HWND> expected) {
            for (size_t i = 1; i < expected.size(); ++i) {
                HWND from = expected[i - 1];
                if (from == f_.varTable) {
                    // It moves between its 12 cells first and keeps the focus meanwhile.
                    for (int cell = 1; cell < 12; ++cell) press(from);
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    Check(focus() == from, "Tab moves between the cells of RzVarTabel");
                }
                press(from);
                WaitFor(target_, "the focus to leave control " + std::to_string(GetDlgCtrlID(from)),
                        [&] { return focus() != from; }, 10);
                Check(focus() == expected[i], "Tab after control " + std::to_string(GetDlgCtrlID(from)) +
                                                   " goes to " + std::to_string(GetDlgCtrlID(expected[i])) +
                                                   ", not " + std::to_string(GetDlgCtrlID(focus())));
            }
        };
        WaitFor(target_, "the focus on edt_RootPath", [&] { return focus() == f_.rootPath; }, 10);
        chain({f_.rootPath, f_.pages, f_.varTable, f_.scan, f_.selectRoot, f_.rootPath});
        SelectTab(target_, f_, 1);
        chain({f_.rootPath, f_.pages, f_.stdModeTable, f_.listTriggers, f_.help, f_.selectRoot, f_.rootPath});
        SelectTab(target_, f_, 0);
    }

    void VariableScan(const Expected& expected, const std::string& dumpPath) {
        SelectTab(target_, f_, 0);
        ListView vars(target_, f_.varTable);
        const int rows = static_cast<int>(expected.table.Rows());
        ClickAndWait(target_, f_.scan, "the variable table", [&] {
            return vars.Rows() == rows && ReadFileBytes(dumpPath) == expected.dump;
        });
        for (int c = 0; c < 12; ++c) {
            const auto& names = expected.table.columns[static_cast<size_t>(c)];
            for (int r = 0; r < rows; ++r) {
                const std::wstring want =
                    r < static_cast<int>(names.size()) ? Shown(names[static_cast<size_t>(r)]) : L"";
                CheckText(vars.Cell(r, c), want, "RzVarTabel cell " + std::to_string(c) + "," + std::to_string(r + 1));
            }
        }
        CheckText(vars.Header(11), L"逻辑变量", "column 11 keeps its header");
    }

    // The 变量索引 tab after 开始检测: the status bar, the answers, the references, the free
    // numbers and the editor started on a double-click, each as the engine's index has them.
    // A click on an answer too long for the tab (or 单独窗口) moves the view into a window of its own at its first size, with the shared
    // captions, room for many references, and the findings' filters; closing it puts the view
    // back. Left open, it is where the next start shows the view.
    HWND IndexWindow() {
        SelectTab(target_, f_, 2);
        // An answer too long for the tab's line: a click on it, as the mouse does, opens the window.
        HWND search = Control(f_.sheet3, kIdSearch), answer = Control(f_.sheet3, kIdAnswer);
        SetWindowTextW(search, L"一个很长很长的变量名字的一部分，没有哪个变量的名字里有这一段文字以及更多的文字");
        PostMessageW(search, WM_KEYDOWN, VK_RETURN, 0);
        WaitFor(target_, "the long answer", [&] { return Target::Text(answer).find(L"没有名字含有") != std::wstring::npos; }, 10);
        MouseClick(answer, "the answer too long for its line");
        HWND window = nullptr;
        WaitFor(target_, "the index window",
                [&] { return (window = target_.TopWindow(L"TolvaneIndexWindow", L"变量索引 - Tolvane")) != nullptr; }, 10);
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const auto [width, height] =
            tolvane::present::FirstIndexWindowSize(dpi_, work.right - work.left, work.bottom - work.top);
        RECT client;
        GetClientRect(window, &client);
        CheckEqual(std::to_string(client.right) + "x" + std::to_string(client.bottom),
                   std::to_string(width) + "x" + std::to_string(height), "the index window's first size");
        HWND places = Control(window, kIdPlaces);
        Check(Target::Send(places, LVM_GETCOUNTPERPAGE) >= 20, "at least 20 reference rows in the index window");
        ListView names(target_, Control(window, kIdNames));
        const auto& want = tolvane::present::captions::kNameColumns;
        for (int c = 0; c < static_cast<int>(want.size()); ++c)
            CheckText(names.Header(c), Widen(want[static_cast<std::size_t>(c)]), "the shared name captions");
        Check(IsWindowVisible(Control(window, kIdKind)) && IsWindowVisible(Control(window, kIdFindingFilter)),
              "the findings' filters in the index window");
        Check(IsWindowVisible(Control(f_.sheet3, kIdBackHere)) != 0, "放回此处 on the tab");
        NoControlOverlaps(window, "the index window");
        return window;
    }

    // In the index window: a double-click on a 备注 cell edits the note in place and Enter writes
    // it to the server's notes file; 申请编号 notes the lowest free number with the purpose asked
    // for and answers for it; 导出… writes the names and the findings shown to the file chosen in
    // the save dialog.
    void NotesAndExport(HWND window, const std::wstring& launchLog) {
        using namespace tolvane;
        const std::string notesFile = std::string(kDefaultServerRoot) + "tolvane-notes.txt";
        DeleteFileA(notesFile.c_str());
        // The P family chosen through a look-up.
        HWND search = Control(window, kIdSearch);
        SetWindowTextW(search, L"P1");
        PostMessageW(search, WM_KEYDOWN, VK_RETURN, 0);
        WaitFor(target_, "申请编号 enabled for P", [&] { return IsWindowEnabled(Control(window, kIdReserve)) != 0; }, 10);
        ListView names(target_, Control(window, kIdNames));
        WaitFor(target_, "names to note", [&] { return names.Rows() > 0; }, 10);
        const std::string first = Utf8(names.Cell(0, 0));
        names.DoubleClick(0, 4);
        HWND field = nullptr;
        WaitFor(target_, "the note's field", [&] { return (field = GetDlgItem(Control(window, kIdNames), kIdNoteEdit)) != nullptr; }, 10);
        Target::Send(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"转生次数"));
        PostMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
        WaitFor(target_, "the note in the notes file",
                [&] { return ReadFileBytes(notesFile) == first + " = 转生次数\r\n"; }, 10);
        WaitFor(target_, "the note in the names list", [&] { return names.Cell(0, 4) == L"转生次数"; }, 10);

        PostMessageW(Control(window, kIdReserve), BM_CLICK, 0, 0);
        HWND box = nullptr;
        WaitFor(target_, "the 申请编号 box", [&] { return (box = target_.TopWindow(L"#32770", L"申请编号")) != nullptr; }, 10, true);
        Target::Send(Control(box, kIdPurposeText), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"签到"));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        std::string reserved;
        WaitFor(target_, "the reserved name answered", [&] {
            reserved = Utf8(Target::Text(Control(window, kIdSearch)));
            return Target::Text(Control(window, kIdAnswer)) == Widen(reserved + " 未使用 · 已预留：签到");
        }, 10);
        CheckEqual(ReadFileBytes(notesFile), first + " = 转生次数\r\n" + reserved + " = 签到\r\n", "the notes file");

        // Export through the save dialog.
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        auto exportTo = [&](int command, const std::wstring& file) {
            DeleteFileW(file.c_str());
            PostMessageW(window, WM_COMMAND, command, 0);
            HWND dialog = nullptr;
            WaitFor(target_, "the save dialog", [&] { return (dialog = target_.TopWindow(L"#32770", L"导出为 CSV")) != nullptr; }, 20, true);
            HWND name = GetDlgItem(dialog, 0x047C);  // cmb13: the file name
            if (!name) name = GetDlgItem(dialog, 0x0480);  // edt1
            Check(name != nullptr, "the save dialog's file name field");
            Target::Send(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            std::string bytes;
            // Wine's dialog goes through a box without a caption as it closes.
            WaitFor(target_, "the exported file", [&] { return !(bytes = ReadFileBytes(Utf8(file))).empty(); }, 20, true);
            std::vector<std::string> lines;
            for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
                lines.push_back(bytes.substr(at, end - at));
            return lines;
        };
        const auto nameRows = exportTo(kIdExportNames, std::wstring(temp) + L"names.csv");
        CheckEqual(std::to_string(nameRows.size()), std::to_string(names.Rows() + 1), "a row for each name shown");
        CheckEqual(nameRows.front(), std::string("\xEF\xBB\xBF名称,类别,读,写,处,首次位置,备注"), "the names' header");
        // The reserved number is a row of its own, before or after the noted name by number.
        std::string noted, reservedRow;
        for (std::size_t i = 1; i < nameRows.size(); ++i) {
            if (nameRows[i].rfind(first + ",", 0) == 0) noted = nameRows[i];
            if (nameRows[i].rfind(reserved + ",", 0) == 0) reservedRow = nameRows[i];
        }
        Check(noted.size() > std::string(",转生次数").size() &&
                  noted.substr(noted.size() - std::string(",转生次数").size()) == ",转生次数",
              "the first name with its note: " + noted);
        CheckEqual(reservedRow, reserved + ",P,,,0,,签到", "the reserved name's row");
        ListView findings(target_, Control(window, kIdFindings));
        const auto findingRows = exportTo(kIdExportFindings, std::wstring(temp) + L"findings.csv");
        CheckEqual(std::to_string(findingRows.size()), std::to_string(findings.Rows() + 1), "a row for each finding shown");
        CheckEqual(findingRows.front(), std::string("\xEF\xBB\xBF类别,文件,行,说明"), "the findings' header");

        // 取消预留 on the reserved number's context menu: its note goes.
        int reservedAt = -1;
        WaitFor(target_, "the reserved row", [&] {
            for (int r = 0; r < names.Rows() && reservedAt < 0; ++r)
                if (Utf8(names.Cell(r, 0)) == reserved) reservedAt = r;
            return reservedAt >= 0;
        }, 10);
        FirstOfContextMenu(target_, Control(window, kIdNames), names, reservedAt, "取消预留");
        WaitFor(target_, "the reservation taken back", [&] { return ReadFileBytes(notesFile) == first + " = 转生次数\r\n"; }, 10);

        // 打开脚本 on a finding's context menu: the editor at the finding's line.
        int withFile = -1;
        for (int r = 0; r < findings.Rows() && withFile < 0; ++r)
            if (!findings.Cell(r, 1).empty() && !findings.Cell(r, 2).empty()) withFile = r;
        Check(withFile >= 0, "a finding in a file");
        const std::string line = Utf8(findings.Cell(withFile, 2));
        DeleteFileW(launchLog.c_str());
        FirstOfContextMenu(target_, Control(window, kIdFindings), findings, withFile, "打开脚本");
        const std::string logPath = Utf8(launchLog);
        WaitFor(target_, "the editor's command", [&] { return !ReadFileBytes(logPath).empty(); }, 10);
        Check(ReadFileBytes(logPath).find(":" + line + ":1\n") != std::string::npos,
              "the editor at the finding's line " + line + ": " + ReadFileBytes(logPath));
        DeleteFileA(notesFile.c_str());
    }

    // Notes that cannot be read (UTF-16 saved without a byte order mark) may reserve any number:
    // an unused name is uncertain and says why, and the warning line says what kept the notes
    // from counting. Readable again, the answer is the all-clear.
    void NotesCannotBeRead(HWND window) {
        const std::string notesFile = std::string(tolvane::kDefaultServerRoot) + "tolvane-notes.txt";
        HWND search = Control(window, kIdSearch), answer = Control(window, kIdAnswer);
        HWND warning = Control(window, kIdWarning);
        std::ofstream(notesFile, std::ios::binary) << std::string("P\0" "9\0" "9\0" "7\0" "=\0" "x\0", 12);
        PostMessageW(f_.form, tolvane::win::kIndexChangedMessage, 0, 0);
        SetWindowTextW(search, L"P997");
        PostMessageW(search, WM_KEYDOWN, VK_RETURN, 0);  // answered again when the notes are read
        WaitFor(target_, "the uncertain answer",
                [&] { return Target::Text(answer) == L"P997 未使用（不确定：备注文件未能读取）"; }, 20);
        const std::wstring said = Target::Text(warning);
        Check(said.rfind(L"备注文件无法读取，已预留的编号可能显示为未使用：", 0) == 0 &&
                  said.find(L"tolvane-notes.txt") != std::wstring::npos &&
                  said.find(L"备注文件未能读取（已预留的编号也可能列在这里）") != std::wstring::npos,
              "the warning line says the notes could not be read: " + Utf8(said));
        Check(DeleteFileA(notesFile.c_str()) != 0, "the notes file removed");
        PostMessageW(f_.form, tolvane::win::kIndexChangedMessage, 0, 0);
        WaitFor(target_, "the certain answer", [&] { return Target::Text(answer) == L"P997 未使用"; }, 20);
        // What stays is what the gom engine's ranges say (not confirmed), nothing of the notes.
        WaitFor(target_, "the notes' warning gone", [&] { return Target::Text(warning).find(L"备注文件") == std::wstring::npos; }, 10);
    }

    // A script written by another program: the folder watcher's notification re-indexes it,
    // and so does the change message posted here by hand (another program's, which names
    // nothing: every file is compared); the view stays on the name asked for and shows its new
    // references, and the status says what changed.
    void FollowsChanges(HWND window) {
        const std::string script = std::string(tolvane::kDefaultServerRoot) + "Mir200\\Envir\\QuestDiary\\follow.txt";
        HWND search = Control(window, kIdSearch), answer = Control(window, kIdAnswer);
        ListView places(target_, Control(window, kIdPlaces));
        SetWindowTextW(search, L"P998");
        PostMessageW(search, WM_KEYDOWN, VK_RETURN, 0);
        WaitFor(target_, "P998 unused", [&] { return Target::Text(answer).rfind(L"P998 未使用", 0) == 0; }, 10);
        std::ofstream(script, std::ios::binary) << "[@f]\r\n#ACT\r\nMOV P998 1\r\n";
        WaitFor(target_, "the notification's re-index", [&] { return Target::Text(answer).rfind(L"P998 已使用", 0) == 0; }, 20);
        WaitFor(target_, "the reference", [&] { return places.Rows() == 1; }, 10);
        Check(Target::Text(Control(window, kIdSummary)).find(L"改动 1 个脚本") != std::wstring::npos,
              "the status says what changed: " + Utf8(Target::Text(Control(window, kIdSummary))));

        std::ofstream(script, std::ios::binary) << "[@f]\r\n#ACT\r\nMOV P998 1\r\nMOV P998 2\r\n";
        PostMessageW(f_.form, tolvane::win::kIndexChangedMessage, 0, 0);
        WaitFor(target_, "the posted change's re-index", [&] { return places.Rows() == 2; }, 20);
        CheckText(Target::Text(search), L"P998", "the name asked for stays");

        // A script the index has, changed: the notification names it, and it alone is read.
        std::ofstream(script, std::ios::binary) << "[@f]\r\n#ACT\r\nMOV P998 1\r\nMOV P998 2\r\nMOV P998 3\r\n";
        WaitFor(target_, "the named change's re-index", [&] { return places.Rows() == 3; }, 20);
        DeleteFileA(script.c_str());
        WaitFor(target_, "the deletion's re-index", [&] { return Target::Text(answer).rfind(L"P998 未使用", 0) == 0; }, 20);
    }

    // A label typed in the search field, in a script written meanwhile: the answer and the
    // references list are the shared layer's for the engine's index, and a double-click on a
    // place that leads to it starts the editor at that place.
    void Labels(HWND window, const std::string& editorTemplate, const std::wstring& launchLog) {
        using namespace tolvane;
        const std::string script = std::string(kDefaultServerRoot) + "Mir200\\Envir\\QuestDiary\\labels.txt";
        const std::string lingJiang = "\xC1\xEC\xBD\xB1";  // 领奖
        std::ofstream(script, std::ios::binary) << "[@main]\r\n#SAY\r\n<go/@" + lingJiang + ">\r\n[@" + lingJiang +
                                                       "]\r\n#ACT\r\nGOTO @main\r\n[@next]\r\n#ACT\r\nDELAYGOTO 10 @" +
                                                       lingJiang + "\r\nGOTO @nowhere\r\n";
        std::vector<tolvane::Said> problems;
        const index::Profiles profiles = index::Profiles::WithUserFile(problems);
        index::IndexOptions options;
        options.profile = profiles.Find("gom");
        const present::IndexLabels labels(
            std::make_shared<const index::VarIndex>(index::BuildIndex(std::string(kDefaultServerRoot), options)));
        HWND search = Control(window, kIdSearch), answer = Control(window, kIdAnswer);
        ListView places(target_, Control(window, kIdPlaces));
        present::SearchAnswer want;
        for (const std::string& typed : {std::string("@nowhere"), "[@" + lingJiang + "]"}) {
            const std::string typedUtf8 = Utf8(Shown(typed));
            want = present::Search(labels.index.get(), profiles, *options.profile, typedUtf8, "", nullptr, &labels.map);
            SetWindowTextW(search, Widen(typedUtf8).c_str());
            PostMessageW(search, WM_KEYDOWN, VK_RETURN, 0);  // answered again once the script is indexed
            WaitFor(target_, "the answer to " + typedUtf8, [&] { return Target::Text(answer) == Widen(want.text); }, 20);
            WaitFor(target_, "the places of " + typedUtf8,
                    [&] { return places.Rows() == static_cast<int>(want.places.size()); }, 10);
            CheckReferences(places, *labels.index, want.places);
        }
        Check(want.kind == present::SearchAnswer::Kind::Label, "[@领奖] is defined");
        CheckEqual(want.places.size(), std::size_t{3}, "[@领奖]: its definition, a link and a jump");

        DeleteFileW(launchLog.c_str());
        places.DoubleClick(2, 1);
        const std::string logPath = Utf8(launchLog);
        WaitFor(target_, "the editor's command", [&] { return !ReadFileBytes(logPath).empty(); }, 10);
        CheckEqual(ReadFileBytes(logPath), LaunchLog(editorTemplate, *labels.index, want.places[2]),
                   "the editor's command at the jump");
        DeleteFileA(script.c_str());
        WaitFor(target_, "the script's removal", [&] { return Target::Text(answer) == Widen("[@领奖] 未定义"); }, 20);
    }

    void IndexTab(const Expected& expected, const std::string& editorTemplate, const std::wstring& launchLog) {
        using namespace tolvane;
        std::vector<tolvane::Said> problems;
        const index::Profiles profiles = index::Profiles::WithUserFile(problems);
        const index::Profile* engine = profiles.Find("gom");
        Check(engine != nullptr, "the gom engine");
        index::IndexOptions options;
        options.profile = engine;
        const index::VarIndex index = index::BuildIndex(std::string(kDefaultServerRoot), options);

        // The status bar: the scan's counts, then what the table leaves out once the index is there.
        std::size_t names = 0;
        for (const auto& column : expected.table.columns) names += column.size();
        std::string scan = present::ScanStatusText(names, expected.scripts, 0);
        scan.resize(scan.rfind(" · "));
        const std::size_t missing = present::MissingFromTable(index, expected.names);
        HWND summary = Control(f_.sheet3, kIdSummary);
        std::string counts = present::IndexSummaryText(index, 0);
        counts.resize(counts.find("处") + std::string("处").size());
        WaitFor(target_, "the index after 开始检测",
                [&] { return Target::Text(summary).rfind(Widen(counts), 0) == 0; });
        NoControlOverlaps(f_.sheet3, "the 变量索引 tab");
        // The index made by 开始检测 follows the scripts as one made by 刷新 does.
        FollowsChanges(f_.sheet3);
        // The findings' file column takes the room the text leaves: the sample's paths are longer
        // than the column's narrowest width.
        Check(Target::Send(Control(f_.sheet3, kIdFindings), LVM_GETCOLUMNWIDTH, 1) > S(150),
              "the findings' file column wider than its narrowest");
        const std::wstring status = Target::Text(f_.status);
        Check(status.rfind(Widen(scan), 0) == 0, "status bar after the scan: " + Utf8(status));
        if (missing) {
            const std::wstring tail = Widen(present::MissingFromTableText(missing));
            Check(status.size() > tail.size() && status.compare(status.size() - tail.size(), tail.size(), tail) == 0,
                  "status bar names the variables the table leaves out: " + Utf8(status));
        }

        SelectTab(target_, f_, 2);
        ListView families(target_, Control(f_.sheet3, kIdFamilies)), places(target_, Control(f_.sheet3, kIdPlaces));
        CheckEqual(families.Rows(), static_cast<int>(present::Families(index, *engine).size()), "families");

        // The numbered variable with the most references.
        const index::Variable* used = nullptr;
        for (const auto& v : index.variables)
            if (v.kind == index::FamilyKind::Numbered && (!used || v.refs.size() > used->refs.size())) used = &v;
        Check(used != nullptr, "the fixture uses a numbered variable");
        const std::string typedUsed =
            std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(used->family[0])))) + "0" +
            std::to_string(used->number);
        HWND search = Control(f_.sheet3, kIdSearch), answer = Control(f_.sheet3, kIdAnswer);
        for (const std::string& typed : {std::string("P1200"), std::string("xyz"), std::string("P998"), typedUsed}) {
            const present::SearchAnswer want = present::Search(&index, profiles, *engine, typed);
            Target::Send(search, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
            Target::Send(answer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
            SetWindowTextW(search, Widen(typed).c_str());
            PostMessageW(search, WM_KEYDOWN, VK_RETURN, 0);
            WaitFor(target_, "the answer to " + typed, [&] { return Target::Text(answer) == Widen(want.text); }, 10);
        }

        const std::vector<present::Place> want = present::PlacesOf(index, *used, present::RoleFilter::All);
        WaitFor(target_, "the references of " + used->name,
                [&] { return places.Rows() == static_cast<int>(want.size()); }, 10);
        CheckReferences(places, index, want);
        CheckText(Target::Text(Control(f_.sheet3, kIdFree)),
                  Widen(present::FreeNumbersOf(index, *engine, used->family).text), "free numbers");

        // 编辑器… shows the command kept in settings.ini.
        PostMessageW(Control(f_.sheet3, kIdEditor), BM_CLICK, 0, 0);
        HWND box = nullptr;
        WaitFor(target_, "the 编辑器命令 box",
                [&] { return (box = target_.TopWindow(L"#32770", L"编辑器命令")) != nullptr; }, 10, true);
        CheckText(Target::Text(Control(box, kIdEditorText)), Widen(editorTemplate), "the editor command in its box");
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        WaitFor(target_, "the box to close", [&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10, true);

        // A double-click on a reference starts the editor with the place filled in.
        places.DoubleClick(0, 1);
        const std::string logPath = Utf8(launchLog);
        WaitFor(target_, "the editor's command", [&] { return !ReadFileBytes(logPath).empty(); }, 10);
        CheckEqual(ReadFileBytes(logPath), LaunchLog(editorTemplate, index, want.front()), "the editor's command");

        // A double-click on a name of the classic table asks the index tab about it.
        SelectTab(target_, f_, 0);
        ListView vars(target_, f_.varTable);
        Target::Send(f_.varTable, LVM_SCROLL, static_cast<WPARAM>(-S(2000)), 0);  // the first column in view
        vars.DoubleClick(0, 0);
        const std::string name = present::NameOfTableCell(0, Utf8(Shown(expected.table.columns[0].at(0))));
        WaitFor(target_, "the index tab", [&] { return IsWindowVisible(f_.sheet3) != 0; }, 10);
        CheckText(Target::Text(search), Widen(name), "the name from the table in the search field");
        SelectTab(target_, f_, 0);
    }

    void TriggerListing(const Expected& expected) {
        SelectTab(target_, f_, 1);
        ListView triggers(target_, f_.stdModeTable);
        const int rows = static_cast<int>(expected.triggers.size());
        ClickAndWait(target_, f_.listTriggers, "the item-trigger table", [&] { return triggers.Rows() == rows; });
        for (int r = 0; r < rows; ++r)
            CheckText(triggers.Cell(r, 0), Shown(expected.triggers[static_cast<size_t>(r)]), "RzStdMod31 cell");
    }

    void Copy(const Expected& expected) {
        SelectTab(target_, f_, 0);
        ListView vars(target_, f_.varTable);
        // The first column with two names; its second cell.
        int column = -1;
        for (int c = 0; c < 12 && column < 0; ++c)
            if (expected.table.columns[static_cast<size_t>(c)].size() >= 2) column = c;
        Check(column >= 0, "the fixture has a column with two names");
        vars.Click(1, column);
        Target::Send(f_.varTable, WM_COPY);
        CheckText(Clipboard(), Shown(expected.table.columns[static_cast<size_t>(column)][1]), "copied cell");

        // A range of the item-trigger table, by Shift and click.
        Check(expected.triggers.size() >= 2, "the fixture has two item triggers");
        SelectTab(target_, f_, 1);
        ListView triggers(target_, f_.stdModeTable);
        triggers.Click(0, 0);
        triggers.Click(1, 0, true);
        Target::Send(f_.stdModeTable, WM_COPY);
        CheckText(Clipboard(), Shown(expected.triggers[0]) + L"\r\n" + Shown(expected.triggers[1]), "copied range");
        SelectTab(target_, f_, 0);
    }

    HWND WaitForPicker() {
        HWND picker = nullptr;
        WaitFor(target_, "the folder picker", [&] {
            return (picker = target_.TopWindow(L"#32770", L"请选择传奇服务端目录")) != nullptr;
        }, 30, true);
        return picker;
    }

    void Choose(HWND picker, const std::wstring& folder) {
        Target::Memory path(target_, (folder.size() + 1) * sizeof(wchar_t));
        path.Write(folder.c_str(), (folder.size() + 1) * sizeof(wchar_t));
        Target::Send(picker, BFFM_SETSELECTIONW, TRUE, path.At());
    }

    // The folder picker: cancelled, confirmed, reopened at the confirmed folder, and a folder
    // that the code page cannot spell.
    void FolderChoice(const std::wstring& unusable) {
        SelectTab(target_, f_, 0);
        ListView vars(target_, f_.varTable);
        MouseClick(f_.selectRoot, "选择服务端");
        HWND picker = WaitForPicker();
        CheckEqual(vars.Rows(), 1, "the variable table emptied to two rows while the picker shows");
        for (int c = 0; c < 12; ++c) CheckText(vars.Cell(0, c), L"", "emptied cell");
        PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
        WaitFor(target_, "the picker to close", [&] { return !IsWindow(picker); }, 30, true);
        CheckText(Target::Text(f_.rootPath), L"D:\\Mirserver", "Cancel keeps the server");

        PostMessageW(f_.selectRoot, BM_CLICK, 0, 0);
        picker = WaitForPicker();
        Choose(picker, L"D:\\Mirserver");
        PostMessageW(picker, WM_COMMAND, IDOK, 0);
        WaitFor(target_, "the picker to close", [&] { return !IsWindow(picker); }, 30, true);
        CheckText(Target::Text(f_.rootPath), L"D:\\Mirserver\\", "OK sets the server, with a backslash");

        // It opens at the folder confirmed last.
        PostMessageW(f_.selectRoot, BM_CLICK, 0, 0);
        picker = WaitForPicker();
        WaitFor(target_, "the picker's status line", [&] {
            return Target::DialogText(picker).find(L"D:\\Mirserver") != std::wstring::npos;
        }, 10, true);
        Choose(picker, unusable);
        PostMessageW(picker, WM_COMMAND, IDOK, 0);
        HWND box = nullptr;
        // The title follows the program file's name: tolvane.exe gives "tolvane".
        WaitFor(target_, "the error box", [&] { return (box = target_.TopWindow(L"#32770", L"tolvane")) != nullptr; },
                30, true);
        const std::wstring text = Target::DialogText(box);
        Check(text.rfind(L"Cannot use folder \"", 0) == 0 && text.find(L"code page 936 cannot hold.") != std::wstring::npos,
              "the error box says the code page cannot hold the folder: " + Utf8(text));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        WaitFor(target_, "the error box to close", [&] { return !IsWindow(box); }, 10, true);
        CheckText(Target::Text(f_.rootPath), L"D:\\Mirserver\\", "an unusable folder changes no server");
    }

private:
    const Target& target_;
    Form f_;
    int dpi_;
};

void CloseAndWait(const Target& target, HWND form) {
    PostMessageW(form, WM_CLOSE, 0, 0);
    WaitFor(target, "tolvane.exe to end", [&] { return !target.Running(); }, 30);
    DWORD code = 1;
    GetExitCodeProcess(target.Process(), &code);
    CheckEqual(static_cast<int>(code), 0, "exit status");
}

// The program file's resources: its icon is the shared picture, pixel for pixel; its manifest
// asks for common controls 6 and system DPI awareness; its version names the program.
void CheckResources(const std::wstring& exe) {
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    Check(module != nullptr, "tolvane.exe opens as a resource file");
    auto bytes = [&](LPCWSTR type, LPCWSTR name) {
        HRSRC found = FindResourceW(module, name, type);
        if (!found) return std::string();
        const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
        return std::string(data, SizeofResource(module, found));
    };
    using namespace tolvane::present;
    const std::string group = bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    Check(group.size() == 6 + 14, "one icon picture");
    const auto* entry = reinterpret_cast<const unsigned char*>(group.data() + 6);
    Check(entry[0] == kIconSize && entry[1] == kIconSize && entry[2] == 16, "32 x 32 in 16 colours");
    const std::string image = bytes(RT_ICON, MAKEINTRESOURCEW(entry[12] | (entry[13] << 8)));
    Check(image.size() == 40 + 64 + 512 + 128, "the icon's bitmap size");
    const auto* pixels = reinterpret_cast<const unsigned char*>(image.data() + 40 + 64);
    const unsigned char* mask = pixels + 512;
    std::string wrong;
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const int row = kIconSize - 1 - y;  // bottom-up
            const int colour = (pixels[row * 16 + x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
            const bool clear = (mask[row * 4 + x / 8] >> (7 - x % 8)) & 1;
            const int want = IconPixel(x, y);
            if (clear != (want < 0) || (want >= 0 && colour != want))
                wrong += " " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    Check(wrong.empty(), "the icon is the shared picture; pixels differ at" + wrong);
    const std::string manifest = bytes(RT_MANIFEST, MAKEINTRESOURCEW(1));
    Check(manifest.find("Microsoft.Windows.Common-Controls") != std::string::npos &&
              manifest.find("version=\"6.0.0.0\"") != std::string::npos,
          "manifest: common controls 6");
    Check(manifest.find(">true</dpiAware>") != std::string::npos, "manifest: system DPI aware");
    FreeLibrary(module);

    DWORD ignored = 0;
    std::vector<char> version(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
    Check(!version.empty() && GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(version.size()), version.data()),
          "version resource");
    wchar_t* product = nullptr;
    UINT length = 0;
    Check(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\ProductName", reinterpret_cast<void**>(&product), &length) &&
              std::wstring(product) == L"Tolvane",
          "version: product name");
}

int RunTest(const std::wstring& exe, const std::wstring& unusable) {
    CheckResources(exe);
    Pass("icon, manifest and version of tolvane.exe");
    const std::string dumpPath = "C:\\Varr.txt";
    DeleteFileA(dumpPath.c_str());
    const Expected expected = EngineResults();
    Check(expected.table.Rows() > 1 && !expected.triggers.empty(), "the fixture gives names and triggers");

    // The index tab checks against gom and opens references in an editor; the program writes
    // the editor's command to a file instead of starting it.
    const std::string editorTemplate = R"("C:\Program Files\Ed\ed.exe" --goto {file}:{line}:{column})";
    const std::string settingsFile = tolvane::present::SettingsFile();
    // Settings are saved into what the file holds: a place that an earlier run left (the layout
    // run at another dpi keeps the index window's) would stay.
    DeleteFileA(settingsFile.c_str());
    if (!tolvane::present::SaveSettings(settingsFile, {"gom", editorTemplate, {}, {}}))
        throw Failure("cannot write " + settingsFile);
    const std::wstring launchLog = L"C:\\tolvane-launch.log";
    DeleteFileW(launchLog.c_str());
    SetEnvironmentVariableW(L"TOLVANE_TEST_LAUNCH_LOG", launchLog.c_str());

    Target target(exe);
    const Form form = FindControls(StartAndFindForm(target));
    Checker checker(target, form, ScreenDpi());
    checker.Layout();
    Pass("window, controls, places, captions, headers (" + std::to_string(ScreenDpi()) + " dpi)");
    checker.Resizing();
    Pass("resizing moves only the status bar");
    checker.TabOrder();
    Pass("focus chain");
    checker.VariableScan(expected, dumpPath);
    Pass("开始检测: every cell as the engine's columns, and C:\\Varr.txt");
    checker.IndexTab(expected, editorTemplate, launchLog);
    Pass("变量索引: status bar, answers, references, free numbers, editor command, name from the table");
    HWND indexWindow = checker.IndexWindow();
    checker.NotesAndExport(indexWindow, launchLog);
    Pass("notes edited in place, 申请编号, 导出… of the names and the findings, 取消预留 and 打开脚本 on the context menus");
    checker.NotesCannotBeRead(indexWindow);
    Pass("notes that cannot be read: no unused name is certain, and the warning line says why");
    checker.FollowsChanges(indexWindow);
    Pass("a script written meanwhile: re-indexed on the notification and on the posted change");
    checker.Labels(indexWindow, editorTemplate, launchLog);
    Pass("a label: its answer and places as the shared layer's, the editor at a place on a double-click");
    // Esc closes it, as a window's own keys do.
    PostMessageW(Control(indexWindow, kIdSearch), WM_KEYDOWN, VK_ESCAPE, 0);
    WaitFor(target, "the view back in its tab after Esc", [&] {
        HWND places = GetDlgItem(form.sheet3, kIdPlaces);
        return places && IsWindowVisible(places);
    }, 10);
    Check(!target.TopWindow(L"TolvaneIndexWindow", L"变量索引 - Tolvane"), "closing the index window");
    Pass("单独窗口: its size, shared captions, room for references, filters; Esc puts the view back");
    checker.TriggerListing(expected);
    Pass("检测: the item-trigger lines");
    checker.Copy(expected);
    Pass("copying a cell and a range");
    checker.FolderChoice(unusable);
    Pass("folder picker: Cancel, OK, reopening at the folder, a folder the code page cannot hold");
    checker.VariableScan(expected, dumpPath);
    Pass("开始检测 again on the chosen server");

    // A close while the index runs cancels the run, and the window goes at once.
    SelectTab(target, form, 2);
    PostMessageW(Control(form.sheet3, kIdRefresh), BM_CLICK, 0, 0);
    const auto closing = Clock::now();
    CloseAndWait(target, form.form);
    Check(Clock::now() - closing < std::chrono::seconds(3), "closing during an index run ends the program at once");
    Pass("closing ends the program, during an index run too");

    // The index window left open at the end opens again at the next start, where it was.
    {
        Target again(exe);
        const Form second = FindControls(StartAndFindForm(again));
        Checker reopened(again, second, ScreenDpi());
        HWND window = reopened.IndexWindow();
        SetWindowPos(window, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        RECT before;
        GetWindowRect(window, &before);
        CloseAndWait(again, second.form);
        Target third(exe);
        const Form last = FindControls(StartAndFindForm(third));
        HWND back = nullptr;
        WaitFor(third, "the index window at the start",
                [&] { return (back = third.TopWindow(L"TolvaneIndexWindow", L"变量索引 - Tolvane")) != nullptr; }, 10);
        RECT after;
        GetWindowRect(back, &after);
        CheckEqual(std::to_string(after.left) + "," + std::to_string(after.top) + " " +
                       std::to_string(after.right - after.left) + "x" + std::to_string(after.bottom - after.top),
                   std::to_string(before.left) + "," + std::to_string(before.top) + " " +
                       std::to_string(before.right - before.left) + "x" + std::to_string(before.bottom - before.top),
                   "the index window where it was");
        // Not a blank page: the server folder shown is indexed, or the line says what to choose.
        WaitFor(third, "the index of the folder shown", [&] {
            const std::wstring said = Target::Text(Control(back, kIdSummary));
            return said.rfind(L"脚本 ", 0) == 0 || said.rfind(L"无法建立索引：", 0) == 0;
        }, 20);
        CloseAndWait(third, last.form);
    }
    Pass("the index window opens again where it was when the program ended with it open");
    DeleteFileA(settingsFile.c_str());
    return 0;
}

int RunLayout(const std::wstring& exe) {
    Target target(exe);
    const Form form = FindControls(StartAndFindForm(target));
    Checker checker(target, form, ScreenDpi());
    checker.Layout();
    Pass("window, controls, places, captions, headers (" + std::to_string(ScreenDpi()) + " dpi)");
    checker.IndexWindowInWorkArea();
    Pass("the index window inside the work area, no control over another (" + std::to_string(ScreenDpi()) + " dpi)");
    CloseAndWait(target, form.form);
    DeleteFileA(tolvane::present::SettingsFile().c_str());  // the place it saved is this dpi's
    return 0;
}

int RunShot(const std::wstring& exe, const std::wstring& rectFile) {
    auto target = std::make_unique<Target>(exe);
    const Form form = FindControls(StartAndFindForm(*target));
    ListView vars(*target, form.varTable);
    ClickAndWait(*target, form.scan, "the variable table", [&] { return vars.Rows() > 1; });
    vars.Click(1, 1);
    RECT r;
    GetWindowRect(form.form, &r);
    std::ofstream(std::filesystem::path(rectFile)) << r.left << " " << r.top << " " << (r.right - r.left) << " " << (r.bottom - r.top) << "\n";
    target.release();  // the window stays open for the screenshot
    return 0;
}

// The 变量索引 tab after a scan, with P10 looked up, for the README's picture.
int RunShotTab(const std::wstring& exe, const std::wstring& rectFile) {
    auto target = std::make_unique<Target>(exe);
    const Form form = FindControls(StartAndFindForm(*target));
    ListView vars(*target, form.varTable);
    ClickAndWait(*target, form.scan, "the variable table", [&] { return vars.Rows() > 1; });
    SelectTab(*target, form, 2);
    HWND search = Control(form.sheet3, kIdSearch), answer = Control(form.sheet3, kIdAnswer);
    WaitFor(*target, "the index", [&] { return Target::Send(Control(form.sheet3, kIdFamilies), LVM_GETITEMCOUNT) > 0; });
    SetWindowTextW(search, L"P10");
    PostMessageW(search, WM_KEYDOWN, VK_RETURN, 0);
    WaitFor(*target, "the answer", [&] { return !Target::Text(answer).empty(); }, 10);
    RECT r;
    GetWindowRect(form.form, &r);
    std::ofstream(std::filesystem::path(rectFile)) << r.left << " " << r.top << " " << (r.right - r.left) << " " << (r.bottom - r.top) << "\n";
    target.release();  // the window stays open for the screenshot
    return 0;
}

// The index window after a scan, with P10 looked up, for the README's picture.
int RunShotIndex(const std::wstring& exe, const std::wstring& rectFile) {
    auto target = std::make_unique<Target>(exe);
    const Form form = FindControls(StartAndFindForm(*target));
    ListView vars(*target, form.varTable);
    ClickAndWait(*target, form.scan, "the variable table", [&] { return vars.Rows() > 1; });
    Checker checker(*target, form, ScreenDpi());
    HWND window = checker.IndexWindow();
    HWND search = Control(window, kIdSearch), answer = Control(window, kIdAnswer);
    WaitFor(*target, "the index", [&] { return Target::Send(Control(window, kIdFamilies), LVM_GETITEMCOUNT) > 0; });
    SetWindowTextW(search, L"P10");
    PostMessageW(search, WM_KEYDOWN, VK_RETURN, 0);
    WaitFor(*target, "the answer", [&] { return !Target::Text(answer).empty(); }, 10);
    RECT r;
    GetWindowRect(window, &r);
    std::ofstream(std::filesystem::path(rectFile)) << r.left << " " << r.top << " " << (r.right - r.left) << " " << (r.bottom - r.top) << "\n";
    target.release();  // the window stays open for the screenshot
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tolvane-window-test TOLVANE_EXE (UNUSABLE_FOLDER | --layout | --shot RECT_FILE | --shot-index RECT_FILE | --shot-tab RECT_FILE)\n");
        return 2;
    }
    try {
        const std::wstring mode = argv[2];
        if (mode == L"--shot" && argc == 4) return RunShot(argv[1], argv[3]);
        if (mode == L"--shot-index" && argc == 4) return RunShotIndex(argv[1], argv[3]);
        if (mode == L"--shot-tab" && argc == 4) return RunShotTab(argv[1], argv[3]);
        const int result = mode == L"--layout" ? RunLayout(argv[1]) : RunTest(argv[1], argv[2]);
        std::printf("%d passed, 0 failed\n", checks);
        return result;
    } catch (const std::exception& e) {
        std::printf("FAIL: %s\n", e.what());
        std::printf("%d passed, 1 failed\n", checks);
        return 1;
    }
}
