// The main window on Windows: the same controls as the Qt window, as Win32 controls. What the
// commands do comes from the shared layer; this class holds the controls only.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "present/classic_commands.h"
#include "index_tab.h"
#include "string_grid.h"

namespace tolvane::win {

class TForm1 {
public:
    explicit TForm1(HINSTANCE instance);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    bool Show(int showCommand);

    // Keys the window handles before the focused control: Tab and Shift+Tab between controls,
    // Ctrl+Tab between the tabs, Enter on a button. True when the message was used up.
    bool PreTranslate(const MSG& message);

private:
    static LRESULT CALLBACK FormProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ContainerProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void BuildControls();
    void FormCreate();
    HWND Child(HWND parent, const wchar_t* windowClass, const wchar_t* text, DWORD style,
               DWORD exStyle, int id, int x, int y, int width, int height);
    HWND Sheet(int id, const wchar_t* caption);
    void ShowSheet(int index);
    void MoveFocus(bool back);
    HBRUSH ControlColour(HWND control, HDC dc);
    int S(int pixels) const { return MulDiv(pixels, dpi_, 96); }

    void btn1Click();
    void btn2Click();
    void btn_selectRootClick();
    void ShowError(const present::ErrorBox& box);
    void LetEventsThrough();
    void ShowIndexTab();
    void IndexReplaced();

    HINSTANCE instance_;
    int dpi_ = 96;
    HFONT font_ = nullptr;
    HFONT labelFont_ = nullptr;
    HWND focusBeforeDeactivation_ = nullptr;

    HWND Form1 = nullptr;
    HWND rzgrpbx1 = nullptr;
    HWND edt_RootPath = nullptr;
    HWND rzpgcntrl1 = nullptr;
    HWND ItemTabSheet1 = nullptr;
    std::unique_ptr<StringGrid> RzVarTabel;
    HWND btn1 = nullptr;
    HWND ItemTabSheet2 = nullptr;
    std::unique_ptr<StringGrid> RzStdMod31;
    HWND btn2 = nullptr;
    HWND mmo1 = nullptr;
    HWND lbl1 = nullptr;
    HWND btn_selectRoot = nullptr;
    HWND stat1 = nullptr;
    HWND ItemTabSheet3 = nullptr;
    std::unique_ptr<IndexTab> indexTab_;
    std::string lastScanText_;  // the status after the last scan, before the index compares
    int scanning_ = 0;

    std::vector<HWND> sheets_;    // in the order of their tabs
    std::vector<HWND> tabOrder_;  // the focus chain; hidden controls are passed over

    present::ClassicSession session_;
};

}  // namespace tolvane::win
