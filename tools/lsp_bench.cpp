// Times tolvane-cli lsp through its real standard input and output on a server tree, after
// its first index: requests of references, hover and definition on random names (p50, p99),
// the p99 of references against `rg -n -w NAME` over the same tree, changes of one file until
// its diagnostics (label findings included) arrive against a full index (a new label, a
// variable, a #CALL rewired), and the server's peak memory over many changes
// against its peak after the first index.
//
//   tolvane-lsp-bench CLI DIR [--requests N] [--changes N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "index/var_index.h"
#include "lsp/features.h"
#include "lsp/positions.h"
#include "lsp/transport.h"
#include "lsp/uri.h"
#include "platform/platform.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

class Child {
public:
    Child(const std::string& cli) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) std::exit(1);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl(cli.c_str(), cli.c_str(), "lsp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
        reader_ = std::make_unique<tolvane::lsp::MessageReader>([this](char* into, std::size_t most) -> std::size_t {
            const ssize_t n = read(from_, into, most);
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        });
    }
    ~Child() {
        close(to_);
        int status;
        waitpid(pid_, &status, 0);
    }
    void Send(const json& m) {
        const std::string bytes = tolvane::lsp::Framed(m.dump());
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = write(to_, bytes.data() + at, bytes.size() - at);
            if (n <= 0) std::exit(1);
            at += static_cast<std::size_t>(n);
        }
    }
    // The next message from the server. A large reply is not parsed whole: the time a client
    // takes to parse it is not the server's. Its id (which the server writes first) and whether
    // its result is null are read from its start.
    json Next() {
        std::string body, why;
        if (reader_->Next(body, why) != tolvane::lsp::MessageReader::Result::Message) {
            std::fprintf(stderr, "lsp-bench: the server stopped (%s)\n", why.c_str());
            std::exit(1);
        }
        if (body.size() > (1 << 16) && body.compare(0, 21, "{\"jsonrpc\":\"2.0\",\"id\":") == 0) {
            const std::size_t result = body.find(",\"result\":");
            if (result != std::string::npos && result < 64)
                return {{"id", std::atoi(body.c_str() + 21)}, {"result", body.compare(result + 10, 4, "null") == 0 ? json() : json("large")}};
        }
        return json::parse(body);
    }
    // Waits for the reply to `id`.
    json Reply(int id) {
        for (;;) {
            json m = Next();
            if (m.contains("id") && m["id"] == id && !m.contains("method")) return m;
            if (m.contains("id") && m.contains("method")) Send({{"jsonrpc", "2.0"}, {"id", m["id"]}, {"result", nullptr}});
        }
    }
    // Resident memory now (VmRSS) or at its peak (VmHWM), in KiB.
    long PeakKb() const { return Status("VmHWM:"); }
    long NowKb() const { return Status("VmRSS:"); }
    long Status(const char* key) const {
        FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/status").c_str(), "r");
        if (!f) return 0;
        char line[256];
        long kb = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atol(line + std::strlen(key));
        std::fclose(f);
        return kb;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::unique_ptr<tolvane::lsp::MessageReader> reader_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tolvane-lsp-bench CLI DIR [--requests N] [--changes N]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const std::string cli = argv[1];
    std::string dir = argv[2];
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    int requests = 1000, changes = 1000;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--requests")) requests = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--changes")) changes = std::atoi(argv[i + 1]);
    }
    char real[PATH_MAX];
    if (!realpath(dir.c_str(), real)) return 1;
    dir = real;

    // The places to ask about, from an index of our own.
    tolvane::index::IndexOptions options;
    auto start = Clock::now();
    const tolvane::index::VarIndex index = tolvane::index::BuildIndex(dir + "\\", options);
    std::vector<double> fullMs{Ms(Clock::now() - start)};
    for (int i = 0; i < 2; ++i) {
        start = Clock::now();
        (void)tolvane::index::BuildIndex(dir + "\\", options);
        fullMs.push_back(Ms(Clock::now() - start));
    }
    const double full = Percentile(fullMs, 0.5);
    struct Spot {
        std::string uri;
        json position;
        std::string name;
    };
    std::vector<Spot> spots;
    std::mt19937 random(1);
    std::vector<std::uint32_t> named;
    for (std::uint32_t v = 0; v < index.variables.size(); ++v)
        if (!index.variables[v].refs.empty()) named.push_back(v);
    tolvane::platform::FileSystem fs;
    while (spots.size() < static_cast<std::size_t>(requests) && !named.empty()) {
        const auto& v = index.variables[named[random() % named.size()]];
        const std::uint32_t r = v.refs[random() % v.refs.size()];
        const std::uint32_t file = index.FileOf(r);
        std::string content;
        fs.ReadWholeFile(index.FilePath(file), content);
        const auto lines = tolvane::lsp::ScriptLines(content);
        const auto& ref = index.refs[r];
        if (ref.line == 0 || ref.line > lines.size() || ref.column == 0) continue;
        const std::uint32_t character = tolvane::lsp::ScriptColumnOf(lines[ref.line - 1], ref.column - 1, tolvane::lsp::Encoding::Utf16);
        spots.push_back({tolvane::lsp::UriOfPath(fs.NativePath(index.FilePath(file))),
                         {{"line", ref.line - 1}, {"character", character}},
                         tolvane::platform::DecodeScriptText(v.name)});
    }

    Child server(cli);
    int id = 1;
    server.Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "initialize"},
                 {"params", {{"processId", nullptr}, {"rootUri", tolvane::lsp::UriOfPath(dir)}, {"capabilities", json::object()}}}});
    server.Reply(id++);
    start = Clock::now();
    server.Send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}});
    // The first request waits for the first index.
    server.Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "workspace/symbol"}, {"params", {{"query", "zzzz"}}}});
    server.Reply(id++);
    const double first = Ms(Clock::now() - start);
    const long indexKb = server.PeakKb();
    const long heldKb = server.NowKb();

    std::printf("language server: first index %.0f ms; full index in this process %.0f ms\n", first, full);
    double referencesP99 = 0;
    for (const char* method : {"textDocument/references", "textDocument/hover", "textDocument/definition"}) {
        std::vector<double> ms;
        for (const Spot& s : spots) {
            json params = {{"textDocument", {{"uri", s.uri}}}, {"position", s.position}};
            if (std::strcmp(method, "textDocument/references") == 0) params["context"] = {{"includeDeclaration", true}};
            const auto t = Clock::now();
            server.Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
            const json reply = server.Reply(id++);
            ms.push_back(Ms(Clock::now() - t));
            if (!reply.contains("result") || reply["result"].is_null()) {
                std::fprintf(stderr, "lsp-bench: no answer to %s on %s\n", method, s.name.c_str());
                return 1;
            }
        }
        std::printf("  %-24s %zu requests: p50 %.2f ms, p99 %.2f ms\n", method, ms.size(), Percentile(ms, 0.5), Percentile(ms, 0.99));
        if (std::strcmp(method, "textDocument/references") == 0) referencesP99 = Percentile(ms, 0.99);
    }
    // rg over the same tree, for a few of the same names.
    if (std::system("command -v rg >/dev/null 2>&1") == 0) {
        std::vector<double> rg;
        for (std::size_t i = 0; i < std::min<std::size_t>(spots.size(), 9); ++i) {
            std::string name = spots[i].name;
            if (name.find(' ') != std::string::npos) name = name.substr(name.find(' ') + 1);
            const std::string cmd = "rg -n -w -F --encoding gbk -e '" + name + "' '" + dir + "' >/dev/null 2>&1";
            const auto t = Clock::now();
            (void)std::system(cmd.c_str());
            rg.push_back(Ms(Clock::now() - t));
        }
        const double r = Percentile(rg, 0.5);
        std::printf("  rg -n -w NAME: median %.1f ms; references p99 is %.0f times faster (goal: at least 20)\n", r,
                    referencesP99 > 0 ? r / referencesP99 : 0.0);
    } else {
        std::printf("  rg: not installed, no comparison\n");
    }

    // Changes of one file, each until its diagnostics arrive.
    // A file whose labels the index judges (one with a label finding), so that a jump typed to
    // a label no file has is said; else the first file asked about.
    std::string uri = spots.empty() ? std::string() : spots.front().uri;
    for (const tolvane::index::Finding& f : index.findings)
        if (f.file && f.kind == tolvane::index::FindingKind::MissingLabel && index.files[*f.file].kind == tolvane::index::FileKind::Script) {
            uri = tolvane::lsp::UriOfPath(fs.NativePath(index.FilePath(*f.file)));
            break;
        }
    std::string text;
    if (auto path = tolvane::lsp::PathOfUri(uri)) {
        std::string bytes;
        fs.ReadWholeFile(*path, bytes);
        text = tolvane::platform::DecodeScriptText(bytes);
    }
    server.Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                 {"params", {{"textDocument", {{"uri", uri}, {"languageId", "mir2"}, {"version", 1}, {"text", text}}}}}});
    // Each kind of change writes a new variable that is never read, so that the file's findings
    // change each time; the label findings are made again where the change asks for it.
    //  - a new label: a section of a new name with a jump to a label no file has, so the label
    //    map is made again; timed until the file's first diagnostics and until the missing-label;
    //  - a variable: a line of the same section changes, the labels and places stay as they were;
    //  - a #CALL rewired: the section calls one of two QuestDiary files in turn.
    std::vector<std::string> called;  // #CALL [\x.txt] @label of QuestDiary files with labels
    {
        const std::string folder = "Mir200/Envir/QuestDiary/";
        for (std::uint32_t f = 0; f < index.files.size() && called.size() < 2; ++f) {
            const std::string& relative = index.files[f].relative;
            const std::uint32_t first = index.fileFirstLabel[f];
            const std::uint32_t end = f + 1 < index.fileFirstLabel.size() ? index.fileFirstLabel[f + 1] : static_cast<std::uint32_t>(index.labels.size());
            if (relative.size() <= folder.size() || relative.compare(0, folder.size(), folder) != 0 || first == end) continue;
            if (relative.size() < 4 || relative.compare(relative.size() - 4, 4, ".txt") != 0) continue;
            std::string path = "\\" + relative.substr(folder.size());
            std::replace(path.begin(), path.end(), '/', '\\');
            std::string label(index.LabelName(first));
            if (label.size() < 3 || label.front() != '[' || label.back() != ']') continue;
            called.push_back("#CALL [" + tolvane::platform::DecodeScriptText(path) + "] " +
                             tolvane::platform::DecodeScriptText(label.substr(1, label.size() - 2)));
        }
    }
    struct ChangeKind {
        const char* name;
        std::function<std::string(int)> text;
    };
    std::vector<ChangeKind> kinds = {
        {"a new label", [&](int k) {
             return text + "\r\n[@bench" + std::to_string(k) + "]\r\n#ACT\r\nMOV N$bench" + std::to_string(k) + " 1\r\nGOTO @benchgone" +
                    std::to_string(k) + "\r\n";
         }},
        {"a variable", [&](int k) { return text + "\r\n[@benchline]\r\n#ACT\r\nMOV N$benchline" + std::to_string(k) + " 1\r\n"; }},
    };
    if (called.size() == 2)
        kinds.push_back({"a #CALL rewired", [&](int k) {
                             return text + "\r\n[@benchcall]\r\n#ACT\r\nMOV N$benchcall" + std::to_string(k) + " 1\r\n" + called[k % 2] + "\r\n";
                         }});
    int version = 2;
    std::vector<std::pair<const char*, double>> changeMedians;
    std::vector<double> labelMs;  // a new label's, until the missing-label
    for (const ChangeKind& kind : kinds) {
        std::vector<double> changeMs;
        for (int k = 0; k < changes; ++k) {
            // Changes a person makes: a while apart, so that each is taken at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(210));
            const std::string changed = kind.text(k);
            const auto t = Clock::now();
            server.Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"},
                         {"params", {{"textDocument", {{"uri", uri}, {"version", version++}}}, {"contentChanges", json::array({{{"text", changed}}})}}}});
            // The change's own diagnostics: those that name its variable (an earlier change's
            // label findings may come after it was timed).
            const std::string variable = changed.substr(changed.rfind("MOV N$") + 4);
            const std::string written = variable.substr(0, variable.find(' ') + 1);
            const std::string gone = "benchgone" + std::to_string(k);
            const bool jumps = changed.find(gone + "\r\n") != std::string::npos;
            bool first = true;
            for (;;) {
                json m = server.Next();
                if (m.value("method", "") != "textDocument/publishDiagnostics" || m["params"]["uri"] != uri) continue;
                const std::string said = m["params"]["diagnostics"].dump();
                if (said.find(written) == std::string::npos) continue;
                if (first) changeMs.push_back(Ms(Clock::now() - t));
                first = false;
                if (!jumps || said.find(gone) != std::string::npos) break;
            }
            if (jumps) labelMs.push_back(Ms(Clock::now() - t));
        }
        changeMedians.emplace_back(kind.name, Percentile(changeMs, 0.5));
    }
    const long changedKb = server.PeakKb();

    // Completion of "MOV P" at the end of the changed file, against rg listing the P names.
    {
        const std::string typed = text + "\r\n[@benchdone]\r\n#ACT\r\nMOV P";
        server.Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"},
                     {"params", {{"textDocument", {{"uri", uri}, {"version", version++}}}, {"contentChanges", json::array({{{"text", typed}}})}}}});
        const auto lines = tolvane::lsp::LinesOf(typed);
        const json position = {{"line", lines.size() - 1}, {"character", 5}};
        std::vector<double> ms;
        for (int k = 0; k < std::max(requests, 1); ++k) {
            const auto t = Clock::now();
            server.Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "textDocument/completion"},
                         {"params", {{"textDocument", {{"uri", uri}}}, {"position", position}}}});
            const json reply = server.Reply(id++);
            ms.push_back(Ms(Clock::now() - t));
            if (k == 0 && (!reply.contains("result") || reply["result"]["items"].empty())) {
                std::fprintf(stderr, "lsp-bench: no completion of MOV P\n");
                return 1;
            }
        }
        std::printf("  textDocument/completion  %zu requests of MOV P: p50 %.2f ms, p99 %.2f ms", ms.size(), Percentile(ms, 0.5),
                    Percentile(ms, 0.99));
        if (std::system("command -v rg >/dev/null 2>&1") == 0) {
            std::vector<double> rg;
            for (int i = 0; i < 3; ++i) {
                const auto t = Clock::now();
                (void)std::system(("rg -o -w -I -N -e 'P[0-9]+' '" + dir + "' >/dev/null 2>&1").c_str());
                rg.push_back(Ms(Clock::now() - t));
            }
            std::printf("; rg listing the P names %.0f ms: p99 is %.3f of it (goal: at most 0.1)", Percentile(rg, 0.5),
                        Percentile(ms, 0.99) / Percentile(rg, 0.5));
        }
        std::printf("\n");
    }
    for (const auto& [name, change] : changeMedians)
        std::printf("  a change of one file until its diagnostics (%s): median %.1f ms over %d, %.3f of a full index (goal: at most 0.1)\n",
                    name, change, changes, change / full);
    if (!labelMs.empty())
        std::printf("  a new label until its missing-label is told: median %.1f ms, %.3f of a full index\n", Percentile(labelMs, 0.5),
                    Percentile(labelMs, 0.5) / full);
    if (called.size() < 2) std::printf("  no two QuestDiary files with labels: no #CALL rewired\n");
    std::printf("  server peak memory: %.1f MiB after the first index (%.1f MiB held then), %.1f MiB after the changes: %.2f "
                "times (goal: at most 1.5)\n",
                static_cast<double>(indexKb) / 1024, static_cast<double>(heldKb) / 1024, static_cast<double>(changedKb) / 1024,
                indexKb ? static_cast<double>(changedKb) / static_cast<double>(indexKb) : 0.0);
    server.Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", "shutdown"}});
    server.Reply(id++);
    server.Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
    return 0;
}
