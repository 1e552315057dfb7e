// The 变量索引 tab's notes: the 备注 cell edited in place and 申请编号; a note or a reservation
// is written on a thread of its own (another program may hold the notes' lock for a while), the
// notes shown are the newest read, and the warning line says what kept them from counting.
#include "index_tab.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "present/index_captions.h"
#include "win_text.h"

namespace tolvane::win {

namespace captions = present::captions;

namespace {

// Without the blanks, tabs and line breaks around it.
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n"), last = s.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

}  // namespace

void IndexTab::Reserve() {
    const int row = Selected(familyList_);
    if (!index_ || row < 0 || row >= static_cast<int>(families_.size())) return;
    const std::string family = families_[static_cast<std::size_t>(row)].family;
    if (!present::Reservable(family) || NotesBusy()) return;
    const auto purpose = AskText(captions::kReserve, present::ReservePromptText(*index_, Engine(), family), kIdPurposeText, L"");
    if (!purpose || !index_ || NotesBusy()) return;  // the index may have gone while the box was open
    const std::string text = Trimmed(Utf8(*purpose));
    if (text.empty()) return;
    StartNotesJob(index_->serverRoot, true,
                  [built = index_, engine = Engine(), letter = index::FamilyLetter(family), text](NotesJob& job) {
                      // 0: an item trigger
                      const auto name = present::ReserveForTeam(*built, engine, letter, text, &job.error);
                      if (name) job.reserved = *name;
                      return name.has_value();
                  });
    ShowNotesBusy(L"正在申请编号…");
}

void IndexTab::EditNote(int row) {
    EndNoteEdit(true);
    // While a note is on its way to the file, the next waits.
    if (!index_ || NotesBusy() || row < 0 || row >= static_cast<int>(names_.size())) return;
    ListView_EnsureVisible(nameList_, row, FALSE);
    RECT cell, client;
    ListView_GetSubItemRect(nameList_, row, kNoteColumn, LVIR_BOUNDS, &cell);
    GetClientRect(nameList_, &client);
    if (cell.right > client.right || cell.left < 0) {  // the column scrolled into view
        ListView_Scroll(nameList_, cell.left - std::max(0L, client.right - (cell.right - cell.left)), 0);
        ListView_GetSubItemRect(nameList_, row, kNoteColumn, LVIR_BOUNDS, &cell);
    }
    noteName_ = names_[static_cast<std::size_t>(row)].name;
    const index::Notes::Entry* note = notes_->notes.Find(noteName_);
    noteEdit_ = CreateWindowExW(0, L"EDIT", note ? Widen(note->text).c_str() : L"",
                                WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell.left, cell.top,
                                std::max(cell.right - cell.left, static_cast<LONG>(scale_(120))), cell.bottom - cell.top,
                                nameList_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdNoteEdit)), instance_, nullptr);
    if (!noteEdit_) return;
    SendMessageW(noteEdit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SetWindowSubclass(noteEdit_, NoteEditProc, 1, reinterpret_cast<DWORD_PTR>(this));
    SetFocus(noteEdit_);
    SendMessageW(noteEdit_, EM_SETSEL, 0, -1);
}

void IndexTab::Unreserve(const std::string& name) {
    StartNotesJob(index_->serverRoot, false, [root = index_->serverRoot, name](NotesJob& job) {
        return present::SetTeamNote(root, name, "", &job.error);
    });
    ShowNotesBusy(L"正在保存备注…");
}

void IndexTab::EndNoteEdit(bool keep) {
    if (!noteEdit_) return;
    HWND edit = std::exchange(noteEdit_, nullptr);  // leaving the field asks again
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
    text.resize(text.size() - 1);
    const bool focused = GetFocus() == edit;
    DestroyWindow(edit);
    if (focused) SetFocus(nameList_);
    if (!keep || !index_) return;
    const std::string note = Trimmed(Utf8(text));
    const index::Notes::Entry* old = notes_->notes.Find(noteName_);
    if (note == (old ? old->text : std::string())) return;
    StartNotesJob(index_->serverRoot, false, [root = index_->serverRoot, name = noteName_, note](NotesJob& job) {
        return present::SetTeamNote(root, name, note, &job.error);
    });
    ShowNotesBusy(L"正在保存备注…");
}

LRESULT CALLBACK IndexTab::NoteEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self) {
    auto* tab = reinterpret_cast<IndexTab*>(self);
    switch (message) {
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS | DLGC_WANTTAB | DefSubclassProc(edit, message, wParam, lParam);
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_TAB || wParam == VK_ESCAPE) {
                tab->EndNoteEdit(wParam != VK_ESCAPE);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == L'\r' || wParam == L'\t' || wParam == 0x1B) return 0;  // no beep
            break;
        case WM_KILLFOCUS:
            tab->EndNoteEdit(true);  // the field is gone now
            return 0;
        case WM_NCDESTROY:
            RemoveWindowSubclass(edit, NoteEditProc, 1);
            break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

void IndexTab::StartNotesJob(const std::string& serverRoot, bool reservation, std::function<bool(NotesJob&)> work) {
    auto job = std::make_unique<NotesJob>();
    NotesJob* j = job.get();
    j->reservation = reservation;
    HWND form = form_;
    j->thread = std::thread([form, j, serverRoot, work = std::move(work)] {
        try {
            j->ok = work(*j);
        } catch (const std::exception&) {
            j->ok = false;
            j->error = "内存不足。";
        }
        // Whether it worked or not, the tab shows the notes as they are now.
        j->notes = std::make_shared<const present::TeamNotes>(present::ReadTeamNotes(serverRoot));
        PostMessageW(form, kNotesDoneMessage, 0, reinterpret_cast<LPARAM>(j));
    });
    notesJobs_.push_back(std::move(job));
}

void IndexTab::OnNotesDone(LPARAM ended) {
    auto at = std::find_if(notesJobs_.begin(), notesJobs_.end(),
                           [&](const auto& job) { return reinterpret_cast<LPARAM>(job.get()) == ended; });
    if (at == notesJobs_.end()) return;
    std::unique_ptr<NotesJob> job = std::move(*at);
    notesJobs_.erase(at);
    job->thread.join();
    if (!NotesBusy()) ShowNotesBusy(L"");
    ApplyNotes(std::move(job->notes));
    if (!job->ok) {
        ShowError((job->reservation ? "无法申请编号：" : "备注无法保存：") + job->error);
        return;
    }
    if (job->reservation && index_) {
        SetWindowTextW(searchEdit_, Widen(job->reserved).c_str());
        Search();
    }
}

void IndexTab::ShowNotesBusy(const std::wstring& doing) {
    auto text = [&] {
        std::wstring t(static_cast<std::size_t>(GetWindowTextLengthW(summaryLabel_)) + 1, L'\0');
        t.resize(static_cast<std::size_t>(GetWindowTextW(summaryLabel_, t.data(), static_cast<int>(t.size()))));
        return t;
    };
    if (!doing.empty()) {
        if (busyText_.empty()) summaryBeforeBusy_ = text();
        busyText_ = doing;
        SetWindowTextW(summaryLabel_, doing.c_str());
    } else if (!busyText_.empty()) {
        // Unless something newer took the status line meanwhile (a re-index).
        if (text() == busyText_) SetWindowTextW(summaryLabel_, summaryBeforeBusy_.c_str());
        busyText_.clear();
    }
    ShowFree();  // 申请编号 waits while a note is written
}

bool IndexTab::TakeNotes(NotesPtr notes) {
    if (!notes || !index_ || notes->serverRoot != index_->serverRoot) return false;
    // Read before the notes shown were: older than they are.
    if (notes_->serverRoot == notes->serverRoot && notes_->read > notes->read) return false;
    notes_ = std::move(notes);
    return true;
}

void IndexTab::ApplyNotes(NotesPtr notes) {
    if (!notes) return;
    if (noteEdit_) {  // shown once the note is typed
        if (!heldNotes_ || heldNotes_->read < notes->read) heldNotes_ = std::move(notes);
        SetTimer(form_, kRetryTimer, 1000, nullptr);
        return;
    }
    if (!TakeNotes(std::move(notes))) return;
    // A reservation made or freed is a row more or less: the family's rows again, the name
    // shown still selected.
    const int family = Selected(familyList_);
    if (index_ && family >= 0 && family < static_cast<int>(families_.size())) {
        const int shown = Selected(nameList_);
        const std::string name = shown >= 0 && shown < static_cast<int>(names_.size()) ? names_[static_cast<std::size_t>(shown)].name : std::string();
        names_ = present::NamesOf(*index_, families_[static_cast<std::size_t>(family)].family, &notes_->notes);
        SetCount(nameList_, names_.size());
        for (std::size_t i = 0; i < names_.size() && !name.empty(); ++i)
            if (names_[i].name == name) Select(nameList_, static_cast<int>(i));
    }
    InvalidateRect(nameList_, nullptr, TRUE);
    ShowFree();
    if (!answered_.empty()) Search();
}

// One line: the notes' warning first, since it holds for every family.
void IndexTab::ShowWarning(const std::string& freeWarning) {
    std::string text = index_ ? present::NotesWarningText(*notes_) : std::string();
    std::replace(text.begin(), text.end(), '\n', ' ');
    if (!text.empty() && !freeWarning.empty()) text += "；";
    text += freeWarning;
    SetWindowTextW(warningLabel_, Widen(text).c_str());
}

}  // namespace tolvane::win
