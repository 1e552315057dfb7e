// The messages from the client, read on a thread of their own, so that a cancel reaches the
// request being answered and changes can be gathered for a while.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvane::lsp {

// What the reader read: a message, a body that is no JSON, or a message larger than a message
// may be, of which only a sketch was kept (`message`: its JSON with every long string empty,
// or null when even that was too large).
struct Incoming {
    enum class Kind { Message, NotJson, TooLarge } kind = Kind::Message;
    nlohmann::json message;
    std::size_t bytes = 0;  // its size as read
};

// How much waits to be answered before the reader stops reading: while the client reads no
// replies (or the server is busy), it is told to wait, as a pipe tells a writer, instead of
// the server holding everything the client sends. One message is always taken, however large.
struct InboxLimits {
    std::size_t messages = 256;
    std::size_t bytes = std::size_t(64) << 20;
    // Called on the reader's thread each time it starts to wait for room.
    std::function<void()> full;
};

class Inbox {
public:
    explicit Inbox(InboxLimits limits = {}) : limits_(std::move(limits)) {}

    // From the reader's thread; waits while the inbox is full. A $/cancelRequest for the
    // request being answered, or a window/workDoneProgress/cancel for its progress, stops it at
    // once; one for a request still waiting drops it when its turn comes. Cancels take no room.
    void Put(Incoming incoming);
    void Put(nlohmann::json message) { Put(Incoming{Incoming::Kind::Message, std::move(message), 0}); }
    void End();
    // From the server's thread when it stops: nothing is kept or waited for from then on.
    void Close();
    void Wake() { ready_.notify_one(); }
    // The next message, or nothing when `until` passes first or the stream has ended.
    std::optional<Incoming> Take(std::optional<std::chrono::steady_clock::time_point> until, bool& ended,
                                 const std::function<bool()>& woken);
    // How many messages wait now, and the most that ever waited.
    std::size_t Waiting();
    std::size_t MostWaiting();

    // The request `id` is being answered from now on, with the progress `token` the client
    // gave (null for none). False when it was cancelled before it began.
    bool Begin(const nlohmann::json& id, const nlohmann::json& token = nullptr);
    void Finish();
    // Set when the request being answered is cancelled; long answers look at it.
    const std::atomic<bool>* Stop() const { return &stop_; }
    bool Stopped() const { return stop_.load(std::memory_order_relaxed); }

private:
    InboxLimits limits_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<Incoming> queue_;
    std::size_t queuedBytes_ = 0, mostWaiting_ = 0;
    bool closed_ = false;
    static constexpr std::size_t kCancelsKept = 1024;
    std::set<std::string> cancelled_;     // ids cancelled before their turn
    std::deque<std::string> cancelOrder_;  // the same, oldest first
    std::string running_, runningToken_;
    std::atomic<bool> stop_{false};
    bool ended_ = false;
};

}  // namespace tolvane::lsp
