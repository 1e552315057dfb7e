/*
 * Passes messages from the reader's thread to the answering one through a queue under one mutex,
 * and acts on cancels while they are being put, ahead of the messages that wait. Put and End feed
 * the queue and Take drains it. Begin and Finish bracket the answering of one request, which is
 * how a cancel is told to be for the running request or for one still to come.
 */
#include "inbox.h"

namespace tolvane::lsp {

using nlohmann::json;

namespace {

// The JSON text keeps the types apart: the number 1 gives 1 and the string "1" keeps its quotes,
// so the two never match.
std::string IdKey(const json& id) { return id.dump(); }

// The string at `key` of a message's params, or "".
std::string ParamOf(const json& message, const char* key) {
    if (!message.is_object() || !message.contains("params") || !message["params"].is_object()) return {};
    const json& params = message["params"];
    if (!params.contains(key)) return {};
    return params[key].dump();
}

}  // namespace

void Inbox::Put(json message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string method = message.is_object() ? message.value("method", "") : "";
        if (method == "$/cancelRequest") {
            const std::string id = ParamOf(message, "id");
            if (!id.empty()) {
                if (id == running_) stop_ = true;
                else if (cancelled_.insert(id).second) {
                    // Most cancels come for requests answered already (an editor cancels what
                    // it no longer needs): only the latest are kept.
                    cancelOrder_.push_back(id);
                    if (cancelOrder_.size() > kCancelsKept) {
                        cancelled_.erase(cancelOrder_.front());
                        cancelOrder_.pop_front();
                    }
                }
            }
        } else if (method == "window/workDoneProgress/cancel") {
            const std::string token = ParamOf(message, "token");
            if (!token.empty() && token == runningToken_) stop_ = true;
        }
        queue_.push_back(std::move(message));
    }
    ready_.notify_one();
}

void Inbox::End() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    ready_.notify_one();
}

std::optional<json> Inbox::Take(std::optional<std::chrono::steady_clock::time_point> until, bool& ended,
                                const std::function<bool()>& woken) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [&] { return !queue_.empty() || ended_ || woken(); };
    if (until) ready_.wait_until(lock, *until, ready);
    else ready_.wait(lock, ready);
    // Messages put before End are still handed out: the end is told once the queue is empty.
    ended = ended_ && queue_.empty();
    if (queue_.empty()) return std::nullopt;
    json m = std::move(queue_.front());
    queue_.pop_front();
    return m;
}

bool Inbox::Begin(const json& id, const json& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string key = IdKey(id);
    if (cancelled_.erase(key) > 0) return false;
    running_ = key;
    // Without a usable token this is "", which Put never matches.
    runningToken_ = token.is_string() || token.is_number_integer() ? token.dump() : std::string();
    // Clears a stop left from before, so that this request starts unstopped.
    stop_ = false;
    return true;
}

void Inbox::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.clear();
    runningToken_.clear();
    stop_ = false;
}

}  // namespace tolvane::lsp
