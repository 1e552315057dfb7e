// How the index view follows the server's folders: what the watcher tells, the window becoming
// active again, a re-index's result, and the watch itself.
#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTime>
#include <QTimer>

#include "index_runner.h"
#include "index_view.h"
#include "platform/platform.h"
#include "present/index_text.h"
#include "view_text.h"

namespace present = tolvane::present;

bool IndexView::NoteBeingTyped() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus != nameView && nameView->isAncestorOf(focus);
}

void IndexView::followChanges() {
    if (!index_) return;
    // A note being typed in the names list would be lost when the list is made again.
    if (NoteBeingTyped()) {
        again_->start();
        return;
    }
    if (held_)
        Reindexed(std::exchange(held_, nullptr), std::exchange(heldNotes_, nullptr), std::exchange(heldLabels_, nullptr));
    if (heldNotes_) ApplyNotes(std::exchange(heldNotes_, nullptr));
    if (runner_->running()) {
        reindexAgain_ = true;  // what the run under way read may be older than this change
        return;
    }
    // The profile the index was made with, the engine found then included.
    const tolvane::index::Profile* profile = index_->profile ? index_->profile.get() : profiles_.Find(index_->engine);
    if (!profile) return;
    reindexing_ = true;
    runner_->start(index_->serverRoot, *profile, index_, present::TakeChanges(told_));
}

void IndexView::changesTold(const tolvane::platform::FolderChanges& changes) {
    present::GatherChanges(told_, changes);
    followChanges();
}

void IndexView::activated() {
    told_.all = true;  // what changed meanwhile may have come with no notification
    FindServerAgain();
    followChanges();
}

// A re-index's result: shown in place of the index, the view staying where it was; nothing
// changes on the screen when no script did.
void IndexView::Reindexed(IndexPtr fresh, NotesPtr notes, LabelsPtr labels) {
    if (!index_ || !fresh) return;
    if (NoteBeingTyped()) {  // shown once the note is typed
        held_ = std::move(fresh);
        heldLabels_ = std::move(labels);
        if (notes) heldNotes_ = std::move(notes);
        again_->start();
        return;
    }
    if (present::SameAsBefore(*index_, *fresh)) {
        ApplyNotes(std::move(notes));  // the notes may have changed
        return;
    }
    const std::size_t changed = present::ChangedScripts(*index_, *fresh);
    QTableView* views[] = {familyView, nameView, placeView, findingView};
    int scrolled[4];
    for (int i = 0; i < 4; ++i) scrolled[i] = views[i]->verticalScrollBar()->value();
    const int place = placeView->currentIndex().row();
    setIndex(std::move(fresh), 0, std::move(notes), std::move(labels));
    for (int i = 0; i < 4; ++i) views[i]->verticalScrollBar()->setValue(scrolled[i]);
    if (place >= 0 && place < placeModel_->rowCount()) placeView->setCurrentIndex(placeModel_->index(place, 0));
    const QTime now = QTime::currentTime();
    ShowText(summaryLabel, Utf8(present::ReindexSummaryText(*index_, changed, now.hour(), now.minute(), now.second())));
}

// Changes below the server's script folders and to the notes beside them re-index at once.
// The watch is on the folder the server's path leads to when it begins; a server folder that is
// a link, pointed elsewhere later, is watched anew where it leads (FindServerAgain).
void IndexView::WatchServer() {
    if (!index_) return;
    const std::string real = tolvane::platform::FileSystem().RealPath(index_->serverRoot).value_or(std::string());
    if (watcher_ && watched_ == index_->serverRoot && watchedReal_ == real) return;
    watcher_.reset();
    watched_ = index_->serverRoot;
    watchedReal_ = real;
    told_.all = true;  // what changed before the watch began is not named
    watcher_ = std::make_unique<tolvane::platform::FolderWatcher>(
        std::vector<tolvane::platform::FolderWatcher::Folder>{{watched_, false}, {watched_ + "Mir200\\Envir", true}},
        [this](tolvane::platform::FolderChanges changes) {
            QMetaObject::invokeMethod(this, [this, changes = std::move(changes)] { changesTold(changes); }, Qt::QueuedConnection);
        });
}

bool IndexView::FindServerAgain() {
    if (!index_ || !watcher_) return false;
    const std::string before = watchedReal_;
    WatchServer();  // compares every file next, when it watches anew
    return watchedReal_ != before;
}
