#include "index_runner.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>

#include <QMetaObject>

#include "index/profiles/engine_choice.h"

using tolvane::index::VarIndex;

struct IndexRunner::Run {
    std::atomic<bool> cancel{false};
    std::atomic<std::size_t> done{0}, total{0};
    tolvane::index::Profile profile;
    std::optional<tolvane::index::Profiles> findEngineAmong;  // the engine is found in the thread
    std::shared_ptr<const VarIndex> result;
    std::shared_ptr<const tolvane::present::TeamNotes> notes;
    std::shared_ptr<const tolvane::present::IndexLabels> labels;
    std::string error;
    double seconds = 0;
    std::thread thread;
};

IndexRunner::IndexRunner(QObject* parent) : QObject(parent), builder_(tolvane::index::BuildIndex) {
    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, &IndexRunner::poll);
}

IndexRunner::~IndexRunner() {
    for (auto& run : runs_) run->cancel = true;
    for (auto& run : runs_)
        if (run->thread.joinable()) run->thread.join();
}

void IndexRunner::startFindingEngine(const std::string& serverRoot, const tolvane::index::Profiles& profiles) {
    start(serverRoot, profiles.Default(), nullptr, std::nullopt, &profiles);
}

void IndexRunner::start(const std::string& serverRoot, const tolvane::index::Profile& profile,
                        std::shared_ptr<const VarIndex> previous, std::optional<std::vector<std::string>> changes,
                        const tolvane::index::Profiles* findEngineAmong) {
    if (current_) current_->cancel = true;
    auto run = std::make_unique<Run>();
    Run* r = run.get();
    r->profile = profile;
    if (findEngineAmong) r->findEngineAmong = *findEngineAmong;
    runs_.push_back(std::move(run));
    current_ = r;
    emit progress(0, 0);
    r->thread = std::thread([this, r, serverRoot, builder = builder_, previous = std::move(previous),
                             changes = std::move(changes)] {
        const auto begin = std::chrono::steady_clock::now();
        // Looking at a few files and executables' headers: part of the run, off the window's thread.
        if (r->findEngineAmong)
            r->profile = tolvane::index::ProfileFromAnswer(*r->findEngineAmong, tolvane::detect::DetectEngine(serverRoot));
        tolvane::index::IndexOptions options;
        options.profile = &r->profile;
        options.previous = previous.get();
        options.changes = changes ? &*changes : nullptr;
        options.reindexable = true;
        options.cancel = &r->cancel;
        options.progress = [r](std::size_t done, std::size_t total) {
            r->done.store(done, std::memory_order_relaxed);
            r->total.store(total, std::memory_order_relaxed);
        };
        try {
            r->result = std::make_shared<const VarIndex>(builder(serverRoot, options));
            if (!r->cancel) {
                r->labels = std::make_shared<const tolvane::present::IndexLabels>(r->result);
                r->notes = std::make_shared<const tolvane::present::TeamNotes>(
                    tolvane::present::ReadTeamNotes(r->result->serverRoot));
            }
        } catch (const std::exception& e) {
            r->error = e.what();
        }
        r->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        QMetaObject::invokeMethod(this, [this, r] { ended(r); }, Qt::QueuedConnection);
    });
    poll_.start();
}

void IndexRunner::cancel() {
    if (current_) current_->cancel = true;
}

bool IndexRunner::cancelling() const { return current_ && current_->cancel; }

void IndexRunner::poll() {
    if (!current_) {
        poll_.stop();
        return;
    }
    emit progress(static_cast<qint64>(current_->done.load()), static_cast<qint64>(current_->total.load()));
}

void IndexRunner::ended(Run* run) {
    run->thread.join();
    std::unique_ptr<Run> owned;
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
        if (it->get() == run) {
            owned = std::move(*it);
            runs_.erase(it);
            break;
        }
    }
    if (run != current_) return;  // replaced by a newer run
    current_ = nullptr;
    poll_.stop();
    if (run->cancel) {
        emit cancelled();
    } else if (!run->result) {
        emit failed(QString::fromStdString(run->error));
    } else {
        emit finished(std::move(run->result), std::move(run->notes), std::move(run->labels), run->seconds);
    }
}
