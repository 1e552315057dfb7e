// Builds the variable index on a thread of its own, so that the window stays responsive, and
// makes its label map and reads the server's notes there after it, so that they arrive together. A new run cancels
// the one before; only the last run's result is reported, and only when it was not cancelled.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>

#include "index/var_index.h"
#include "present/label_text.h"
#include "present/team_notes.h"

class IndexRunner final : public QObject {
    Q_OBJECT
public:
    using Builder = std::function<tolvane::index::VarIndex(const std::string& serverRoot,
                                                           const tolvane::index::IndexOptions& options)>;

    explicit IndexRunner(QObject* parent = nullptr);
    // Cancels every run and waits for its thread.
    ~IndexRunner() override;

    // What builds the index; BuildIndex unless a test puts its own.
    void setBuilder(Builder builder) { builder_ = std::move(builder); }

    // With `previous`, a re-index: the files it has unchanged are taken from it; with
    // `changes` too, the paths the system named since it began (IndexOptions::changes).
    void start(const std::string& serverRoot, const tolvane::index::Profile& profile,
               std::shared_ptr<const tolvane::index::VarIndex> previous = nullptr,
               std::optional<std::vector<std::string>> changes = std::nullopt,
               const tolvane::index::Profiles* findEngineAmong = nullptr);
    // A first index of a server whose engine is found from its files, among `profiles`.
    void startFindingEngine(const std::string& serverRoot, const tolvane::index::Profiles& profiles);
    void cancel();
    bool running() const { return current_ != nullptr; }
    bool cancelling() const;

signals:
    void progress(qint64 done, qint64 total);
    void finished(std::shared_ptr<const tolvane::index::VarIndex> index,
                  std::shared_ptr<const tolvane::present::TeamNotes> notes,
                  std::shared_ptr<const tolvane::present::IndexLabels> labels, double seconds);
    void cancelled();
    void failed(const QString& message);

private:
    struct Run;
    void poll();
    void ended(Run* run);

    Builder builder_;
    std::vector<std::unique_ptr<Run>> runs_;  // older ones are cancelled and only wait to end
    Run* current_ = nullptr;
    QTimer poll_;
};
