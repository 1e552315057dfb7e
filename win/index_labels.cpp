// How the 变量索引 tab answers a label typed in the search field: its definitions and the places
// that name it fill the references list, where a double-click opens them as any reference.
#include "index_tab.h"

#include <algorithm>

#include "win_text.h"

namespace tolvane::win {

void IndexTab::ShowLabelPlaces(std::vector<present::Place> places) {
    // No family or name stands for a label: the lists keep none chosen.
    Select(familyList_, -1);
    ShowFamily();
    EnableWindow(roleBox_, FALSE);  // its roles are a variable's
    EnableWindow(reserveButton_, FALSE);
    // 作用 as wide as its words ("跳转（找不到）"), each measured once.
    std::vector<std::string_view> words;
    for (const present::Place& p : places)
        if (std::find(words.begin(), words.end(), present::PlaceRoleWord(p)) == words.end())
            words.push_back(present::PlaceRoleWord(p));
    int width = ListView_GetColumnWidth(placeList_, 3);
    for (std::string_view word : words) {
        const std::wstring text = Widen(word);
        width = std::max(width, static_cast<int>(SendMessageW(placeList_, LVM_GETSTRINGWIDTHW, 0,
                                                              reinterpret_cast<LPARAM>(text.c_str()))) +
                                    scale_(14));
    }
    ListView_SetColumnWidth(placeList_, 3, width);
    places_ = std::move(places);
    SetCount(placeList_, places_.size());
}

}  // namespace tolvane::win
