#include "string_grid.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "win_text.h"

namespace tolvane::win {

StringGrid::StringGrid(HWND parent, int id, const RECT& rect, const Options& options,
                       int rowHeight, const std::vector<int>& widths, int gridRows)
    : options_(options), rowHeight_(rowHeight), headerHeight_(rowHeight + 1) {
    list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | LVS_REPORT |
                                LVS_OWNERDATA | LVS_NOSORTHEADER,
                            rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                            parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            GetModuleHandleW(nullptr), nullptr);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_DOUBLEBUFFER);
    header_ = ListView_GetHeader(list_);
    if (!options_.resizableColumns) {
        SetWindowLongPtrW(header_, GWL_STYLE, GetWindowLongPtrW(header_, GWL_STYLE) | HDS_NOSIZING);
    }
    SetWindowSubclass(list_, ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(header_, HeaderProc, 1, reinterpret_cast<DWORD_PTR>(this));

    cells_.resize(widths.size());
    for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.fmt = LVCFMT_LEFT;
        column.cx = widths[static_cast<size_t>(c)];
        column.pszText = const_cast<wchar_t*>(L"");
        ListView_InsertColumn(list_, c, &column);
    }
    SetRowCount(gridRows);
}

void StringGrid::SetHeader(int column, std::string_view utf8) {
    std::wstring text = Widen(utf8);
    LVCOLUMNW item{};
    item.mask = LVCF_TEXT;
    item.pszText = text.data();
    ListView_SetColumn(list_, column, &item);
}

// A list view takes its row height from its font or its small images, whichever is taller:
// an image list of blank images sets it, corrected once by what the list view then measures.
void StringGrid::SetFont(HFONT font) {
    SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    int imageHeight = rowHeight_;
    for (int attempt = 0; attempt < 2; ++attempt) {
        HIMAGELIST images = ImageList_Create(1, std::max(imageHeight, 1), ILC_COLOR, 1, 0);
        ListView_SetImageList(list_, images, LVSIL_SMALL);
        if (rowSizer_) ImageList_Destroy(rowSizer_);
        rowSizer_ = images;
        RECT row{};
        if (dataRows_ == 0 || !ListView_GetItemRect(list_, 0, &row, LVIR_BOUNDS)) break;
        const int measured = row.bottom - row.top;
        if (measured == rowHeight_) break;
        imageHeight += rowHeight_ - measured;
    }
}

void StringGrid::SetRowCount(int gridRows) {
    dataRows_ = std::max(gridRows - 1, 0);
    for (auto& column : cells_) {
        if (column.size() > static_cast<size_t>(dataRows_)) column.resize(static_cast<size_t>(dataRows_));
    }
    ListView_SetItemCountEx(list_, dataRows_, LVSICF_NOSCROLL);
    ClampSelection();
    InvalidateRect(list_, nullptr, TRUE);
}

void StringGrid::Apply(const present::GridClear& clear) {
    for (int c = clear.firstColumn; c <= clear.lastColumn && c < Columns(); ++c) {
        std::vector<std::string>().swap(cells_[static_cast<size_t>(c)]);
    }
    if (clear.rows) SetRowCount(*clear.rows);
    InvalidateRect(list_, nullptr, TRUE);
}

void StringGrid::Apply(present::GridFill&& fill) {
    fill.columns.resize(cells_.size());
    cells_ = std::move(fill.columns);
    SetRowCount(fill.rows);
}

const std::string* StringGrid::CellBytes(int row, int column) const {
    if (column < 0 || column >= Columns() || row < 0) return nullptr;
    const auto& cells = cells_[static_cast<size_t>(column)];
    return static_cast<size_t>(row) < cells.size() ? &cells[static_cast<size_t>(row)] : nullptr;
}

bool StringGrid::Selected(int row, int column) const {
    if (dataRows_ == 0) return false;
    return row >= std::min(anchor_.row, current_.row) && row <= std::max(anchor_.row, current_.row) &&
           column >= std::min(anchor_.column, current_.column) &&
           column <= std::max(anchor_.column, current_.column);
}

void StringGrid::ClampSelection() {
    for (Cell* cell : {&anchor_, &current_}) {
        cell->row = std::clamp(cell->row, 0, std::max(dataRows_ - 1, 0));
        cell->column = std::clamp(cell->column, 0, std::max(Columns() - 1, 0));
    }
}

void StringGrid::Select(Cell to, bool extend) {
    if (dataRows_ == 0) return;
    current_ = to;
    if (!extend || !options_.rangeSelection) anchor_ = to;
    ClampSelection();
    ListView_EnsureVisible(list_, current_.row, FALSE);
    // Horizontally too: the list view scrolls only by rows on its own.
    RECT row{}, client{};
    if (ListView_GetItemRect(list_, current_.row, &row, LVIR_BOUNDS)) {
        GetClientRect(list_, &client);
        int left = row.left;
        for (int c = 0; c < current_.column; ++c) left += ListView_GetColumnWidth(list_, c);
        const int right = left + ListView_GetColumnWidth(list_, current_.column);
        if (left < 0) ListView_Scroll(list_, left, 0);
        else if (right > client.right) ListView_Scroll(list_, std::min<int>(right - client.right, left), 0);
    }
    InvalidateRect(list_, nullptr, FALSE);
}

int StringGrid::RowsPerPage() const { return std::max(ListView_GetCountPerPage(list_), 1); }

bool StringGrid::HitCell(LPARAM point, Cell* cell) const {
    LVHITTESTINFO hit{};
    hit.pt = {GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    if (ListView_SubItemHitTest(list_, &hit) < 0 || hit.iItem < 0 || hit.iSubItem < 0) return false;
    *cell = {hit.iItem, hit.iSubItem};
    return true;
}

std::wstring StringGrid::SelectedText() const {
    if (dataRows_ == 0) return {};
    std::wstring text;
    const int top = std::min(anchor_.row, current_.row), bottom = std::max(anchor_.row, current_.row);
    const int left = std::min(anchor_.column, current_.column);
    const int right = std::max(anchor_.column, current_.column);
    for (int r = top; r <= bottom; ++r) {
        if (r > top) text += L"\r\n";
        for (int c = left; c <= right; ++c) {
            if (c > left) text += L'\t';
            if (const std::string* bytes = CellBytes(r, c)) text += ScriptText(*bytes);
        }
    }
    return text;
}

void StringGrid::CopySelection() const {
    const std::wstring text = SelectedText();
    if (!OpenClipboard(list_)) return;
    EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* target = GlobalLock(memory)) {
            std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(target));
            GlobalUnlock(memory);
            if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

void StringGrid::DrawLines(HDC dc) const {
    if (dataRows_ == 0) return;
    RECT client, headerRect;
    GetClientRect(list_, &client);
    GetWindowRect(header_, &headerRect);
    const int top = headerRect.bottom - headerRect.top;
    const int first = ListView_GetTopIndex(list_);
    const int last = std::min(dataRows_, first + RowsPerPage() + 1);
    RECT firstRow{}, lastRow{};
    if (!ListView_GetItemRect(list_, first, &firstRow, LVIR_BOUNDS) ||
        !ListView_GetItemRect(list_, last - 1, &lastRow, LVIR_BOUNDS))
        return;
    const int bottom = std::min<int>(lastRow.bottom, client.bottom);
    HPEN pen = CreatePen(PS_SOLID, 1, options_.lineColor);
    HGDIOBJ old = SelectObject(dc, pen);
    int x = firstRow.left;
    for (int c = 0; c < Columns(); ++c) {
        x += ListView_GetColumnWidth(list_, c);
        MoveToEx(dc, x - 1, top, nullptr);
        LineTo(dc, x - 1, bottom);
    }
    const int height = firstRow.bottom - firstRow.top;
    for (int r = first; r < last; ++r) {
        const int y = firstRow.top + (r - first + 1) * height - 1;
        if (y >= client.bottom) break;
        MoveToEx(dc, firstRow.left, y, nullptr);
        LineTo(dc, x, y);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

LRESULT StringGrid::CustomDraw(NMLVCUSTOMDRAW* draw) const {
    switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        case CDDS_ITEMPREPAINT:
            draw->nmcd.uItemState &= ~(CDIS_FOCUS | CDIS_SELECTED);
            return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            // The cell is drawn here: highlighted when selected, its text cut at the cell's edge
            // as a grid cuts it (the list view would end it with "...").
            const int row = static_cast<int>(draw->nmcd.dwItemSpec), column = draw->iSubItem;
            RECT cell{};
            if (!ListView_GetSubItemRect(list_, row, column, LVIR_BOUNDS, &cell)) return CDRF_DODEFAULT;
            if (column == 0) cell.right = cell.left + ListView_GetColumnWidth(list_, 0);
            const bool selected = Selected(row, column);
            HDC dc = draw->nmcd.hdc;
            FillRect(dc, &cell, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
            if (const std::string* bytes = CellBytes(row, column); bytes && !bytes->empty()) {
                const std::wstring text = ScriptText(*bytes);
                RECT area = cell;
                area.left += 2;
                area.right -= 1;
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
                DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
                          DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            }
            return CDRF_SKIPDEFAULT;
        }
        case CDDS_POSTPAINT:
            DrawLines(draw->nmcd.hdc);
            return CDRF_DODEFAULT;
        default:
            return CDRF_DODEFAULT;
    }
}

// The header row as a grid's fixed row: button face, its lines in the button-shadow colour.
LRESULT StringGrid::HeaderDraw(NMCUSTOMDRAW* draw) const {
    HDC dc = draw->hdc;
    switch (draw->dwDrawStage) {
        case CDDS_PREPAINT: {
            RECT all;
            GetClientRect(header_, &all);
            FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
            return CDRF_NOTIFYITEMDRAW;
        }
        case CDDS_ITEMPREPAINT: {
            const RECT cell = draw->rc;
            FillRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
            HGDIOBJ old = SelectObject(dc, pen);
            MoveToEx(dc, cell.right - 1, cell.top, nullptr);
            LineTo(dc, cell.right - 1, cell.bottom - 1);
            LineTo(dc, cell.left - 1, cell.bottom - 1);
            SelectObject(dc, old);
            DeleteObject(pen);
            wchar_t text[256] = L"";
            HDITEMW item{};
            item.mask = HDI_TEXT;
            item.pszText = text;
            item.cchTextMax = 256;
            Header_GetItem(header_, static_cast<int>(draw->dwItemSpec), &item);
            RECT area = cell;
            area.left += 2;
            area.right -= 1;
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            DrawTextW(dc, text, -1, &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            return CDRF_SKIPDEFAULT;
        }
        default:
            return CDRF_DODEFAULT;
    }
}

bool StringGrid::OnNotify(NMHDR* header, LRESULT* result) {
    if (header->hwndFrom == header_) {
        switch (header->code) {
            case HDN_BEGINTRACKW:
            case HDN_BEGINTRACKA:
            case HDN_DIVIDERDBLCLICKW:
            case HDN_DIVIDERDBLCLICKA:
                *result = options_.resizableColumns ? FALSE : TRUE;
                return true;
            case HDN_ITEMCHANGEDW:
            case HDN_ITEMCHANGEDA:
                InvalidateRect(list_, nullptr, TRUE);
                return false;

            default:
                return false;
        }
    }
    if (header->hwndFrom != list_) return false;
    switch (header->code) {
        case LVN_GETDISPINFOW: {
            LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
            if (item.mask & LVIF_IMAGE) item.iImage = I_IMAGENONE;
            if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
                const std::string* bytes = CellBytes(item.iItem, item.iSubItem);
                shown_ = bytes ? ScriptText(*bytes) : std::wstring();
                const size_t n = std::min(shown_.size(), static_cast<size_t>(item.cchTextMax - 1));
                std::copy_n(shown_.c_str(), n, item.pszText);
                item.pszText[n] = L'\0';
            }
            *result = 0;
            return true;
        }
        case LVN_ODFINDITEMW:
        case LVN_ODFINDITEMA:
            *result = -1;  // no search by typing
            return true;
        case NM_CUSTOMDRAW:
            *result = CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
            return true;
        default:
            return false;
    }
}

LRESULT CALLBACK StringGrid::HeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR data) {
    auto* grid = reinterpret_cast<StringGrid*>(data);
    if (message == HDM_LAYOUT) {
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        const RECT area = *layout->prc;
        const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        layout->pwpos->cy = grid->headerHeight_;
        layout->prc->top = area.top + grid->headerHeight_;
        return result;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, HeaderProc, 1);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK StringGrid::ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR data) {
    auto* grid = reinterpret_cast<StringGrid*>(data);
    bool handled = false;
    const LRESULT result = grid->OnListMessage(hwnd, message, wParam, lParam, &handled);
    if (handled) return result;
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, ListProc, 1);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// The list view's own selection and search stay unused: mouse and keys move the grid's cells.
LRESULT StringGrid::OnListMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                  bool* handled) {
    *handled = true;
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            SetFocus(hwnd);
            Cell cell;
            if (HitCell(lParam, &cell)) {
                Select(cell, (wParam & MK_SHIFT) != 0);
                if (options_.rangeSelection) {
                    dragging_ = true;
                    SetCapture(hwnd);
                }
                if (message == WM_LBUTTONDBLCLK && onDoubleClick)
                    if (const std::string* bytes = CellBytes(cell.row, cell.column))
                        onDoubleClick(cell.column, *bytes);
            }
            return 0;
        }
        case WM_MOUSEMOVE: {
            Cell cell;
            if (dragging_ && HitCell(lParam, &cell) && (cell.row != current_.row || cell.column != current_.column))
                Select(cell, true);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (dragging_) {
                dragging_ = false;
                if (message == WM_LBUTTONUP) ReleaseCapture();
            }
            return 0;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            SetFocus(hwnd);
            return 0;
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
            if (options_.tabMovesBetweenCells) {
                // Tab leaves the grid only from its last cell, Shift+Tab only from its first.
                const bool back = GetKeyState(VK_SHIFT) < 0;
                const bool atEdge = back ? (current_.row == 0 && current_.column == 0)
                                         : (current_.row >= dataRows_ - 1 && current_.column >= Columns() - 1);
                if (!atEdge && dataRows_ > 0) code |= DLGC_WANTTAB;
            }
            return code;
        }
        case WM_CHAR:
            return 0;
        case WM_NOTIFY: {
            // The header's drawing is asked of the list view, its parent, which keeps it.
            auto* note = reinterpret_cast<NMHDR*>(lParam);
            if (note->hwndFrom == header_ && note->code == NM_CUSTOMDRAW)
                return HeaderDraw(reinterpret_cast<NMCUSTOMDRAW*>(note));
            *handled = false;
            return 0;
        }
        case WM_COPY:
            CopySelection();
            return 0;
        case WM_KEYDOWN: {
            const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
            Cell to = current_;
            switch (wParam) {
                case 'C':
                    if (ctrl) CopySelection();
                    return 0;
                case VK_LEFT: --to.column; break;
                case VK_RIGHT: ++to.column; break;
                case VK_UP: --to.row; break;
                case VK_DOWN: ++to.row; break;
                case VK_PRIOR: to.row -= RowsPerPage(); break;
                case VK_NEXT: to.row += RowsPerPage(); break;
                case VK_HOME:
                    if (ctrl) to.row = 0;
                    to.column = 0;
                    break;
                case VK_END:
                    if (ctrl) to.row = dataRows_ - 1;
                    to.column = Columns() - 1;
                    break;
                case VK_TAB:
                    if (!options_.tabMovesBetweenCells) return 0;
                    if (shift) {
                        if (--to.column < 0) to = {to.row - 1, Columns() - 1};
                    } else if (++to.column >= Columns()) {
                        to = {to.row + 1, 0};
                    }
                    Select(to, false);
                    return 0;
                default:
                    return 0;
            }
            to.row = std::clamp(to.row, 0, std::max(dataRows_ - 1, 0));
            to.column = std::clamp(to.column, 0, std::max(Columns() - 1, 0));
            Select(to, shift);
            return 0;
        }
        default:
            *handled = false;
            return 0;
    }
}

}  // namespace tolvane::win
