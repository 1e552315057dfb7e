// The widths of the index tab's list columns: counts and names by what they show, the file
// column by its longest path as far as the room allows.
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

}  // namespace tolvane::win
