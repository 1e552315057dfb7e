// The 变量索引 tab on Windows: the search field, the engine choice, the index run on a thread
// of its own, the families, names, places, free numbers and findings. What it says comes from
// the shared layer; this class holds the controls and the run.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "control_ids.h"
#include "index/profiles/profiles.h"
#include "index/var_index.h"
#include "present/index_text.h"
#include "present/label_text.h"
#include "present/settings.h"

namespace tolvane::win {

// Posted by the index thread to the main window: progress (wParam done, lParam total) and the
// end of a run (lParam the run).
inline constexpr UINT kIndexProgressMessage = WM_APP + 1;
inline constexpr UINT kIndexEndedMessage = WM_APP + 2;
static_assert(kIndexChangedMessage == WM_APP + 3);
// Posted by a notes job's thread when it is done: a note written or a number reserved (lParam
// the job).
inline constexpr UINT kNotesDoneMessage = WM_APP + 4;

class IndexTab {
public:
    using Scale = std::function<int(int)>;
    static constexpr int kNoteColumn = 4;  // of the names list
    IndexTab(HWND form, HWND sheet, HINSTANCE instance, HFONT font, Scale scale,
             std::function<std::string()> serverRoot, std::function<void()> indexReplaced,
             std::string errorTitle);
    // Cancels every run and waits for its thread.
    ~IndexTab();
    IndexTab(const IndexTab&) = delete;
    IndexTab& operator=(const IndexTab&) = delete;

    void Refresh();
    void Cancel();
    // Re-indexes what changed since the index shown: what a change in the server's folders and
    // the program becoming active again ask for. A run under way is followed by one more.
    // The files the system named since the last re-index are looked at alone when it named
    // them all, unless `compareAll` (back from elsewhere): then every file's size and time is
    // compared.
    void FollowChanges(bool compareAll = false);
    // kIndexChangedMessage: what the folder watcher told is gathered, and followed.
    void OnChanged(WPARAM wParam);
    bool Running() const { return current_ != nullptr; }
    const index::VarIndex* Index() const { return index_.get(); }
    void ShowName(const std::string& nameUtf8);
    void FocusSearch();
    void Search();

    HWND SearchEdit() const { return searchEdit_; }
    std::vector<HWND> TabOrder() const;

    // Moves the view into a window of its own, or back into its tab. The window opens where it
    // was last time (settings.ini), else at 1100 by 700 scaled to the screen.
    void ToggleWindow();
    HWND Window() const { return window_; }
    bool EditingNote() const { return noteEdit_ != nullptr; }
    bool OpensInWindow() const { return settings_.indexWindow.open; }
    // At the program's end: where the window is, and that it opens again at the next start.
    void SaveWindowPlace(bool open);

    bool OnCommand(WPARAM wParam, LPARAM lParam);
    bool OnNotify(NMHDR* header, LRESULT* result);
    void OnProgress(WPARAM done, LPARAM total);
    void OnEnded(LPARAM run);
    // kNotesDoneMessage: a notes job ended; its outcome is shown.
    void OnNotesDone(LPARAM job);
    // Colours the answer line; nullptr for another control.
    HBRUSH ControlColour(HWND control, HDC dc);

private:
    using NotesPtr = std::shared_ptr<const present::TeamNotes>;
    using IndexPtr = std::shared_ptr<const index::VarIndex>;
    using LabelsPtr = std::shared_ptr<const present::IndexLabels>;
    struct Run {
        std::thread thread;
        std::atomic<bool> cancel{false};
        IndexPtr result;
        LabelsPtr labels;  // the index's label map, made after it
        NotesPtr notes;  // the server's notes, read after the index
        double seconds = 0;
        std::string error;
        bool reindex = false;
    };
    // A note written or a number reserved, on a thread of its own as a run is: either may wait
    // for another program's lock on the notes. The notes are read again once it is done.
    struct NotesJob {
        std::thread thread;
        bool reservation = false;
        bool ok = false;
        std::string error;
        std::string reserved;  // the name a reservation noted
        NotesPtr notes;
    };
    void StartRun(const std::string& root, const index::Profile& profile,
                  std::shared_ptr<const index::VarIndex> previous,
                  std::optional<std::vector<std::string>> changes = std::nullopt,
                  const index::Profiles* findEngineAmong = nullptr);
    void Reindexed(IndexPtr fresh, NotesPtr notes, LabelsPtr labels);
    void WatchServer();
    bool AnswerCut() const;
    void MeasureFileColumn(HWND list);
    void FitFileColumn(HWND list);
    void UpdateAnswerTip();
    // Whether the server folder now leads elsewhere than where the watcher looks: then the watch
    // starts again there, and the next re-index compares every file.
    bool FindServerAgain();

    HWND Child(const wchar_t* windowClass, const wchar_t* text, DWORD style, DWORD exStyle, int id,
               int x, int y, int width, int height);
    HWND List(int id, int x, int y, int width, int height, const std::vector<std::pair<std::wstring, int>>& columns);
    const index::Profile& Engine() const;
    void ShowRunning(bool running);
    void SetIndex(IndexPtr index, double seconds, NotesPtr notes, LabelsPtr labels);
    void ClearIndex();
    void ShowFamily();
    void ShowPlaces();
    // A label's answer: its definitions and the places that name it in the references list.
    void ShowLabelPlaces(std::vector<present::Place> places);
    void ShowFree();
    void EngineChosen();
    // Shows the choice ("auto" or a profile's name) in the engine list without acting on it.
    void SelectEngine(const std::string& choice);
    void Open(std::uint32_t file, std::uint32_t line, std::uint32_t column);
    void CopyRanges();
    void EditEditorCommand();
    // A line of text asked for in a small box; nothing when cancelled.
    std::optional<std::wstring> AskText(std::string_view title, std::string_view label, int field,
                                        const std::wstring& initial);
    // 申请编号: the lowest free number of the chosen family, noted with the purpose asked for.
    void Reserve();
    // The 备注 cell of a names row edited in place: Enter or leaving it keeps the text, Esc
    // does not.
    void EditNote(int row);
    void EndNoteEdit(bool keep);
    // Removes the note of a reserved number: it is free again.
    void Unreserve(const std::string& name);
    static LRESULT CALLBACK NoteEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
    // Runs `work` on a thread of its own, then reads the notes of `serverRoot` there; the outcome
    // comes back as kNotesDoneMessage. The note field and 申请编号 wait meanwhile.
    void StartNotesJob(const std::string& serverRoot, bool reservation, std::function<bool(NotesJob&)> work);
    bool NotesBusy() const { return !notesJobs_.empty(); }
    // What the status line says while a job is under way, or back to what it said.
    void ShowNotesBusy(const std::wstring& doing);
    // Keeps `notes` when they are the server's and newer than those kept.
    bool TakeNotes(NotesPtr notes);
    // Shows `notes` (once a note being typed is done).
    void ApplyNotes(NotesPtr notes);
    // The warning line: what kept the notes from counting, then `freeWarning`.
    void ShowWarning(const std::string& freeWarning);
    // 导出…: the names or the findings shown, to a CSV file chosen in the save dialog.
    void ChooseExport();
    void Export(bool findings);
    void ShowError(const std::string& textUtf8);
    static void SetCount(HWND list, std::size_t count);
    static int Selected(HWND list);
    static void Select(HWND list, int row);
    bool DisplayInfo(NMLVDISPINFOW* info);
    LRESULT CustomDraw(NMLVCUSTOMDRAW* draw);
    void FitNameColumns();
    void ShowFindings();
    void FilterFindings();
    void ShowFindingReferences();
    const index::Finding* FindingAt(int row) const;
    void Layout(int width, int height);
    void ShowWindowParts(bool inWindow);
    int SplitterAt(int x, int y) const;  // 1 or 2 for the splitter under the point, else 0
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND form_;
    HWND sheet_;
    HINSTANCE instance_;
    HFONT font_;
    Scale scale_;
    std::function<std::string()> serverRoot_;
    std::function<void()> indexReplaced_;
    std::string errorTitle_;  // the error box's title, as the classic tabs name it

    HWND searchEdit_ = nullptr, engineBox_ = nullptr, refreshButton_ = nullptr;
    HWND progressBar_ = nullptr, cancelButton_ = nullptr, summaryLabel_ = nullptr;
    HWND answerLabel_ = nullptr, roleBox_ = nullptr, editorButton_ = nullptr;
    HWND answerTip_ = nullptr;  // the answer's tooltip
    int placeFileWidest_ = 0, findingFileWidest_ = 0;  // the longest path of each list, in pixels
    HWND familyList_ = nullptr, nameList_ = nullptr, placeList_ = nullptr, findingList_ = nullptr;
    HWND freeEdit_ = nullptr, copyButton_ = nullptr, warningLabel_ = nullptr;
    HWND ownWindowButton_ = nullptr, kindBox_ = nullptr, findingFilter_ = nullptr, findingCounts_ = nullptr;
    HWND referencesButton_ = nullptr, elsewhereLabel_ = nullptr, backButton_ = nullptr;
    HWND searchCaption_ = nullptr, engineCaption_ = nullptr;
    HWND reserveButton_ = nullptr, exportButton_ = nullptr;
    HWND noteEdit_ = nullptr;        // while a note is edited
    std::string lastFamily_;         // the family last chosen in the list, for bare numbers
    std::string noteName_;           // the name whose note it is
    HWND window_ = nullptr;  // the view's own window, while it is there
    std::vector<std::pair<HWND, RECT>> tabPlaces_;  // each control's place in the tab
    int splitters_[2] = {150, 250};  // the families' and the names' widths, 96-dpi units
    int dragging_ = 0;               // the splitter being dragged
    int dpi_ = 96;

    index::Profiles profiles_;
    present::Settings settings_;
    IndexPtr index_;
    LabelsPtr labels_;  // of index_
    std::unique_ptr<platform::FolderWatcher> watcher_;
    std::string watched_;        // the server folder watched
    std::string watchedReal_;    // where it led when the watch began
    bool reindexAgain_ = false;  // changes came while a run was under way
    int retries_ = 0;            // re-indexes in a row that found a file unreadable
    // What the watcher named since the last re-index began; `all` also when nobody knows (the
    // program was away, a run that took them ended early, the watch just began).
    platform::FolderChanges told_{{}, true};
    IndexPtr held_;          // a re-index's result that waits for a note to be typed
    LabelsPtr heldLabels_;   // its label map
    NotesPtr heldNotes_;     // and the notes that came with it, or later
    // What the watcher's thread tells, until the window takes it.
    struct Inbox {
        std::mutex mutex;
        platform::FolderChanges changes;
    };
    std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
    NotesPtr notes_ = std::make_shared<const present::TeamNotes>();  // of the server indexed, never null
    std::vector<std::unique_ptr<NotesJob>> notesJobs_;
    std::wstring summaryBeforeBusy_, busyText_;  // the status line before a job, and during it
    std::vector<present::FamilyRow> families_;
    std::vector<present::NameRow> names_;
    std::vector<present::Place> places_;
    std::vector<std::uint32_t> findingRows_;  // the findings shown, in their order
    present::FindingColumn findingColumn_ = present::FindingColumn::File;
    bool findingsSorted_ = false, findingsAscending_ = true;
    std::string ranges_;
    std::string answered_;
    present::SearchAnswer::Kind answerKind_ = present::SearchAnswer::Kind::Empty;
    bool answerCertain_ = true;
    std::wstring cell_;  // the text a list view asked for last

    std::vector<std::unique_ptr<Run>> runs_;  // older ones are cancelled and only wait to end
    Run* current_ = nullptr;
};

// The window class of the index view's own window.
inline constexpr wchar_t kIndexWindowClass[] = L"TolvaneIndexWindow";

}  // namespace tolvane::win
