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

class Inbox {
public:
    // From the reader's thread. A $/cancelRequest for the request being answered, or a
    // window/workDoneProgress/cancel for its progress, stops it at once; one for a request
    // still waiting drops it when its turn comes.
    void Put(nlohmann::json message);
    void End();
    void Wake() { ready_.notify_one(); }
    // The next message, or nothing when `until` passes first or the stream has ended.
    std::optional<nlohmann::json> Take(std::optional<std::chrono::steady_clock::time_point> until, bool& ended,
                                       const std::function<bool()>& woken);

    // The request `id` is being answered from now on, with the progress `token` the client
    // gave (null for none). False when it was cancelled before it began.
    bool Begin(const nlohmann::json& id, const nlohmann::json& token = nullptr);
    void Finish();
    // Set when the request being answered is cancelled; long answers look at it.
    const std::atomic<bool>* Stop() const { return &stop_; }
    bool Stopped() const { return stop_.load(std::memory_order_relaxed); }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<nlohmann::json> queue_;
    static constexpr std::size_t kCancelsKept = 1024;
    std::set<std::string> cancelled_;     // ids cancelled before their turn
    std::deque<std::string> cancelOrder_;  // the same, oldest first
    std::string running_, runningToken_;
    std::atomic<bool> stop_{false};
    bool ended_ = false;
};

}  // namespace tolvane::lsp
