// A client that reads no replies: the server stops reading once the messages waiting to be
// answered reach the inbox's bound, instead of holding all the client sends, and answers every
// one once the client reads again. No test here waits for a time: each waits for the event.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lsp/inbox.h"
#include "lsp/server.h"
#include "lsp/uri.h"

namespace {

using nlohmann::json;
using namespace tolvane::lsp;

// Signals one thread to another.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return open; });
    }
};

json Cancel(int id) { return {{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", id}}}}; }

TEST(Inbox, WaitsForRoomButNotForCancelsNorForOneLargeMessage) {
    Gate full;
    Inbox inbox({2, 100, [&] { full.Open(); }});
    inbox.Put(Incoming{Incoming::Kind::Message, json{{"id", 1}}, 1000});  // larger than the bound, into no queue
    inbox.Put(Cancel(9));                                                  // no room taken
    std::thread reader([&] { inbox.Put(Incoming{Incoming::Kind::Message, json{{"id", 2}}, 10}); });
    full.Wait();
    EXPECT_EQ(inbox.Waiting(), 1u);
    bool ended = false;
    const auto first = inbox.Take(std::nullopt, ended, [] { return false; });
    reader.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message["id"], 1);
    EXPECT_EQ(inbox.Waiting(), 1u);
    EXPECT_FALSE(inbox.Begin(9));  // the cancel counted all the same
    // Once closed, nothing waits for room and nothing is kept.
    inbox.Put(Incoming{Incoming::Kind::Message, json{{"id", 3}}, 10});
    std::thread late([&] { inbox.Put(Incoming{Incoming::Kind::Message, json{{"id", 4}}, 10}); });
    inbox.Close();
    late.join();
    EXPECT_EQ(inbox.Waiting(), 0u);
}

TEST(BackPressure, ReadingStopsWhileTheClientReadsNoReply) {
    constexpr std::size_t kBound = 8, kRequests = 300;
    const std::string uri = UriOfPath(TOLVANE_LSP_FIXTURE) + "/Mir200/Envir/QuestDiary/reward.txt";
    std::vector<std::string> stream;
    stream.push_back(Framed(json{{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"},
                                 {"params", {{"rootUri", UriOfPath(TOLVANE_LSP_FIXTURE)}, {"capabilities", json::object()}}}}
                                .dump()));
    stream.push_back(Framed(R"({"jsonrpc":"2.0","method":"initialized","params":{}})"));
    for (std::size_t i = 1; i <= kRequests; ++i)
        stream.push_back(Framed(json{{"jsonrpc", "2.0"}, {"id", i}, {"method", "textDocument/hover"},
                                     {"params", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 3}, {"character", 5}}}}}}
                                    .dump()));
    stream.push_back(Framed(R"({"jsonrpc":"2.0","id":"end","method":"shutdown"})"));
    stream.push_back(Framed(R"({"jsonrpc":"2.0","method":"exit"})"));

    // The client's messages, one a read: how many were read is how many the server took in.
    std::size_t handed = 0;
    MessageReader reader([&](char* into, std::size_t most) -> std::size_t {
        if (handed == stream.size()) return 0;
        const std::string& next = stream[handed++];
        EXPECT_LE(next.size(), most);
        std::copy(next.begin(), next.end(), into);
        return next.size();
    });
    // The client reads no reply until it is let go: every write waits.
    Gate full, reading;
    std::vector<std::string> written;
    const std::function<void(std::string_view)> write = [&](std::string_view bytes) {
        reading.Wait();
        written.emplace_back(bytes);
    };
    ServerOptions options;
    options.inbox.messages = kBound;
    std::size_t handedWhenFull = 0;
    options.inbox.full = [&] {
        handedWhenFull = handed;  // on the reader's thread, which reads no more until there is room
        full.Open();
    };
    int status = -1;
    std::thread server([&] { status = Serve(reader, write, options); });
    full.Wait();
    // One message being answered (its reply waits), kBound waiting, one read and held.
    EXPECT_LE(handedWhenFull, kBound + 2);
    reading.Open();
    server.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(handed, stream.size());
    std::size_t hovers = 0;
    for (const std::string& bytes : written) {
        const json reply = json::parse(bytes.substr(bytes.find("\r\n\r\n") + 4));
        if (reply.contains("id") && reply["id"].is_number() && reply["id"] != 0 && reply.contains("result")) ++hovers;
    }
    EXPECT_EQ(hovers, kRequests);
}

}  // namespace
