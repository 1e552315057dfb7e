// The index tab's runs: a full index on its own thread, with progress and 取消, and the re-index
// that follows changes on disk.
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

void IndexTab::Refresh() {
    const std::string root = serverRoot_();
    // A folder that is not a server's has nothing to index; the index of another folder shown
    // until now would answer for the wrong server.
    if (const auto problem = index::CheckServerFolder(root)) {
        Cancel();
        ClearIndex();
        SetWindowTextW(summaryLabel_, (L"无法建立索引：" + Widen(present::NotAServerFolderText(*problem)) + L"。").c_str());
        return;
    }
    Cancel();
    // The folder's own choice, which may differ from the last folder's.
    SelectEngine(present::EngineFor(settings_, root));
    const auto item = SendMessageW(engineBox_, CB_GETCURSEL, 0, 0) - 1;
    reindexAgain_ = false;
    if (item < 0 || item >= static_cast<LRESULT>(profiles_.All().size())) StartRun(root, profiles_.Default(), nullptr, std::nullopt, &profiles_);
    else StartRun(root, profiles_.All()[static_cast<std::size_t>(item)], nullptr);
    SendMessageW(progressBar_, PBM_SETRANGE32, 0, 0);
    SendMessageW(progressBar_, PBM_SETPOS, 0, 0);
    ShowRunning(true);
}

void IndexTab::OnChanged(WPARAM wParam) {
    platform::FolderChanges changes{{}, true};
    if (wParam == kChangesWaiting) {
        std::lock_guard lock(inbox_->mutex);
        changes = std::exchange(inbox_->changes, {});
    }
    present::GatherChanges(told_, changes);
    FollowChanges();
}

void IndexTab::FollowChanges(bool compareAll) {
    if (compareAll) {
        told_.all = true;
        FindServerAgain();  // back from elsewhere: the server folder may lead elsewhere now
    }
    if (!index_) return;
    // A note being typed in the names list would be lost when the list is made again.
    if (noteEdit_) {
        SetTimer(form_, kRetryTimer, 1000, nullptr);
        return;
    }
    if (held_) Reindexed(std::exchange(held_, nullptr), std::exchange(heldNotes_, nullptr), std::exchange(heldLabels_, nullptr));
    if (heldNotes_) ApplyNotes(std::exchange(heldNotes_, nullptr));
    if (current_) {
        reindexAgain_ = true;  // what the run under way read may be older than this change
        return;
    }
    // The profile the index was made with, the engine found then included.
    const index::Profile* profile = index_->profile ? index_->profile.get() : profiles_.Find(index_->engine);
    if (!profile) return;
    StartRun(index_->serverRoot, *profile, index_, present::TakeChanges(told_));
}

void IndexTab::StartRun(const std::string& root, const index::Profile& profile,
                        std::shared_ptr<const index::VarIndex> previous,
                        std::optional<std::vector<std::string>> changes, const index::Profiles* findEngineAmong) {
    auto run = std::make_unique<Run>();
    Run* r = run.get();
    r->reindex = previous != nullptr;
    HWND form = form_;
    std::optional<index::Profiles> among;
    if (findEngineAmong) among = *findEngineAmong;
    r->thread = std::thread([form, r, root, profile, among = std::move(among), previous = std::move(previous),
                             changes = std::move(changes)] {
        const auto start = std::chrono::steady_clock::now();
        // Looking at a few files and executables' headers: part of the run, off the window's thread.
        const index::Profile used = among ? index::ProfileFromAnswer(*among, detect::DetectEngine(root)) : profile;
        index::IndexOptions options;
        options.profile = &used;
        options.previous = previous.get();
        options.changes = changes ? &*changes : nullptr;
        options.reindexable = true;
        options.cancel = &r->cancel;
        options.progress = [form, r](std::size_t done, std::size_t total) {
            if (!r->cancel) PostMessageW(form, kIndexProgressMessage, done, static_cast<LPARAM>(total));
        };
        try {
            r->result = std::make_shared<const index::VarIndex>(index::BuildIndex(root, options));
            // The label map and the server's notes come with the index they go with.
            if (!r->cancel) {
                r->labels = std::make_shared<const present::IndexLabels>(r->result);
                r->notes = std::make_shared<const present::TeamNotes>(present::ReadTeamNotes(r->result->serverRoot));
            }
        } catch (const std::exception& e) {
            r->error = e.what();
        }
        r->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        PostMessageW(form, kIndexEndedMessage, 0, reinterpret_cast<LPARAM>(r));
    });
    runs_.push_back(std::move(run));
    current_ = r;
}

void IndexTab::Cancel() {
    for (auto& run : runs_) run->cancel = true;
    if (!current_) return;
    if (current_->reindex) told_.all = true;  // the paths it took are not followed
    current_ = nullptr;
    ShowRunning(false);
}

void IndexTab::ShowRunning(bool running) {
    ShowWindow(progressBar_, running ? SW_SHOW : SW_HIDE);
    ShowWindow(cancelButton_, running ? SW_SHOW : SW_HIDE);
    ShowWindow(summaryLabel_, running ? SW_HIDE : SW_SHOW);
}

void IndexTab::OnProgress(WPARAM done, LPARAM total) {
    if (!current_ || current_->reindex) return;
    SendMessageW(progressBar_, PBM_SETRANGE32, 0, total);
    SendMessageW(progressBar_, PBM_SETPOS, done, 0);
}

void IndexTab::OnEnded(LPARAM ended) {
    auto at = std::find_if(runs_.begin(), runs_.end(),
                           [&](const auto& run) { return reinterpret_cast<LPARAM>(run.get()) == ended; });
    if (at == runs_.end()) return;
    std::unique_ptr<Run> run = std::move(*at);
    runs_.erase(at);
    run->thread.join();
    if (run.get() != current_) return;
    current_ = nullptr;
    ShowRunning(false);
    if (run->cancel) {
        if (run->reindex) told_.all = true;  // the paths it took are not followed
        if (std::exchange(reindexAgain_, false)) FollowChanges();
        return;
    }
    if (run->reindex) {
        if (run->result) Reindexed(std::move(run->result), std::move(run->notes), std::move(run->labels));
        else told_.all = true;
        // A file held by an editor in the middle of a save is tried again a little later.
        if (index_ && present::HasUnreadableFile(*index_) && retries_ < 3) {
            ++retries_;
            SetTimer(form_, kRetryTimer, 1000, nullptr);
        } else {
            retries_ = 0;
        }
    } else if (run->result) {
        held_.reset();
        heldNotes_.reset();
        heldLabels_.reset();
        SetIndex(std::move(run->result), run->seconds, std::move(run->notes), std::move(run->labels));
    } else {
        ShowError("索引失败：" + run->error);
    }
    if (std::exchange(reindexAgain_, false)) FollowChanges();
}

// A re-index's result: shown in place of the index, the lists staying where they were;
// nothing changes on the screen when no script did.
void IndexTab::Reindexed(IndexPtr fresh, NotesPtr notes, LabelsPtr labels) {
    if (!index_) return;
    if (noteEdit_) {  // shown once the note is typed
        held_ = std::move(fresh);
        heldLabels_ = std::move(labels);
        if (notes) heldNotes_ = std::move(notes);
        SetTimer(form_, kRetryTimer, 1000, nullptr);
        return;
    }
    if (present::SameAsBefore(*index_, *fresh)) {
        ApplyNotes(std::move(notes));  // the notes may have changed
        return;
    }
    const std::size_t changed = present::ChangedScripts(*index_, *fresh);
    HWND lists[] = {familyList_, nameList_, placeList_, findingList_};
    int tops[4];
    for (int i = 0; i < 4; ++i) tops[i] = ListView_GetTopIndex(lists[i]);
    const int place = Selected(placeList_);
    SetIndex(std::move(fresh), 0, std::move(notes), std::move(labels));
    for (int i = 0; i < 4; ++i) {
        RECT row;
        const int now = ListView_GetTopIndex(lists[i]);
        if (tops[i] != now && ListView_GetItemRect(lists[i], 0, &row, LVIR_BOUNDS))
            ListView_Scroll(lists[i], 0, (tops[i] - now) * (row.bottom - row.top));
    }
    if (place >= 0 && place < static_cast<int>(places_.size())) Select(placeList_, place);
    SYSTEMTIME now;
    GetLocalTime(&now);
    SetWindowTextW(summaryLabel_, Widen(present::ReindexSummaryText(*index_, changed, now.wHour, now.wMinute, now.wSecond)).c_str());
}

// Changes below the server's script folders and to the notes beside them re-index at once.
// The watch is on the folder the server's path leads to when it begins; a server folder that is
// a link, pointed elsewhere later, is watched anew where it leads (FindServerAgain).
void IndexTab::WatchServer() {
    if (!index_) return;
    const std::string real = platform::FileSystem().RealPath(index_->serverRoot).value_or(std::string());
    if (watcher_ && watched_ == index_->serverRoot && watchedReal_ == real) return;
    watcher_.reset();
    watched_ = index_->serverRoot;
    watchedReal_ = real;
    told_.all = true;  // what changed before the watch began is not named
    HWND form = form_;
    watcher_ = std::make_unique<platform::FolderWatcher>(
        std::vector<platform::FolderWatcher::Folder>{{watched_, false}, {watched_ + "Mir200\\Envir", true}},
        [form, inbox = inbox_](platform::FolderChanges changes) {
            {
                std::lock_guard lock(inbox->mutex);
                present::GatherChanges(inbox->changes, changes);
            }
            PostMessageW(form, kIndexChangedMessage, kChangesWaiting, 0);
        });
}

}  // namespace tolvane::win
