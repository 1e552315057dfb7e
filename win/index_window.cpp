// The index view in a window of its own (变量索引窗口) and back in the tab, and the layout of
// its controls in either.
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
