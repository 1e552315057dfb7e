// The variable index tab: a search field, the families, the used names of a family, where a
// name is used, free numbers, the findings, the engine choice and the index's own run. The same
// view can move into a window of its own that the user resizes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "answer_label.h"
#include "index/notes/notes.h"
#include "platform/platform.h"
#include "index/profiles/profiles.h"
#include "index_models.h"
#include "notes_runner.h"
#include "present/settings.h"

class Dialogs;
class IndexRunner;
class Launcher;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class QSplitter;
class QAction;

class IndexView final : public QWidget {
    Q_OBJECT
public:
    // `serverRoot` gives the server folder (ending in a separator) each run indexes.
    IndexView(Dialogs& dialogs, std::function<std::string()> serverRoot, QWidget* parent = nullptr);
    ~IndexView() override;

    QLineEdit* searchEdit;
    AnswerLabel* answerLabel;
    QComboBox* engineBox;
    QPushButton* refreshButton;
    QPushButton* cancelButton;
    QProgressBar* progressBar;
    QLabel* summaryLabel;
    QPushButton* editorButton;
    QPushButton* exportButton;  // 导出…: the list of the page shown, as CSV
    QPushButton* windowButton;
    QTabWidget* pages;
    QSplitter* splitter;  // families, names, references
    // The splitter in the tab at first: the families and their counts whole.
    static inline const QList<int> kTabSplitterSizes = {128, 200, 308};
    QTableView* familyView;
    QTableView* nameView;
    QComboBox* roleBox;
    QTableView* placeView;
    QLineEdit* freeEdit;
    QPushButton* copyButton;
    QPushButton* reserveButton;  // 申请编号
    QLabel* warningLabel;
    QWidget* findingPage;
    QComboBox* kindBox;
    QLineEdit* findingFilter;
    QLabel* findingCounts;
    QPushButton* referencesButton;
    QTableView* findingView;

    FamilyModel* familyModel() const { return familyModel_; }
    NameModel* nameModel() const { return nameModel_; }
    PlaceModel* placeModel() const { return placeModel_; }
    FindingModel* findingModel() const { return findingModel_; }
    IndexRunner& runner() const { return *runner_; }
    NotesRunner& notesRunner() const { return *notesRunner_; }
    const IndexPtr& index() const { return index_; }
    // The team's notes of the server indexed, as last read.
    const tolvane::present::TeamNotes& notes() const { return *notes_; }
    const tolvane::index::Profile& engine() const;
    const tolvane::present::Settings& settings() const { return settings_; }

    // Shows `index` and its server's notes in place of those shown; what a finished run does.
    // Without notes, none were read: the answers do not take a number as free on their account.
    // `labels` is the index's label map, made with it on the index thread; an index given
    // without (a test's, the benchmark's) gets one when a label is first asked for.
    void setIndex(IndexPtr index, double seconds, NotesPtr notes = nullptr, LabelsPtr labels = nullptr);

    // Puts the launcher that opens scripts in place of the real one.
    void setLauncher(std::unique_ptr<Launcher> launcher);

public slots:
    // Indexes the server folder again with the chosen engine; a run under way is cancelled.
    void refresh();
    void cancel();
    // Answers what the search field holds and shows that name.
    void search();
    // Types `name` into the search field and answers it.
    void showName(const QString& name);
    void focusSearch();
    // Opens the script of a reference or finding row in the editor.
    void openPlace(const QModelIndex& index);
    void openFinding(const QModelIndex& index);
    void editEditorCommand();
    // Shows the references of the chosen finding's variable.
    void showFindingReferences();
    // Writes a name's note (an empty text removes it) to the server's notes file, on a thread of
    // its own; the note field and 申请编号 wait meanwhile.
    void setNote(const QString& name, const QString& text);
    // 申请编号: reserves the lowest free number of the chosen family, on a thread of its own.
    void reserve();
    // 导出…: writes the names or the findings shown, as the page shows them, to a CSV file the
    // user chooses: at exactly the path the dialog gives.
    void exportList();
    // Keeps the index window's place in the settings file.
    void setWindowPlace(const tolvane::present::WindowPlace& place);
    // Re-indexes what changed since the index shown: what a change in the server's folders
    // and the window becoming active again ask for. A run under way is followed by one more.
    // The files the system named since the last re-index are looked at alone when it named
    // them all; otherwise every file's size and time is compared.
    void followChanges();
    // What the folder watcher tells: gathered, and followed.
    void changesTold(const tolvane::platform::FolderChanges& changes);
    // The window became active again: what changed meanwhile may have come with no
    // notification, and the server folder may now be another one (a link pointed elsewhere).
    void activated();

signals:
    // A finished run replaced the index.
    void indexReplaced();
    void windowButtonClicked();

private:
    void BuildControls();
    void ClearIndex();
    void ShowFamily(int row);
    void ShowName(int row);
    void ShowPlaces();
    void ShowFree();
    void ShowFindingKinds();
    // The label map of the index shown, made now if it came without one; null without an index.
    const tolvane::index::LabelMap* LabelMap();
    // A label's answer: its definitions and the places that name it in the references list.
    void ShowLabelPlaces(std::vector<tolvane::present::Place> places);
    // Shows `notes` unless those shown are newer or another server's; while a note is typed,
    // once it is.
    void ApplyNotes(NotesPtr notes);
    // Keeps `notes` as the index's notes when they are its server's and newer than those kept.
    bool TakeNotes(NotesPtr notes);
    void NotesDone(const NotesRunner::Outcome& outcome);
    // While a note is written or a number reserved: the note field and 申请编号 wait, and the
    // status line says what is under way. `doing` "" when it is done.
    void ShowNotesBusy(const QString& doing);
    // The warning line: what kept the notes from counting, then why the free numbers shown are
    // uncertain (`freeWarning`).
    void ShowWarning(const std::string& freeWarning);
    void FilterFindings();
    void ShowRunning(bool running);
    void EngineChosen(int item);
    // Shows the choice ("auto" or a profile's name) in the engine list without acting on it.
    void SelectEngine(const std::string& choice);
    void Open(std::uint32_t file, std::uint32_t line, std::uint32_t column);
    void SaveSettings();
    void ShowError(const QString& text);
    void Reindexed(IndexPtr fresh, NotesPtr notes, LabelsPtr labels);
    bool NoteBeingTyped() const;
    void WatchServer();
    // Whether the server folder now leads elsewhere than where the watcher looks: then the watch
    // starts again there, and the next re-index compares every file.
    bool FindServerAgain();

    QAction* openFindingAction_ = nullptr;
    QAction* unreserveAction_ = nullptr;
    std::string lastFamily_;  // the family last chosen in the list, for bare numbers
    QAction* referencesAction_ = nullptr;
    Dialogs& dialogs_;
    std::function<std::string()> serverRoot_;
    std::unique_ptr<Launcher> launcher_;
    tolvane::index::Profiles profiles_;
    tolvane::present::Settings settings_;
    IndexRunner* runner_;
    NotesRunner* notesRunner_;
    IndexPtr index_;
    LabelsPtr labels_;  // of index_
    NotesPtr notes_;  // tolvane-notes.txt of the server indexed, never null
    QString summaryBeforeBusy_;  // the status line before a note was being written
    QString busyText_;           // what the status line says meanwhile
    bool notAServer_ = false;  // the last refresh found no server folder
    bool reindexing_ = false;    // the run under way is a re-index
    bool reindexAgain_ = false;  // changes came meanwhile
    int retries_ = 0;            // re-indexes in a row that found a file unreadable
    // What the watcher named since the last re-index began; `all` also when nobody knows (the
    // window was away, a run that took them was cancelled, the watch just began).
    tolvane::platform::FolderChanges told_{{}, true};
    IndexPtr held_;  // a re-index's result that waits for a note to be typed
    NotesPtr heldNotes_;  // and the notes that came with it, or later
    LabelsPtr heldLabels_;
    std::unique_ptr<tolvane::platform::FolderWatcher> watcher_;
    std::string watched_;      // the server folder watched
    std::string watchedReal_;  // where it led when the watch began
    QString answered_;  // the last name answered, asked again when a new index arrives
    FamilyModel* familyModel_;
    NameModel* nameModel_;
    PlaceModel* placeModel_;
    FindingModel* findingModel_;
    QTimer* again_;  // follows the changes again a second later (a note typed, a file held)
};
