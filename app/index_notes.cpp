// The index view's notes: the 备注 column and 申请编号 write the server's notes on a thread of
// their own (another program may hold them for a while), the notes shown are the newest read,
// and 导出… writes a list where the user said.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "dialogs.h"
#include "index_view.h"
#include "present/index_captions.h"
#include "present/index_text.h"
#include "view_text.h"

namespace present = tolvane::present;
namespace captions = tolvane::present::captions;

bool IndexView::TakeNotes(NotesPtr notes) {
    if (!notes || !index_ || notes->serverRoot != index_->serverRoot) return false;
    // Read before the notes shown were: older than they are.
    if (notes_->serverRoot == notes->serverRoot && notes_->read > notes->read) return false;
    notes_ = std::move(notes);
    // A reservation made or freed is a row more or less: the name shown stays selected.
    const present::NameRow* shown = nameModel_->row(nameView->currentIndex().row());
    const std::string name = shown ? shown->name : std::string();
    if (nameModel_->setNotes(&notes_->notes) && !name.empty()) {
        const int row = nameModel_->rowOf(name);
        if (row >= 0) nameView->setCurrentIndex(nameModel_->index(row, 0));
    }
    return true;
}

void IndexView::ApplyNotes(NotesPtr notes) {
    if (!notes) return;
    // A note being typed would be overwritten by the column's new text.
    if (NoteBeingTyped()) {
        if (!heldNotes_ || heldNotes_->read < notes->read) heldNotes_ = std::move(notes);
        again_->start();
        return;
    }
    if (!TakeNotes(std::move(notes))) return;
    ShowFree();
    if (!answered_.isEmpty()) search();
}

void IndexView::ShowNotesBusy(const QString& doing) {
    nameModel_->setNotesEditable(doing.isEmpty());
    if (!doing.isEmpty()) {
        if (busyText_.isEmpty()) summaryBeforeBusy_ = summaryLabel->text();
        busyText_ = doing;
        ShowText(summaryLabel, doing);
    } else if (!busyText_.isEmpty()) {
        // Unless something newer took the status line meanwhile (a re-index).
        if (summaryLabel->text() == busyText_) ShowText(summaryLabel, summaryBeforeBusy_);
        busyText_.clear();
    }
    ShowFree();  // 申请编号 waits while a note is written
}

void IndexView::setNote(const QString& name, const QString& text) {
    if (!index_) return;
    notesRunner_->setNote(index_->serverRoot, name.toStdString(), text.toStdString());
    ShowNotesBusy(QStringLiteral("正在保存备注…"));
}

// Reserves the lowest free number of the chosen family with the purpose the user gives, and
// answers for the new name.
void IndexView::reserve() {
    const present::FamilyRow* f = familyModel_->row(familyView->currentIndex().row());
    if (!index_ || !f || !present::Reservable(f->family) || notesRunner_->busy()) return;
    // A re-index while the box is open replaces the rows. 0: an item trigger.
    const char letter = tolvane::index::FamilyLetter(f->family);
    const auto purpose = dialogs_.askText(this, Utf8(captions::kReserve), Utf8(present::ReservePromptText(*index_, engine(), f->family)));
    if (!index_ || !purpose || purpose->trimmed().isEmpty() || notesRunner_->busy()) return;
    notesRunner_->reserve(index_, engine(), letter, purpose->trimmed().toStdString());
    ShowNotesBusy(QStringLiteral("正在申请编号…"));
}

void IndexView::NotesDone(const NotesRunner::Outcome& outcome) {
    if (!notesRunner_->busy()) ShowNotesBusy({});
    ApplyNotes(outcome.notes);
    if (!outcome.ok) {
        ShowError((outcome.reservation ? QStringLiteral("无法申请编号：") : QStringLiteral("备注无法保存：")) +
                  Utf8(outcome.error));
        return;
    }
    if (outcome.reservation && index_) {
        searchEdit->setText(Utf8(outcome.reserved));
        search();
    }
}

void IndexView::exportList() {
    if (!index_) return;
    const bool findings = pages->currentWidget() == findingPage;
    const std::string csv = findings ? present::FindingsCsv(*index_, findingModel_->rows())
                                     : present::NamesCsv(*index_, nameModel_->rows(), &notes_->notes);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    const auto path = dialogs_.askSaveFile(this, Utf8(captions::kExportTitle),
                                           QDir(folder).filePath(Utf8(present::ExportFileName(findings))),
                                           Utf8(captions::kExportFilter));
    if (!path) return;
    // The path exactly as the dialog gave it: letter case counts and "\" is part of a name (the
    // engine's paths would map it as a Windows path, and find "report.csv" for "Report.csv").
    // The dialog asked before an existing file is replaced; a new file replaces it whole, so a
    // failed write leaves the old one as it was.
    QSaveFile file(*path);
    const auto size = static_cast<qint64>(csv.size());
    if (!file.open(QIODevice::WriteOnly) || file.write(csv.data(), size) != size || !file.commit())
        ShowError(QStringLiteral("无法导出：“%1”：%2。").arg(*path, file.errorString()));
}
