// A string grid on a virtual list view: row 0 is the list view's header, data rows are asked
// for only when shown, so 100,000 rows fill at once. The list view selects no rows itself; the
// grid keeps a selected range of cells and draws it highlighted (custom draw), and draws its
// own grid lines.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "present/classic_commands.h"

namespace tolvane::win {

class StringGrid {
public:
    struct Options {
        bool rangeSelection = false;  // select a range by dragging or Shift; else one cell
        bool tabMovesBetweenCells = false;
        bool resizableColumns = false;
        COLORREF lineColor = RGB(128, 128, 128);
    };

    // `rect`, `rowHeight` and `widths` in pixels of the screen (already scaled).
    StringGrid(HWND parent, int id, const RECT& rect, const Options& options, int rowHeight,
               const std::vector<int>& widths, int gridRows);
    StringGrid(const StringGrid&) = delete;
    StringGrid& operator=(const StringGrid&) = delete;

    HWND hwnd() const { return list_; }
    void SetHeader(int column, std::string_view utf8);
    void SetFont(HFONT font);

    int RowCount() const { return dataRows_ + 1; }
    void Apply(const present::GridClear& clear);
    void Apply(present::GridFill&& fill);

    // The selected cells: rows by CR LF, cells by tab.
    std::wstring SelectedText() const;
    void CopySelection() const;

    // The list view's notifications, as its parent receives them. True when handled.
    bool OnNotify(NMHDR* header, LRESULT* result);

    // Called on a double-click on a data cell with its column and its bytes as found.
    std::function<void(int column, const std::string& bytes)> onDoubleClick;

private:
    struct Cell {
        int row = 0;  // data row, from 0
        int column = 0;
    };

    static LRESULT CALLBACK ListProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    static LRESULT CALLBACK HeaderProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    LRESULT OnListMessage(HWND, UINT, WPARAM, LPARAM, bool* handled);

    int Columns() const { return static_cast<int>(cells_.size()); }
    bool Selected(int row, int column) const;
    const std::string* CellBytes(int row, int column) const;
    void SetRowCount(int gridRows);
    void Select(Cell to, bool extend);
    void ClampSelection();
    bool HitCell(LPARAM point, Cell* cell) const;
    int RowsPerPage() const;
    void DrawLines(HDC dc) const;
    LRESULT CustomDraw(NMLVCUSTOMDRAW* draw) const;
    LRESULT HeaderDraw(NMCUSTOMDRAW* draw) const;

    HWND list_ = nullptr;
    HWND header_ = nullptr;
    Options options_;
    int rowHeight_;
    int headerHeight_;
    HIMAGELIST rowSizer_ = nullptr;
    std::vector<std::vector<std::string>> cells_;  // per column, from data row 0 down
    int dataRows_ = 0;
    Cell anchor_, current_;
    bool dragging_ = false;
    std::wstring shown_;  // the text handed out for the last cell asked for
};

}  // namespace tolvane::win
