// The language server on any stream of bytes, as a client would send them (framed JSON-RPC,
// any sequence of messages), against a small server tree of its own: it never crashes, ends
// with 0 or 1, writes only framed JSON-RPC 2.0 messages, and answers every request with an
// id JSON-RPC allows, once, under that id.
//
// The seeds name the tree as file:///tmp/tolvane-lsp-SERVER; the tree made for the run has a
// name of the same length, put in its place before the bytes are read, so that every
// Content-Length still holds.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "lsp/params.h"
#include "lsp/server.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr std::string_view kPlaceholder = "tolvane-lsp-SERVER";
std::string treeName;  // "tolvane-lsp-" and six characters

void RemoveTree() {
    std::error_code ignored;
    if (!treeName.empty()) fs::remove_all(fs::path("/tmp") / treeName, ignored);
}

void MakeTree() {
    char folder[] = "/tmp/tolvane-lsp-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    treeName = fs::path(folder).filename().string();
    std::atexit(RemoveTree);
    const fs::path envir = fs::path(folder) / "Mir200" / "Envir";
    fs::create_directories(envir / "QuestDiary" / "sub");
    fs::create_directories(envir / "Market_Def");
    std::ofstream(envir / "QuestDiary" / "a.txt", std::ios::binary)
        << "[@main]\r\n#IF\r\nEQUAL P10 1\r\n#ACT\r\nMOV P11 2\r\nGOTO @\xC1\xEC\xBD\xB1\r\n#SAY\r\n<\xC1\xEC\xC8\xA1/@\xC1\xEC\xBD\xB1>\r\n"
           "[@\xC1\xEC\xBD\xB1]\r\n#ACT\r\nMOV S1 <$STR(P12)>\r\nMOV A<$STR(S$x)> 1\r\nMOV P\r\n#CALL [\\sub\\b.txt] @x\r\n";
    std::ofstream(envir / "QuestDiary" / "sub" / "b.txt", std::ios::binary) << "[@x]\r\n#ACT\r\nINC N1 1\r\nHUMAN \xBB\xFD\xB7\xD6 = 1\r\n";
    std::ofstream(envir / "Market_Def" / "QFunction-0.txt", std::ios::binary) << "[@StdModeFunc3]\r\n#ACT\r\nGOTO @none\r\n";
}

// The key of an id as the server echoes it.
std::string Key(const json& id) { return id.dump(); }

// The requests a stream makes, up to its exit, by id.
std::map<std::string, int> Requests(const std::string& stream) {
    std::map<std::string, int> out;
    tolvane::lsp::MessageReader reader(tolvane::lsp::SourceOf(stream));
    std::string body, why;
    for (;;) {
        const auto r = reader.Next(body, why);
        if (r == tolvane::lsp::MessageReader::Result::End) break;
        if (r != tolvane::lsp::MessageReader::Result::Message) continue;
        const json m = json::parse(body, nullptr, false);
        const json* method = tolvane::lsp::Lookup(m, {"method"});
        if (method && *method == "exit") break;
        // A response of the client's is no request; anything else with an id is answered.
        if (!method && (m.contains("result") || m.contains("error"))) continue;
        if (const json* id = tolvane::lsp::Lookup(m, {"id"}); id && tolvane::lsp::IsRequestId(*id)) ++out[Key(*id)];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string stream(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = stream.find(kPlaceholder); at != std::string::npos; at = stream.find(kPlaceholder, at + 1))
        stream.replace(at, kPlaceholder.size(), treeName);
    // Each run starts from the same notes: none.
    std::error_code ignored;
    fs::remove(fs::path("/tmp") / treeName / "tolvane-notes.txt", ignored);

    tolvane::lsp::MessageReader reader(tolvane::lsp::SourceOf(stream));
    std::map<std::string, int> answered;
    const std::function<void(std::string_view)> write = [&](std::string_view bytes) {
        FUZZ_CHECK(bytes.substr(0, 16) == "Content-Length: ", "a framed message");
        const std::size_t head = bytes.find("\r\n\r\n");
        FUZZ_CHECK(head != std::string_view::npos, "a header that ends");
        FUZZ_CHECK(std::stoul(std::string(bytes.substr(16, head - 16))) == bytes.size() - head - 4, "its length");
        const json m = json::parse(bytes.substr(head + 4), nullptr, false);
        FUZZ_CHECK(m.is_object() && m.value("jsonrpc", "") == "2.0", "a JSON-RPC 2.0 message");
        FUZZ_CHECK(IsValidUtf8(bytes.substr(head + 4)), "UTF-8");
        if (m.contains("method")) return;  // the server's own notification or request
        FUZZ_CHECK(m.contains("id") && (m["id"].is_null() || tolvane::lsp::IsRequestId(m["id"])), "an id JSON-RPC allows");
        FUZZ_CHECK(m.contains("result") != m.contains("error"), "a result or an error");
        if (!m["id"].is_null()) ++answered[Key(m["id"])];
    };
    const int status = tolvane::lsp::Serve(reader, write);
    FUZZ_CHECK(status == 0 || status == 1, "exit status 0 or 1");
    const std::map<std::string, int> asked = Requests(stream);
    if (answered != asked) {
        std::map<std::string, std::pair<int, int>> both;
        for (const auto& [id, n] : asked) both[id].first = n;
        for (const auto& [id, n] : answered) both[id].second = n;
        for (const auto& [id, n] : both)
            if (n.first != n.second) std::fprintf(stderr, "id %s: asked %d times, answered %d\n", id.c_str(), n.first, n.second);
    }
    FUZZ_CHECK(answered == asked, "every request answered once");
    return 0;
}
