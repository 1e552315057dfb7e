// What the index tab shows of an index: the answer to a typed name, the families, names, places
// and free numbers, and the findings.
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

}  // namespace tolvane::win
