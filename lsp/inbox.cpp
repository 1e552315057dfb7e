/*
 * Hands messages from the reading thread to the answering one through a queue bounded in count and
 * bytes, with one mutex over all shared state. Put sorts out cancels before queueing: they either
 * raise the stop flag of the running request or are remembered by id. The answering thread calls
 * Take, then Begin, which refuses a remembered id, and Finish once the answer is done. `ready_`
 * signals that there is something to take, `room_` that there is space again.
 */
#include "inbox.h"

namespace tolvane::lsp {

using nlohmann::json;

namespace {

std::string IdKey(const json& id) { return id.dump(); }

// The string at `key` of a message's params, or "".
std::string ParamOf(const json& message, const char* key) {
    // Gives the value as JSON text, so it compares equal to IdKey's: id 7 gives 7, while the
    // string "7" keeps its quotes and stays a different id. The checks come first because a const
    // `[]` needs the key to exist.
    if (!message.is_object() || !message.contains("params") || !message["params"].is_object()) return {};
    const json& params = message["params"];
    if (!params.contains(key)) return {};
    return params[key].dump();
}

}  // namespace

void Inbox::Put(Incoming incoming) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const json& message = incoming.message;
        // A body that is no JSON or was too large gets no method here, so it is queued and never
        // acts as a cancel.
        const auto m = incoming.kind == Incoming::Kind::Message && message.is_object() ? message.find("method") : message.end();
        const std::string method = m != message.end() && m->is_string() ? m->get<std::string>() : "";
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
            return;
        }
        if (method == "window/workDoneProgress/cancel") {
            const std::string token = ParamOf(message, "token");
            // A progress cancel is not remembered: unless its token is the running one, it has no
            // effect.
            if (!token.empty() && token == runningToken_) stop_ = true;
            return;
        }
        // An empty queue is never full, so a message over the byte limit still gets in alone; the
        // next one waits until it is taken.
        auto full = [&] {
            return !queue_.empty() && (queue_.size() >= limits_.messages || queuedBytes_ + incoming.bytes > limits_.bytes);
        };
        if (full() && !closed_) {
            // Runs with `mutex_` held, so the callback must not call back into a method that locks
            // the inbox.
            if (limits_.full) limits_.full();
            room_.wait(lock, [&] { return closed_ || !full(); });
        }
        if (closed_) return;
        queuedBytes_ += incoming.bytes;
        queue_.push_back(std::move(incoming));
        mostWaiting_ = std::max(mostWaiting_, queue_.size());
    }
    ready_.notify_one();
}

void Inbox::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        // Clearing the queue and waking `room_` releases a Put that waits for space; it then sees
        // `closed_` and drops its message.
        queue_.clear();
        queuedBytes_ = 0;
    }
    room_.notify_all();
}

std::size_t Inbox::Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

std::size_t Inbox::MostWaiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mostWaiting_;
}

void Inbox::End() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    ready_.notify_one();
}

std::optional<Incoming> Inbox::Take(std::optional<std::chrono::steady_clock::time_point> until, bool& ended,
                                    const std::function<bool()>& woken) {
    std::unique_lock<std::mutex> lock(mutex_);
    // `woken` is called under the lock, so it must not lock the inbox either.
    auto ready = [&] { return !queue_.empty() || ended_ || woken(); };
    if (until) ready_.wait_until(lock, *until, ready);
    else ready_.wait(lock, ready);
    // Messages queued before End are still handed out; `ended` turns true only once they are gone.
    // An empty result without it means the time passed or `woken` held.
    ended = ended_ && queue_.empty();
    if (queue_.empty()) return std::nullopt;
    Incoming m = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= m.bytes;
    // What the queue held goes back to the system with it.
    if (queue_.empty()) queue_.shrink_to_fit();
    lock.unlock();
    room_.notify_one();
    return m;
}

bool Inbox::Begin(const json& id, const json& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string key = IdKey(id);
    // Forgets the cancel as it refuses the request, and leaves the running state as it was.
    if (cancelled_.erase(key) > 0) return false;
    running_ = key;
    // Any other kind of token becomes "", which no progress cancel matches.
    runningToken_ = token.is_string() || token.is_number_integer() ? token.dump() : std::string();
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
