#include "notes_runner.h"

#include <exception>
#include <thread>

#include <QMetaObject>

#include "index/notes/notes.h"
#include "present/index_text.h"

struct NotesRunner::Job {
    Outcome outcome;
    std::thread thread;
};

NotesRunner::NotesRunner(QObject* parent) : QObject(parent) {}

NotesRunner::~NotesRunner() {
    for (auto& job : jobs_)
        if (job->thread.joinable()) job->thread.join();
}

void NotesRunner::start(const std::string& serverRoot, bool reservation, std::function<bool(Outcome&)> work) {
    auto job = std::make_unique<Job>();
    Job* j = job.get();
    j->outcome.reservation = reservation;
    jobs_.push_back(std::move(job));
    j->thread = std::thread([this, j, serverRoot, work = std::move(work)] {
        try {
            j->outcome.ok = work(j->outcome);
        } catch (const std::exception&) {
            j->outcome.ok = false;
            j->outcome.error = "内存不足。";
        }
        // Whether it worked or not, the window shows the notes as they are now.
        j->outcome.notes = std::make_shared<const tolvane::present::TeamNotes>(tolvane::present::ReadTeamNotes(serverRoot));
        QMetaObject::invokeMethod(this, [this, j] { ended(j); }, Qt::QueuedConnection);
    });
}

void NotesRunner::setNote(const std::string& serverRoot, std::string name, std::string text) {
    start(serverRoot, false, [serverRoot, name = std::move(name), text = std::move(text)](Outcome& outcome) {
        return tolvane::present::SetTeamNote(serverRoot, name, text, &outcome.error);
    });
}

void NotesRunner::reserve(std::shared_ptr<const tolvane::index::VarIndex> index, tolvane::index::Profile engine,
                          char letter, std::string purpose) {
    const std::string root = index->serverRoot;
    start(root, true, [index = std::move(index), engine = std::move(engine), letter,
                       purpose = std::move(purpose)](Outcome& outcome) {
        const auto name = tolvane::present::ReserveForTeam(*index, engine, letter, purpose, &outcome.error);
        if (name) outcome.reserved = *name;
        return name.has_value();
    });
}

void NotesRunner::ended(Job* job) {
    job->thread.join();
    std::unique_ptr<Job> owned;
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
        if (it->get() == job) {
            owned = std::move(*it);
            jobs_.erase(it);
            break;
        }
    }
    if (owned) emit finished(owned->outcome);
}
