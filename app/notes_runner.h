// Writes the server's notes on threads of their own, as IndexRunner builds the index: a note or
// a reservation waits for another program's lock on the notes (ten seconds or so at the most),
// and the window must not wait with it. Each job reads the notes again once it is done, and
// its outcome comes back on the window's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "index/profiles/profiles.h"
#include "index/var_index.h"
#include "present/team_notes.h"

class NotesRunner final : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        bool reservation = false;  // 申请编号, else a note written
        bool ok = false;
        std::string error;     // why not
        std::string reserved;  // the name a reservation noted ("P23")
        std::shared_ptr<const tolvane::present::TeamNotes> notes;  // as they are afterwards
    };

    explicit NotesRunner(QObject* parent = nullptr);
    // Waits for the jobs under way: a note on its way to the file gets there.
    ~NotesRunner() override;

    // Sets the note of `name` (an empty text removes it).
    void setNote(const std::string& serverRoot, std::string name, std::string text);
    // Notes the lowest free number of the family `letter` (0: an item trigger) with `purpose`.
    void reserve(std::shared_ptr<const tolvane::index::VarIndex> index, tolvane::index::Profile engine, char letter,
                 std::string purpose);
    bool busy() const { return !jobs_.empty(); }

signals:
    void finished(const NotesRunner::Outcome& outcome);

private:
    struct Job;
    void start(const std::string& serverRoot, bool reservation, std::function<bool(Outcome&)> work);
    void ended(Job* job);

    std::vector<std::unique_ptr<Job>> jobs_;
};
