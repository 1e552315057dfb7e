/*
 * Runs the language server: a reader thread turns the input into messages in an inbox, and the
 * loop in Run takes them one at a time, handles them and writes the replies. Apart from the
 * reader, the inbox and the watch flag, the server's state belongs to the loop's thread and has no
 * lock. Indexing starts with the "initialized" notification; later changes are gathered and taken
 * by the loop when it is idle, or by a request that needs a current index. Replies go to the
 * writer and log lines to standard error, so the two do not mix.
 */
#include "server.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "completion.h"
#include "features.h"
#include "inbox.h"
#include "index/notes/notes.h"
#include "params.h"
#include "present/index_text.h"
#include "present/team_notes.h"
#include "platform/platform.h"
#include "positions.h"
#include "rename.h"
#include "reserve_ahead.h"
#include "uri.h"
#include "workspace.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tolvane::lsp {

using nlohmann::json;

namespace {

// Error codes of the protocol.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
// From here on the codes are the Language Server Protocol's own; those above are JSON-RPC 2.0's.
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestCancelled = -32800;
constexpr int kRequestFailed = -32803;

// The parameters of a message that has none.
const json kNoParams = json::object();

// How long changes that keep coming are gathered before the index is made again.
constexpr auto kGather = std::chrono::milliseconds(200);

// Called from the reader thread as well as from the loop, and for what cannot be told to the
// client as an answer.
void Log(const std::string& line) {
    platform::WriteStandardStream(platform::StandardStream::Error, "tolvane-cli lsp: " + line + "\n");
}

// One session with one client, from the first message to the exit status. It must be initialized
// before it answers requests, and after "shutdown" it refuses further ones until "exit" ends the
// loop.
class Server {
public:
    // `write` is kept by reference and must outlive the server. An unknown engine in the options
    // is logged and does not stop the start.
    Server(const std::function<void(std::string_view)>& write, const ServerOptions& options)
        : write_(write), inbox_(Limits(options.inbox)), workspace_(LoadProfiles()), locale_(options.locale) {
        if (!options.engine.empty() && !workspace_.SetEngine(options.engine)) Log("unknown engine '" + options.engine + "'; the default is used");
        // May be called while the loop waits or works, so it does no more than set the flag and
        // wake the inbox. The flag is set first: the loop's wait tests it, and a wake before it
        // would find nothing to do.
        workspace_.onWatched = [this] {
            watched_ = true;
            inbox_.Wake();
        };
    }

    // Returns the exit status: 0 when "exit" follows "shutdown", 1 when it comes without it or
    // when the input ends first.
    int Run(MessageReader& reader) {
        Inbox& inbox = inbox_;
        // Reading has its own thread so that messages still reach the inbox while a long request
        // is being answered.
        std::thread readerThread([&] {
            std::string body, why;
            for (bool exit = false; !exit;) {
                // Whatever a message holds, the reader goes on to the next.
                try {
                    exit = ReadOne(reader, inbox, body, why);
                } catch (const std::exception& e) {
                    // `exit` keeps its false here, because the assignment did not happen, and the
                    // loop goes round again.
                    Log(std::string("a message not read: ") + e.what());
                }
            }
            // Tells the loop that nothing more will come; without it, Take would wait on an inbox
            // that stays empty.
            inbox.End();
        });
        int status = 1;
        for (;;) {
            // A change after a quiet while is taken at once; while changes keep coming, those
            // of kGather are taken together.
            std::optional<std::chrono::steady_clock::time_point> until;
            // If the last refresh was 50 ms ago the wait is at most 150 ms more; if it was 5 s ago
            // the time is already past and the wait is over at once. Label findings have no
            // gathering time, so their deadline is now. With neither, the loop waits without a
            // deadline.
            if (PendingWork()) until = lastRefresh_ + kGather;
            else if (LabelWork()) until = std::chrono::steady_clock::now();
            bool ended = false;
            auto message = inbox.Take(until, ended, [this] { return watched_.load(); });
            // The flag is cleared before the changes are taken: one that arrives in between sets
            // it again and is seen on the next round, where clearing it afterwards would lose it.
            if (watched_.exchange(false)) {
                workspace_.TakeWatched();
                lastChange_ = std::chrono::steady_clock::now();
            }
            if (message) {
                // The label findings wait while the author types, and come before anything else.
                if (!IsDocumentChange(*message)) FinishLabels();
                // One message is handled per round, and the deadline is worked out anew before the
                // next, since the message may have made new work.
                if (Handle(*message, status)) break;
                continue;
            }
            if (ended) {
                status = 1;  // the client went away without exit
                break;
            }
            // The time is looked at again because Take also comes back empty-handed when a watcher
            // wakes it, which can be before the gathering time is over. FinishLabels has nothing
            // to publish when no findings are outstanding.
            if (PendingWork() && std::chrono::steady_clock::now() >= lastRefresh_ + kGather) RefreshAll();
            else FinishLabels();
        }
        // Closed before the join, as the reader may be waiting for room that the loop no longer
        // makes. The loop ends on "exit" or at the end of the input, and the reader stops reading
        // at both, so the join does not wait for further input.
        inbox.Close();
        readerThread.join();
        return status;
    }

private:
    // Reads the next message into the inbox; true at the end of the stream or after exit, when
    // nothing more is read (the stream may stay open).
    static bool ReadOne(MessageReader& reader, Inbox& inbox, std::string& body, std::string& why) {
        const auto result = reader.Next(body, why);
        // The reason is empty at an ordinary end of the stream and is logged when there is one.
        if (result == MessageReader::Result::End) {
            if (!why.empty()) Log(why);
            return true;
        }
        if (result == MessageReader::Result::Skipped) {
            Log(why);
            return false;
        }
        if (result == MessageReader::Result::TooLarge) {
            Log(why);
            // The body is then at most a sketch of the message, from which RefuseTooLarge looks
            // for the id, the method and the URI. An empty or unparsable sketch becomes null,
            // where those lookups find nothing.
            json sketch = body.empty() ? json() : json::parse(body, nullptr, false);
            if (sketch.is_discarded()) sketch = nullptr;
            inbox.Put(Incoming{Incoming::Kind::TooLarge, std::move(sketch), 0});
            return false;
        }
        // Parsing is asked not to throw: text that is no JSON gives a discarded value, and the
        // client gets a parse error in its turn among the other messages.
        json message = json::parse(body, nullptr, false);
        if (message.is_discarded()) {
            Log("a message that is not JSON");
            inbox.Put(Incoming{Incoming::Kind::NotJson, nullptr, 0});
            return false;
        }
        const json* method = Lookup(message, {"method"});
        // `method` points into the message, so this is worked out before the message is moved into
        // the inbox. It decides only whether reading goes on; the exit status is settled in
        // Handle.
        const bool exit = method && *method == "exit";
        inbox.Put(Incoming{Incoming::Kind::Message, std::move(message), body.size()});
        return exit;
    }

    // The inbox's limits, the first wait for room told on standard error.
    static InboxLimits Limits(InboxLimits limits) {
        // The lambda is mutable so that `told` lasts from call to call: the line is logged at the
        // first wait alone, while the callback of the caller, if there is one, runs at each.
        limits.full = [told = false, then = std::move(limits.full)]() mutable {
            if (!told) Log("messages wait to be answered (the client reads no replies, or the server is busy): no more are "
                           "read until there is room");
            told = true;
            if (then) then();
        };
        return limits;
    }

    // Problems in the user's profiles are logged and the server starts with what could be loaded.
    // Runs while the members are being initialized, so it is static and uses none of them.
    static index::Profiles LoadProfiles() {
        std::vector<Said> errors;
        index::Profiles profiles = index::Profiles::WithUserFile(errors);
        for (const Said& e : errors) Log(English(DecodedSaid(e)));
        return profiles;
    }

    // Text that is not valid UTF-8 is written with replacement characters; with the library's
    // default handler, dump would throw and the client would be left without its answer. Other
    // characters are written as they are, not as escapes.
    void Send(const json& message) { write_(Framed(message.dump(-1, ' ', false, json::error_handler_t::replace))); }
    void Reply(const json& id, json result) { Send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}); }
    // A result already written as JSON text.
    void ReplyText(const json& id, const std::string& result) {
        // The result is put between the other fields unparsed, so it must be one complete JSON
        // value: a caller with no answer passes the text "null", not an empty string.
        write_(Framed("{\"jsonrpc\":\"2.0\",\"id\":" + id.dump() + ",\"result\":" + result + "}"));
    }
    // A null id is for messages whose own id could not be read.
    void Fail(const json& id, int code, const std::string& message) {
        Send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
    }
    void Notify(const std::string& method, json params) {
        Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
    }
    // A request to the client; its id is a string, apart from the client's own ids.
    void Ask(const std::string& method, json params, std::function<void(const json&)> answered) {
        // The ids run "tolvane-1", "tolvane-2" and so on. The callback is stored under the id
        // until Answered takes it out; it may be null when the answer does not matter.
        const std::string id = "tolvane-" + std::to_string(nextAsk_++);
        asked_[id] = std::move(answered);
        Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    }

    // The progress of a request the client gave a token for: shown while it is answered, with
    // a cancel button (window/workDoneProgress/cancel) that stops it like $/cancelRequest.
    class Progress {
    public:
        // A token that is neither a string nor an integer, such as the null of a request without
        // one, sends no "begin". The destructor makes the same test, so "begin" and "end" come in
        // pairs.
        Progress(Server& server, const Params& params, const std::string& title) : server_(server) {
            token_ = params.Any("workDoneToken");
            if (!token_.is_string() && !token_.is_number_integer()) return;
            server_.Notify("$/progress", {{"token", token_}, {"value", {{"kind", "begin"}, {"title", title}, {"cancellable", true}}}});
        }
        // Being in the destructor, the "end" is also sent when the work is cancelled or fails with
        // an exception.
        ~Progress() {
            if (token_.is_string() || token_.is_number_integer()) server_.Notify("$/progress", {{"token", token_}, {"value", {{"kind", "end"}}}});
        }
        // A copy would send a second "end" for the same token.
        Progress(const Progress&) = delete;
        Progress& operator=(const Progress&) = delete;

    private:
        Server& server_;
        json token_;
    };

    // Whether an index's label findings are still those of the index before.
    bool LabelWork() const {
        // Below, a tree with changes pending is passed over: its index is to be made again, and
        // findings finished now would be for one about to be replaced.
        if (!initialized_) return false;
        for (const auto& tree : workspace_.Trees())
            if (tree->unfinished && !workspace_.Pending(*tree)) return true;
        return false;
    }

    // The object test comes before value(), which throws on JSON of another type, such as an
    // array.
    static bool IsDocumentChange(const Incoming& incoming) {
        return incoming.kind == Incoming::Kind::Message && incoming.message.is_object() &&
               incoming.message.value("method", json()) == "textDocument/didChange";
    }

    // Makes the label findings a re-index left to be made, and tells them.
    void FinishLabels() {
        for (const auto& tree : workspace_.Trees()) {
            // Caught for each tree, so that a failure in one leaves the others' findings to be
            // made and published.
            try {
                if (workspace_.FinishLabels(*tree)) Publish(*tree);
            } catch (const std::exception& e) {
                Log(std::string("the label findings not made: ") + e.what());
            }
        }
    }

    bool PendingWork() const {
        // A tree without an index does not count as waiting: its first index is made by Touched or
        // RefreshAll, not by the loop's timer.
        if (!initialized_) return false;
        for (const auto& tree : workspace_.Trees())
            if (tree->index && workspace_.Pending(*tree)) return true;
        return false;
    }

    // True when the loop ends (exit); `status` is then the exit status. Every message gets an
    // answer, or a refusal on standard error when it asks for none.
    bool Handle(const Incoming& incoming, int& status) {
        // The two kinds without a usable message are settled first; their JSON may be null, and
        // the lookups below are meant for a real message.
        if (incoming.kind == Incoming::Kind::NotJson) {
            Fail(nullptr, kParseError, "Parse error");
            return false;
        }
        if (incoming.kind == Incoming::Kind::TooLarge) {
            RefuseTooLarge(incoming.message);
            return false;
        }
        const json& message = incoming.message;
        // A JSON-RPC batch, being an array, is answered here with a single error.
        if (!message.is_object()) {
            Fail(nullptr, kInvalidRequest, "Invalid request");
            return false;
        }
        // JSON-RPC 2.0: an id is a string or a number without a fraction; a request with any
        // other is answered with the id null.
        const json* idField = Lookup(message, {"id"});
        // The id is null both when there is none and when it is of a wrong type; `idField` tells
        // the two apart, which is why the tests below look at both.
        const json id = idField && IsRequestId(*idField) ? *idField : json();
        const json* methodField = Lookup(message, {"method"});
        // A message without a method is a response if it has a result or an error. Anything else
        // is answered as invalid, under its id if it has a good one.
        if (!methodField) {
            if (message.contains("result") || message.contains("error")) Answered(id, message);
            else Fail(id, kInvalidRequest, "Invalid request: no method");
            return false;
        }
        if (!methodField->is_string()) {
            if (idField) Fail(id, kInvalidRequest, "Invalid request: the method is not a string");
            else Log("a notification whose method is not a string");
            return false;
        }
        const std::string method = *methodField;
        // Obeyed in any state, before initialization too, and looked at before the id is judged,
        // so that an odd id cannot keep the server running.
        if (method == "exit") {
            status = shutdown_ ? 0 : 1;
            return true;
        }
        if (idField && id.is_null()) {
            Fail(nullptr, kInvalidRequest, "Invalid request: an id is a string or an integer");
            return false;
        }
        const json* given = Lookup(message, {"params"});
        const Params params(given && !given->is_null() ? *given : kNoParams);
        if (!idField) {
            // Before initialization a notification is dropped without a word, since it has no id
            // to answer to.
            if (!initialized_ && method != "initialized") return false;
            try {
                HandleNotification(method, params);
            } catch (const std::exception& e) {
                // A notification has no reply to carry an error, so bad parameters and failures
                // alike end in the log.
                Log(method + ": " + e.what());
            }
            return false;
        }
        const json* token = Lookup(params.Json(), {"workDoneToken"});
        // Registers the request as the one being answered, with its progress token, so that a
        // cancel by either can find it. False means that it was cancelled while it waited, and it
        // is answered without being started.
        if (!inbox_.Begin(id, token ? *token : json())) {
            Fail(id, kRequestCancelled, "Request cancelled");
            return false;
        }
        // Declared outside the try block, so it ends the request after the reply or the error has
        // been sent, whichever way the handler leaves.
        struct Finish {
            Inbox& inbox;
            ~Finish() { inbox.Finish(); }
        } finish{inbox_};
        try {
            // The order of these tests gives the state's own error first: a second initialize,
            // then a request before the first, then one after shutdown. Only what passes them
            // reaches HandleRequest.
            if (method == "initialize") {
                if (initialized_) Fail(id, kInvalidRequest, "initialize was sent before");
                else Initialize(id, params);
            } else if (!initialized_) {
                Fail(id, kServerNotInitialized, "Server not initialized");
            } else if (shutdown_) {
                Fail(id, kInvalidRequest, "The server is shutting down");
            } else {
                HandleRequest(id, method, params);
            }
        } catch (const Cancelled&) {
            Fail(id, kRequestCancelled, "Request cancelled");
        } catch (const InvalidParams& e) {
            // InvalidParams is a std::runtime_error, so it must be caught ahead of std::exception,
            // which would report the client's mistake as an internal error. The same holds for the
            // JSON library's exceptions below.
            Fail(id, kInvalidParams, std::string("Invalid params: ") + e.what());
        } catch (const json::exception& e) {
            Fail(id, kInvalidParams, std::string("Invalid params: ") + e.what());
        } catch (const std::exception& e) {
            Fail(id, kInternalError, e.what());
        }
        return false;
    }

    // A response of the client to something the server asked.
    void Answered(const json& id, const json& message) {
        // The server's own ids are strings, so a number, or the null of an id that could not be
        // read, matches nothing.
        const auto it = id.is_string() ? asked_.find(id.get<std::string>()) : asked_.end();
        if (it == asked_.end()) {
            Log("a response to nothing the server asked");
            return;
        }
        // Taken out of the map before it runs: the callback may ask something itself, as a changed
        // engine does when it leads to a new index, and so change the map. A second response to
        // the same id then finds nothing.
        auto answered = std::move(it->second);
        asked_.erase(it);
        try {
            // An error response has no result and reaches the callback as null, so callbacks must
            // test the type of what they get.
            if (answered) answered(message.contains("result") ? message["result"] : json());
        } catch (const std::exception& e) {
            Log(std::string("a response not taken: ") + e.what());
        }
    }

    // Every parameter is read before anything changes: Invalid Params leaves the server as it
    // was, to be initialized again. A capability of the wrong type counts as absent.
    void Initialize(const json& id, const Params& params) {
        const json& given = params.Json();
        // Positions: UTF-8 where the client offers it, else UTF-16.
        Encoding encoding = Encoding::Utf16;
        // The client's order of preference is not followed: UTF-8 is taken wherever it stands in
        // the list. A list that is missing or no array leaves UTF-16, the protocol's default.
        if (const json* offered = Lookup(given, {"capabilities", "general", "positionEncodings"}); offered && offered->is_array())
            for (const json& e : *offered)
                if (e == "utf-8") encoding = Encoding::Utf8;
        // Messages in the language asked for at the start, else in the editor's.
        const std::string locale = !locale_.empty() ? locale_ : params.TextOr("locale", "");
        // The folders.
        std::vector<std::string> folders;
        // The three ways to name the folders are tried from the newest to the oldest, and the
        // first one given decides: an empty list of workspaceFolders does not fall back to
        // rootUri. URIs that have no path are left out.
        if (!params.Any("workspaceFolders").is_null()) {
            for (const Params& f : params.Objects("workspaceFolders"))
                if (auto path = PathOfUri(f.Text("uri"))) folders.push_back(*path);
        } else if (const std::string root = params.TextOr("rootUri", ""); !root.empty()) {
            if (auto path = PathOfUri(root)) folders.push_back(*path);
        } else if (std::string root = params.TextOr("rootPath", ""); !root.empty()) {
            // rootPath is a path already, so it does not go through PathOfUri.
            folders.push_back(std::move(root));
        }

        initialized_ = true;
        encoding_ = encoding;
        // Tests for a beginning, so "en" and "en-US" both give English; other locales, and none at
        // all, give Chinese.
        english_ = locale.rfind("en", 0) == 0;
        workDoneProgress_ = Capability(given, {"capabilities", "window", "workDoneProgress"});
        configuration_ = Capability(given, {"capabilities", "workspace", "configuration"});
        watchFiles_ = Capability(given, {"capabilities", "workspace", "didChangeWatchedFiles", "dynamicRegistration"});
        // Applied before the folders are added and before "initialized" has been seen, so a change
        // of engine here starts no indexing.
        if (const json& options = params.Any("initializationOptions"); options.is_object()) ApplySettings(options);
        for (const std::string& folder : folders) workspace_.AddFolder(folder);
        // The value 1 for "change" asks for the whole text at each change, and the didChange
        // handler relies on it: it takes the last change as the full document.
        json capabilities = {
            {"positionEncoding", encoding_ == Encoding::Utf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"hoverProvider", true},
            {"documentSymbolProvider", true},
            {"workspaceSymbolProvider", true},
            {"completionProvider", {{"triggerCharacters", {"@", "$"}}, {"resolveProvider", false}}},
            {"renameProvider", {{"prepareProvider", true}}},
            {"codeActionProvider", true},
            {"executeCommandProvider", {{"commands", {"tolvane.reserve", "tolvane.reserveCheck"}}}},
            {"workspace", {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}},
        };
        Reply(id, {{"capabilities", capabilities},
                   {"serverInfo", {{"name", "tolvane"}, {"version", TOLVANE_VERSION}}}});
    }

    void ApplySettings(const json& settings) {
        // Settings come either wrapped, {"tolvane": {"engine": ...}}, or as the inner object
        // itself, as in the answer to the configuration request for that section. Both end up in
        // the same place.
        const json* s = &settings;
        if (settings.contains("tolvane") && settings["tolvane"].is_object()) s = &settings["tolvane"];
        if (s->contains("engine") && (*s)["engine"].is_string()) {
            const std::string engine = (*s)["engine"];
            // "auto" is passed on as an empty name. An engine that is refused is told in the log
            // and to the user, and nothing is indexed again for it.
            if (!workspace_.SetEngine(engine == "auto" ? "" : engine)) {
                Log("unknown engine '" + engine + "'; the default is used");
                ShowMessage(2, (english_ ? "Unknown engine: " : "未知的引擎：") + engine);
            } else if (initializedSeen_) {
                // The index depends on the engine's profile, so the trees are refreshed; before
                // "initialized" this is left to the refresh that notification brings.
                RefreshAll();
            }
        }
    }

    // The protocol's types run from 1 for an error through 2 for a warning to 3 for information.
    void ShowMessage(int type, const std::string& text) { Notify("window/showMessage", {{"type", type}, {"message", text}}); }

    void HandleNotification(const std::string& method, const Params& params) {
        if (method == "initialized") {
            // From here on Touched and ApplySettings may index; before it, requests to the client
            // and progress would come too early in the handshake.
            initializedSeen_ = true;
            if (watchFiles_) {
                json watchers = json::array();
                watchers.push_back({{"globPattern", "**/*.txt"}});
                // Both spellings are asked for, as a client may match the pattern with regard to
                // case.
                watchers.push_back({{"globPattern", "**/*.TXT"}});
                json registration = {{"id", "tolvane-watch"},
                                     {"method", "workspace/didChangeWatchedFiles"},
                                     {"registerOptions", {{"watchers", watchers}}}};
                Ask("client/registerCapability", {{"registrations", json::array({registration})}},
                    nullptr);
            }
            if (configuration_) {
                // The answer has one entry for each item asked for, here a single one. It arrives
                // as a later message through Answered, so the refresh below does not wait for it;
                // if it changes the engine, ApplySettings refreshes again.
                Ask("workspace/configuration", {{"items", json::array({json{{"section", "tolvane"}}})}}, [this](const json& result) {
                    if (result.is_array() && !result.empty() && result[0].is_object()) ApplySettings(result[0]);
                });
            }
            RefreshAll();
        } else if (method == "textDocument/didOpen") {
            // The fields are read before the workspace is touched, so that a field of the wrong
            // type throws and leaves no half-opened document.
            const Params doc = params.Object("textDocument");
            const std::string uri = doc.Text("uri");
            std::string text = doc.Text("text");
            const std::int64_t version = doc.IntegerOr("version", 0);
            if (auto path = PathOfUri(uri)) {
                // erase returns how many entries went, so this both forgets the refusal and tells
                // whether there was one. If there was, Retell below replaces the warning the
                // client still shows.
                const bool wasRefused = refused_.erase(uri) > 0;
                workspace_.Open(uri, *path, std::move(text), version);
                Touched(*path);
                if (wasRefused) Retell(uri, *path);
            }
        } else if (method == "textDocument/didChange") {
            const Params doc = params.Object("textDocument");
            const std::string uri = doc.Text("uri");
            const std::vector<Params> changes = params.Objects("contentChanges");
            Document* open = workspace_.Find(uri);
            const auto refused = refused_.find(uri);
            // A change to a document that is neither open nor refused has nothing to apply to, and
            // one without any changes brings no text.
            if ((!open && refused == refused_.end()) || changes.empty()) return;
            // Full sync: the last change holds the whole text.
            const Params& last = changes.back();
            // A range would mean that the text is a fragment; taken as the whole document, it
            // would wipe out the rest.
            if (!last.Any("range").is_null()) {
                Log("a ranged change, though the server asked for whole texts");
                return;
            }
            std::string text = last.Text("text");
            // Without a version the next number is assumed: after 4 comes 5. A document coming
            // back from refusal starts at 0.
            const std::int64_t version = doc.IntegerOr("version", open ? open->version + 1 : 0);
            if (!open) {
                // A document refused as too large is taken once its whole text is small again.
                const std::string path = refused->second;
                refused_.erase(refused);
                workspace_.Open(uri, path, std::move(text), version);
                Touched(path);
                Retell(uri, path);
                return;
            }
            workspace_.Change(*open, std::move(text), version);
            Touched(open->path);
        } else if (method == "textDocument/didSave") {
            const std::string uri = params.Object("textDocument").Text("uri");
            if (auto path = PathOfUri(uri)) {
                // The file on disk is new even if the editor's text is not, so the path is marked
                // as changed before Touched looks at its tree.
                workspace_.Changed(*path);
                Touched(*path);
            }
        } else if (method == "textDocument/didClose") {
            const std::string uri = params.Object("textDocument").Text("uri");
            // A refused document is not open in the workspace, so closing it means forgetting the
            // refusal. It is erased before Retell, which would otherwise send the warning again.
            if (const auto refused = refused_.find(uri); refused != refused_.end()) {
                const std::string path = refused->second;
                refused_.erase(refused);
                Retell(uri, path);
            } else if (Document* doc = workspace_.Find(uri)) {
                // Copied because the document, and its path with it, may not outlast Close.
                const std::string path = doc->path;
                workspace_.Close(uri);
                Touched(path);
            }
        } else if (method == "workspace/didChangeWatchedFiles") {
            for (const Params& change : params.Objects("changes"))
                if (auto path = PathOfUri(change.Text("uri"))) {
                    // The same two steps as for a save: mark the path, then let Touched make a
                    // first index if its tree has none. A tree that has one waits for the loop, so
                    // a burst of changes costs one refresh.
                    workspace_.Changed(*path);
                    Touched(*path);
                }
        } else if (method == "workspace/didChangeConfiguration") {
            if (const json& settings = params.Any("settings"); settings.is_object()) ApplySettings(settings);
        } else if (method == "workspace/didChangeWorkspaceFolders") {
            for (const Params& f : params.Object("event").Objects("added"))
                if (auto path = PathOfUri(f.Text("uri"))) workspace_.AddFolder(*path);
            RefreshAll();
        }
    }

    // A message larger than a message may be: a request is answered that it was not read; a
    // document opened or changed so is refused where the user sees it (a message, and the
    // document's diagnostics), its answers coming from the file on disk. What else it was is
    // told on standard error only, as it was when it came.
    void RefuseTooLarge(const json& sketch) {
        const json* id = Lookup(sketch, {"id"});
        const json* method = Lookup(sketch, {"method"});
        // An id together with a method makes it a request, which must have an answer. An id of a
        // wrong type is answered as null, as in Handle.
        if (id && method) {
            Fail(IsRequestId(*id) ? *id : json(), kRequestFailed,
                 english_ ? "The request is larger than the " + std::to_string(MessageReader::kLargestMessage >> 20) +
                                " MiB a message may have; it was not read"
                          : "请求超过一条消息所能有的 " + std::to_string(MessageReader::kLargestMessage >> 20) + " MiB，没有读取");
            return;
        }
        // Before initialization the client is not ready for messages, and only an open or a change
        // alters what the server knows of a document.
        if (!initialized_ || !method || (*method != "textDocument/didOpen" && *method != "textDocument/didChange")) return;
        const json* uri = Lookup(sketch, {"params", "textDocument", "uri"});
        if (!uri || !uri->is_string()) return;
        const auto path = PathOfUri(uri->get<std::string>());
        if (!path) return;
        // A document that was open and has now grown too large is closed, so that answers do not
        // go on coming from its earlier text.
        if (workspace_.Find(*uri)) {
            workspace_.Close(*uri);  // what the editor had before is not what it has now
            Touched(*path);
        }
        // Remembered until the document is closed or comes again in a size that can be read; the
        // path is kept because didClose and didChange look it up here.
        refused_[*uri] = *path;
        const std::string name = platform::DecodeFileName(*path), mib = std::to_string(MessageReader::kLargestMessage >> 20);
        ShowMessage(2, english_ ? name + " is larger than the " + mib + " MiB the language server takes from the editor: until it is "
                                         "smaller, its answers come from the file as saved, not from what you edit"
                                : "“" + name + "”超过语言服务器从编辑器接收的 " + mib + " MiB：在它变小之前，回答依据已保存的文件，"
                                  "而不是正在编辑的内容");
        Retell(*uri, *path);
    }

    // The diagnostic of a document refused as too large.
    json TooLargeDiagnostic() const {
        // The shift by 20 bits turns bytes into MiB: 1048576 bytes give 1.
        const std::string mib = std::to_string(MessageReader::kLargestMessage >> 20);
        // An empty range at the very start of the document, as the warning is about the whole of
        // it and its text was not read. Severity 2 is the protocol's warning.
        return {{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                {"severity", 2},
                {"code", "too-large"},
                {"source", "tolvane"},
                {"message", english_ ? "This document is larger than the " + mib + " MiB the language server takes from the editor: "
                                       "its answers come from the file as saved, not from what you edit."
                                     : "此文档超过语言服务器从编辑器接收的 " + mib + " MiB：回答依据已保存的文件，而不是正在编辑的内容。"}};
    }

    // Tells a document's diagnostics again after it was refused or taken back: with its tree's
    // findings where the index has the file, else on their own.
    void Retell(const std::string& uri, const std::string& path) {
        // Publish is preferred because the client replaces a document's whole list: the warning
        // sent alone would remove the findings already shown.
        if (Tree* tree = workspace_.TreeOf(path); tree && tree->index && tree->FileOf(path)) {
            Publish(*tree);
            return;
        }
        // When the URI is no longer refused the list stays empty, which clears the warning on the
        // client.
        json list = json::array();
        if (refused_.count(uri)) list.push_back(TooLargeDiagnostic());
        Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", std::move(list)}});
    }

    void Touched(const std::string& path) {
        lastChange_ = std::chrono::steady_clock::now();
        // A tree's first index is made at once; a tree that has one is left to the loop's
        // gathering time or to the next request that needs it.
        if (Tree* tree = workspace_.TreeOf(path); tree && !tree->index && initializedSeen_) Refresh(*tree);
    }

    void RefreshAll() {
        for (const auto& tree : workspace_.Trees()) Refresh(*tree);
    }

    void Refresh(Tree& tree) {
        // Taken at the start, so the gathering time runs while the index is being made: after a
        // refresh of 300 ms, changes that are waiting are taken without further delay.
        lastRefresh_ = std::chrono::steady_clock::now();
        const bool first = !tree.index;
        std::optional<std::string> token;
        if (first && workDoneProgress_) {
            // Ask uses the same counter right after and then raises it, so the token
            // "tolvane-index-3" belongs to the request "tolvane-3" and no two tokens are alike.
            token = "tolvane-index-" + std::to_string(nextAsk_);
            Ask("window/workDoneProgress/create", {{"token", *token}}, nullptr);
            Notify("$/progress", {{"token", *token},
                                  {"value", {{"kind", "begin"}, {"title", english_ ? "Indexing" : "正在建立索引"},
                                             {"message", platform::DecodeFileName(tree.root)}, {"percentage", 0}}}});
        }
        int lastPercent = -1;
        const bool changed = workspace_.Refresh(tree, [&](std::size_t done, std::size_t total) {
            // Without a token there is nobody to tell, and a total of 0 would be a division by
            // zero below.
            if (!token || total == 0) return;
            const int percent = static_cast<int>(done * 100 / total);
            // Sent only when the whole percent changes: of 12000 files, 119 done is still 0 and
            // 120 is 1, so about one call in 120 reaches the client.
            if (percent == lastPercent) return;
            lastPercent = percent;
            Notify("$/progress", {{"token", *token},
                                  {"value", {{"kind", "report"}, {"percentage", percent},
                                             {"message", std::to_string(done) + " / " + std::to_string(total)}}}});
        });
        if (token) Notify("$/progress", {{"token", *token}, {"value", {{"kind", "end"}}}});
        // False means that the index is as it was, and so are the findings already sent.
        if (changed) Publish(tree);
    }

    // Every file's findings, and a warning on a document read in the wrong encoding or refused
    // as too large; files that had some and have none now are cleared. Only what changed is
    // sent: a file's findings are told again when their signature changes. An open (or
    // refused) document's own URI is used.
    void Publish(const Tree& tree) {
        std::map<std::uint32_t, std::pair<std::string, json>> open;  // file -> URI, the document's own warning
        for (const auto& [uri, doc] : workspace_.Documents()) {
            const auto file = tree.FileOf(doc.path);
            // Documents of other trees, or not in this index, are left to their own tree.
            if (!file) continue;
            std::string disk;
            // A file that cannot be read, perhaps because it was never saved, must not keep the
            // findings from being published; the comparison then goes by what was read.
            try {
                platform::FileSystem fs;
                fs.ReadWholeFile(tree.index->FilePath(*file), disk);
            } catch (const std::exception&) {
            }
            // The value is null for a document without a warning, and the code below tests for
            // that; the entry is still needed for the document's own URI.
            open[*file] = {uri, WrongEncoding(doc.text, disk, english_, encoding_)};
        }
        // Runs after the open documents, so that for the same file the warning of the refusal is
        // the one that stands.
        for (const auto& [uri, path] : refused_)
            if (const auto file = tree.FileOf(path)) open[*file] = {uri, TooLargeDiagnostic()};
        // A reference into the map, empty at a tree's first publishing. It is read throughout and
        // replaced at the end, when everything has been compared with it.
        std::map<std::string, std::size_t>& before = published_[tree.root];
        std::map<std::string, std::size_t> now;
        std::vector<std::pair<std::string, json>> changed;  // URI and its diagnostics, sent after the clearing
        auto send = [&](std::uint32_t file, const std::vector<std::uint32_t>& findings) {
            const auto o = open.find(file);
            const std::string uri = o != open.end() ? o->second.first : tree.UriOf(file);
            const json* warning = o != open.end() && !o->second.second.is_null() ? &o->second.second : nullptr;
            std::size_t signature = FindingsSignature(tree, findings);
            // The warning is mixed into the signature, so a warning that comes or goes counts as a
            // change even when the findings stay the same.
            if (warning) signature ^= std::hash<std::string>()(warning->dump());
            // Recorded before the early return: a URI that is unchanged but missing from `now`
            // would be taken for one no longer told, and cleared below.
            now[uri] = signature;
            const auto it = before.find(uri);
            if (it != before.end() && it->second == signature) return;
            json list = Diagnostics(tree, findings, english_);
            if (warning) list.insert(list.begin(), *warning);
            changed.emplace_back(uri, std::move(list));
        };
        std::set<std::uint32_t> sent;
        for (const auto& [file, findings] : FindingsByFile(tree)) {
            send(file, findings);
            sent.insert(file);
        }
        // Files with findings have been dealt with above; this adds the documents whose only
        // diagnostic is their own warning.
        for (const auto& [file, o] : open)
            if (!sent.count(file) && !o.second.is_null()) send(file, {});
        // URIs no longer told are cleared first: a file opened since is told under the editor's
        // own URI, which the editor may take for the same file as the server's spelling of it
        // ("+" or "%2B"), and a clearing sent after would wipe what was just told.
        for (const auto& [uri, signature] : before)
            if (!now.count(uri)) Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
        for (auto& [uri, list] : changed) Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", std::move(list)}});
        before = std::move(now);
    }

    // The tree and file of a document position, with the index up to date.
    struct At {
        Tree* tree = nullptr;
        std::uint32_t file = 0;
        Subject subject;
        std::uint32_t line = 0;   // from 1
        std::size_t offset = 0;   // in bytes of the line
    };
    // With a position, the subject there too.
    std::optional<At> Locate(const std::string& uri, const Position* position) {
        const auto path = PathOfUri(uri);
        if (!path) return std::nullopt;
        Tree* tree = workspace_.TreeOf(*path);
        if (!tree) return std::nullopt;
        if (workspace_.Pending(*tree)) Refresh(*tree);  // answers count every change made so far
        if (inbox_.Stopped()) throw Cancelled();        // cancelled while the index was made
        if (!tree->index) return std::nullopt;
        const auto file = tree->FileOf(*path);
        if (!file) return std::nullopt;
        // Line and offset stay 0 and the subject is left at its default, which is what the caller
        // gets without a position or with one past the end.
        At at{tree, *file, {}};
        if (!position) return at;
        const std::string content = tree->ContentOf(*file);
        // The lines are views into `content`, which must therefore live until the subject has been
        // found.
        const std::vector<std::string_view> lines = ScriptLines(content);
        if (position->line >= lines.size()) return at;  // past the end: nothing there
        // The client's column is turned into bytes of the script's own encoding: in "领奖 P5" the
        // UTF-16 column 3 is byte 5, because each of the two characters takes two bytes in GBK.
        const std::size_t offset = ScriptOffsetOf(lines[position->line], position->character, encoding_);
        at.line = position->line + 1;
        at.subject = SubjectAt(*tree, *file, content, at.line, offset);
        at.offset = offset;
        return at;
    }
    std::optional<At> Locate(const Params& params, bool withSubject) {
        const std::string uri = params.Object("textDocument").Text("uri");
        // The position is read only when the subject is wanted, so requests that have none, such
        // as documentSymbol, are not refused for lacking it.
        if (!withSubject) return Locate(uri, nullptr);
        const Position position = params.Place("position");
        return Locate(uri, &position);
    }

    // The text of a document as the editor has it (UTF-8), else its file's.
    std::string DocumentText(const std::string& uri, const At& at) {
        // Returned as a copy, which callers keep in a variable while they use the views that
        // LinesOf makes of it.
        if (const Document* doc = workspace_.Find(uri)) return doc->text;
        return platform::DecodeScriptText(at.tree->ContentOf(at.file), platform::Undecodable::Replacement);
    }

    // 申请编号: the lowest free number of the family at the position, noted in tolvane-notes.txt
    // with its purpose (given, else the file and label of the place) through the notes' lock,
    // then written in place of the word by the editor (workspace/applyEdit). With `ahead`
    // (the command tolvane.reserveCheck), only the name it would note, or why it is refused:
    // nothing is noted or written.
    void Reserve(const json& id, const Params& args, bool ahead) {
        // The fields are read before Locate, so a bad argument is refused without an index being
        // made for it.
        const Position position = args.Place("position");
        const std::string uri = args.Text("uri");
        std::string purpose = args.TextOr("purpose", "");
        const auto at = Locate(uri, nullptr);
        if (!at) {
            Fail(id, kRequestFailed, english_ ? "Not a script of a known server" : "不是已知服务端的脚本");
            return;
        }
        const std::string text = DocumentText(uri, *at);
        const std::vector<std::string_view> lines = LinesOf(text);
        const std::uint32_t line = position.line;
        // A line past the end gives an empty view and no word, and so ends in the refusal below.
        const std::string_view current = line < lines.size() ? lines[line] : std::string_view();
        const auto word = line < lines.size() ? NumberedWordAt(*at->tree, current, OffsetOf(current, position.character, encoding_))
                                              : std::nullopt;
        if (!word) {
            Fail(id, kRequestFailed, english_ ? "No numbered variable here" : "这里没有编号变量");
            return;
        }
        if (ahead) {
            Said error;
            index::ReserveRefusal refusal;
            if (const auto name = ReserveAhead(*at->tree, word->letter, &error, &refusal)) Reply(id, *name);
            else Fail(id, kRequestFailed, english_ ? English(DecodedSaid(error)) : present::ReserveRefusalText(refusal, error));
            return;
        }
        // A purpose left empty becomes the file's relative name, followed by a space and the label
        // around the line if there is one. The index is asked for line + 1, as it counts from 1.
        if (purpose.empty()) {
            const index::VarIndex& ix = *at->tree->index;
            purpose = platform::DecodeFileName(ix.files[at->file].relative);
            const std::string_view label = ix.LabelNameAt(at->file, line + 1);
            if (!label.empty()) purpose += " " + platform::DecodeScriptText(label, platform::Undecodable::Replacement);
        }
        Said error, notice;
        index::ReserveRefusal refusal;
        // This is the step that notes the number, and it looks for a free one itself; an answer
        // ReserveAhead gave earlier is not relied on.
        const auto name = index::ReserveNumber(at->tree->root, *at->tree->index, *at->tree->profile, word->letter, purpose,
                                               &error, &notice, {}, &refusal);
        // Looked at before the name, as a notice may come with a refusal as well as with a number.
        if (notice.id != SaidId::Text) Log(English(DecodedSaid(notice)));
        if (!name) {
            Fail(id, kRequestFailed, english_ ? English(DecodedSaid(error)) : present::ReserveRefusalText(refusal, error));
            return;
        }
        // The notes have just changed. Read again here, they let the next ReserveAhead or rename
        // see the number as taken.
        at->tree->notes = present::ReadTeamNotes(at->tree->root);
        // The word's byte positions go back into columns as the client counts them; `current` is
        // the UTF-8 line, so ColumnOf is used and not its script counterpart.
        const json range = {{"start", {{"line", line}, {"character", ColumnOf(current, word->from, encoding_)}}},
                            {"end", {{"line", line}, {"character", ColumnOf(current, word->to, encoding_)}}}};
        // The edit is a request of its own and its answer is not looked at. The number is noted by
        // then, and the name goes out as the command's result as well.
        Ask("workspace/applyEdit", {{"label", english_ ? "Reserve a number" : "申请编号"},
                                    {"edit", {{"changes", {{uri, json::array({{{"range", range}, {"newText", *name}}})}}}}}},
            nullptr);
        Reply(id, *name);
    }

    void HandleRequest(const json& id, const std::string& method, const Params& params) {
        if (method == "shutdown") {
            // The loop goes on: Handle refuses later requests, and the flag makes the status of
            // the coming "exit" 0.
            shutdown_ = true;
            Reply(id, nullptr);
        } else if (method == "textDocument/definition") {
            const auto at = Locate(params, true);
            // Definition gives finished JSON text, so a place that was not found is the text
            // "null". It gets the stop flag, so a cancel that arrives meanwhile can end it.
            ReplyText(id, at ? Definition(*at->tree, at->subject, encoding_, inbox_.Stop()) : std::string("null"));
        } else if (method == "textDocument/references") {
            const auto at = Locate(params, true);
            const auto context = params.OptionalObject("context");
            // Definitions are included unless the client says otherwise, whether the context or
            // just its field is missing.
            const bool withDefinitions = context ? context->FlagOr("includeDeclaration", true) : true;
            const Progress progress(*this, params, english_ ? "Finding references" : "正在查找引用");
            ReplyText(id, at ? References(*at->tree, at->subject, withDefinitions, encoding_, inbox_.Stop()) : std::string("null"));
        } else if (method == "textDocument/hover") {
            const auto at = Locate(params, true);
            Reply(id, at ? Hover(*at->tree, workspace_.Profiles(), at->subject, english_) : json());
        } else if (method == "textDocument/documentSymbol") {
            const auto at = Locate(params, false);
            Reply(id, at ? DocumentSymbols(*at->tree, at->file, encoding_) : json::array());
        } else if (method == "textDocument/completion") {
            // Read here as well as the document, because Locate is called without a subject:
            // completion works on the line being typed and needs no finished name there.
            const Position position = params.Place("position");
            const auto at = Locate(params, false);
            if (!at) {
                Reply(id, json::array());
                return;
            }
            // The line as the editor has it (UTF-8): the open document's, else the file's.
            const std::string text = DocumentText(params.Object("textDocument").Text("uri"), *at);
            const std::vector<std::string_view> lines = LinesOf(text);
            const std::string_view current = position.line < lines.size() ? lines[position.line] : std::string_view();
            Reply(id, Complete(*at->tree, at->file, current, OffsetOf(current, position.character, encoding_), position.line,
                               encoding_, english_));
        } else if (method == "textDocument/prepareRename" || method == "textDocument/rename") {
            const auto at = Locate(params, true);
            // An empty place and a position on nothing that has a name are refused alike, for both
            // methods, so the code below can rely on a subject.
            if (!at || at->subject.kind == Subject::Kind::None) {
                Fail(id, kRequestFailed, english_ ? "Nothing to rename here" : "这里没有可重命名的变量或标签");
                return;
            }
            if (method == "textDocument/prepareRename") {
                // Rename makes the same test first, so a subject refused here would be refused
                // after the name was typed too.
                if (auto refusal = RenameRefusal(*at->tree, at->subject, english_)) {
                    Fail(id, kRequestFailed, *refusal);
                    return;
                }
                const auto spot = SubjectSpot(*at->tree, at->subject, at->file, at->line, at->offset, encoding_);
                if (!spot) {
                    Fail(id, kRequestFailed, english_ ? "Nothing to rename here" : "这里没有可重命名的变量或标签");
                    return;
                }
                // The client uses this range to mark the name and offer it for editing.
                Reply(id, Locator::Range(*spot));
                return;
            }
            // Read before the progress begins, so that a missing name is an error without a
            // progress shown for it.
            const std::string newName = params.Text("newName");
            const Progress progress(*this, params, english_ ? "Renaming" : "正在重命名");
            const RenameResult r = Rename(*at->tree, at->subject, newName, encoding_, english_, inbox_.Stop());
            // An empty refusal is the sign of success; the edit is JSON text already and is passed
            // on unparsed.
            if (!r.refusal.empty()) Fail(id, kRequestFailed, r.refusal);
            else ReplyText(id, r.edit);
        } else if (method == "textDocument/codeAction") {
            // 申请编号 on a numbered variable being written; reserving waits for the command.
            json actions = json::array();
            const Params range = params.Object("range");
            // Only the start of the selection counts: a selection over several variables offers
            // the one at its beginning.
            const Position position = range.Place("start");
            const std::string uri = params.Object("textDocument").Text("uri");
            if (const auto at = Locate(uri, nullptr)) {
                const std::string text = DocumentText(uri, *at);
                const std::vector<std::string_view> lines = LinesOf(text);
                const std::string_view current = position.line < lines.size() ? lines[position.line] : std::string_view();
                // The action carries the URI and the client's own start position as the command's
                // argument. Reserve looks the word up again from them, so the text may change
                // between the offer and the click.
                if (const auto word = NumberedWordAt(*at->tree, current, OffsetOf(current, position.character, encoding_)))
                    actions.push_back({{"title", (english_ ? "Reserve a number (" : "申请编号（") + std::string(1, word->letter) + (english_ ? ")" : "）")},
                                       {"kind", "refactor"},
                                       {"command", {{"title", english_ ? "Reserve a number" : "申请编号"},
                                                    {"command", "tolvane.reserve"},
                                                    {"arguments", json::array({{{"uri", uri}, {"position", range.Any("start")}}})}}}});
            }
            Reply(id, actions);
        } else if (method == "workspace/executeCommand") {
            const json& arguments = params.Any("arguments");
            const std::string command = params.TextOr("command", "");
            // The arguments must hold at least one entry, as the first is read below; an unknown
            // command and missing arguments get the same error.
            if ((command != "tolvane.reserve" && command != "tolvane.reserveCheck") || !arguments.is_array() || arguments.empty()) {
                Fail(id, kInvalidParams, "Unknown command");
                return;
            }
            Reserve(id, Params(arguments[0], "params.arguments[0]"), command == "tolvane.reserveCheck");
        } else if (method == "workspace/symbol") {
            const std::string query = params.TextOr("query", "");
            json out = json::array();
            for (const auto& tree : workspace_.Trees()) {
                // The search covers the trees in turn, so each is brought up to date first; one
                // that still has no index adds nothing to the shared list.
                if (workspace_.Pending(*tree)) Refresh(*tree);
                if (tree->index) AddWorkspaceSymbols(*tree, query, encoding_, out, 1000);
            }
            Reply(id, out);
        } else {
            Fail(id, kMethodNotFound, "Unknown method " + method);
        }
    }

    // The caller's function, not a copy: RunLanguageServer holds it, and its lock, until Serve
    // returns.
    const std::function<void(std::string_view)>& write_;
    Inbox inbox_;  // before the workspace: its watchers wake it until they stop
    Workspace workspace_;
    // The first is set by the initialize request and lets other requests in; the second by the
    // "initialized" notification and lets indexing start.
    bool initialized_ = false, initializedSeen_ = false, shutdown_ = false;
    // Atomic because the watchers' callback sets it while the loop reads and clears it; the other
    // state here has no such protection.
    std::atomic<bool> watched_{false};
    Encoding encoding_ = Encoding::Utf16;
    std::string locale_;
    bool english_ = false, workDoneProgress_ = false, configuration_ = false, watchFiles_ = false;
    std::chrono::steady_clock::time_point lastChange_{}, lastRefresh_{};
    // Numbers the server's requests and, through Refresh, its progress tokens.
    int nextAsk_ = 1;
    std::map<std::string, std::function<void(const json&)>> asked_;
    std::map<std::string, std::map<std::string, std::size_t>> published_;  // by tree: each URI's signature
    std::map<std::string, std::string> refused_;  // documents refused as too large: URI -> native path
};

}  // namespace

// Takes its input and output from the caller, so the server can be run over something other than
// the standard streams. It returns when the session is over, with the exit status.
int Serve(MessageReader& reader, const std::function<void(std::string_view)>& write, const ServerOptions& options) {
    Server server(write, options);
    return server.Run(reader);
}

int RunLanguageServer(const ServerOptions& options) {
#ifdef _WIN32
    // In text mode Windows would turn "\r\n" into "\n" and stop at a Ctrl-Z byte, and the byte
    // counts in the message headers would no longer fit what is read.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    platform::UseBinaryStdout();
    MessageReader reader([](char* into, std::size_t most) -> std::size_t {
#ifdef _WIN32
        const int got = _read(0, into, static_cast<unsigned>(most));
#else
        ssize_t got;
        // A signal can interrupt the read before any byte has arrived; that is no end of the
        // input, so it is tried again.
        do got = ::read(0, into, most);
        while (got < 0 && errno == EINTR);
#endif
        // An error and the end of the input both become 0 bytes, which the reader takes as the
        // end.
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    });
    std::mutex writing;
    const std::function<void(std::string_view)> write = [&](std::string_view bytes) {
        // Held for a whole message, so that two writers cannot mix the bytes of their frames.
        std::lock_guard<std::mutex> lock(writing);
        // A failed write is logged and not thrown: the session goes on until the input ends or
        // "exit" comes.
        if (platform::WriteStandardStream(platform::StandardStream::Output, bytes) != 0) Log("cannot write to the client");
    };
    return Serve(reader, write, options);
}

}  // namespace tolvane::lsp
