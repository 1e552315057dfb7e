// Transcripts: files of messages sent to `tolvane-cli lsp` and of the replies it must give,
// run against the real program over its standard input and output.
//
//   # a comment
//   --> {"jsonrpc":"2.0","id":1,"method":"initialize",...}     sent, framed, in this order
//   <-- {"id":1,"result":{"capabilities":{"hoverProvider":true}}}
//   exit 0
//
// An expected message matches the first message received after the last one matched whose
// every field it names is equal (objects may hold more fields; arrays must hold exactly the
// elements listed, or at least those when the last is "..."; "*" stands for any value).
// "${ROOT}" is the fixture server's URI, "${BYTES:N}" N bytes "x" (for messages too large to
// write out); a line "fixture copy" runs the transcript on a copy,
// a line "fixture NAME" on the server tests/fixtures/NAME instead; "args ..." are given to
// tolvane-cli lsp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../engine/test_support.h"
#include "lsp/transport.h"
#include "lsp/uri.h"

namespace {

using nlohmann::json;
using tolvane::testing::ReadBytes;
using tolvane::testing::TempDir;
namespace fs = std::filesystem;

bool Matches(const json& want, const json& got) {
    if (want.is_string() && want == "*") return true;
    if (want.is_object()) {
        if (!got.is_object()) return false;
        for (auto it = want.begin(); it != want.end(); ++it)
            if (!got.contains(it.key()) || !Matches(it.value(), got[it.key()])) return false;
        return true;
    }
    if (want.is_array()) {
        // A last element "..." stands for any more elements.
        const bool open = !want.empty() && want.back().is_string() && want.back() == "...";
        const std::size_t listed = open ? want.size() - 1 : want.size();
        if (!got.is_array() || (open ? got.size() < listed : got.size() != listed)) return false;
        for (std::size_t i = 0; i < listed; ++i)
            if (!Matches(want[i], got[i])) return false;
        return true;
    }
    return want == got;
}

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

struct RunResult {
    int code = -1;
    std::vector<json> messages;
    std::string err;
};

RunResult RunServer(const std::string& input, const std::string& args) {
    TempDir tmp;
    const fs::path in = tmp / "in", out = tmp / "out", err = tmp / "err";
    std::ofstream(in, std::ios::binary) << input;
#ifdef _WIN32
    const std::string cmd = "\"\"" + std::string(TOLVANE_CLI) + "\" lsp " + args + " <\"" + in.string() + "\" >\"" + out.string() +
                            "\" 2>\"" + err.string() + "\"\"";
    const int status = std::system(cmd.c_str());
    const int code = status;
#else
    const std::string cmd = "LC_ALL=C.UTF-8 '" + std::string(TOLVANE_CLI) + "' lsp " + args + " <'" + in.string() + "' >'" + out.string() +
                            "' 2>'" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    RunResult r;
    r.code = code;
    r.err = ReadBytes(err);
    const std::string bytes = ReadBytes(out);
    tolvane::lsp::MessageReader reader(tolvane::lsp::SourceOf(bytes));
    std::string body, why;
    while (reader.Next(body, why) == tolvane::lsp::MessageReader::Result::Message) r.messages.push_back(json::parse(body));
    return r;
}

class Transcript : public ::testing::TestWithParam<std::string> {};

TEST_P(Transcript, RepliesAsWritten) {
    const fs::path file = fs::path(TOLVANE_TRANSCRIPTS) / GetParam();
    std::ifstream lines(file, std::ios::binary);
    ASSERT_TRUE(lines) << file;
    // "fixture copy": the transcript changes files (the notes): it runs on a copy.
    std::string text((std::istreambuf_iterator<char>(lines)), {});
    lines.clear();
    lines.seekg(0);
    TempDir copy;
    std::string fixture = TOLVANE_LSP_FIXTURE;
    for (std::size_t at = text.find("fixture "); at != std::string::npos; at = text.find("fixture ", at + 1)) {
        if (at > 0 && text[at - 1] != '\n') continue;
        const std::string name = text.substr(at + 8, text.find_first_of("\r\n", at) - at - 8);
        if (name != "copy") fixture = (fs::path(fixture).parent_path() / name).string();
    }
    if (text.find("\nfixture copy") != std::string::npos || text.rfind("fixture copy", 0) == 0) {
        fs::copy(fixture, copy / "server", fs::copy_options::recursive);
        fixture = (copy / "server").string();
    }
    std::string root = tolvane::lsp::UriOfPath(fixture);
    std::string input;
    std::vector<std::pair<int, json>> expected;
    int wantCode = 0;
    std::string line, args;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = Replaced(line, "${ROOT}", root);
        for (std::size_t at = line.find("${BYTES:"); at != std::string::npos; at = line.find("${BYTES:", at)) {
            const std::size_t end = line.find('}', at);
            line.replace(at, end + 1 - at, std::stoul(line.substr(at + 8, end - at - 8)), 'x');
        }
        if (line.rfind("--> ", 0) == 0) {
            input += tolvane::lsp::Framed(line.substr(4));
        } else if (line.rfind("<-- ", 0) == 0) {
            expected.emplace_back(number, json::parse(line.substr(4)));
        } else if (line.rfind("raw ", 0) == 0) {
            input += json::parse(line.substr(4)).get<std::string>();  // bytes sent as they are
        } else if (line.rfind("args ", 0) == 0) {
            args = line.substr(5);
        } else if (line.rfind("exit ", 0) == 0) {
            wantCode = std::stoi(line.substr(5));
        }
    }
    const RunResult r = RunServer(input, args);
    EXPECT_EQ(r.code, wantCode) << r.err;
    std::size_t next = 0;
    for (const auto& [number, want] : expected) {
        std::size_t k = next;
        while (k < r.messages.size() && !Matches(want, r.messages[k])) ++k;
        if (k == r.messages.size()) {
            std::string got;
            for (std::size_t i = next; i < r.messages.size(); ++i) got += r.messages[i].dump() + "\n";
            ADD_FAILURE() << GetParam() << ":" << number << ": no reply matches " << want.dump() << "\nafter it came:\n"
                          << got << "stderr:\n" << r.err;
            break;
        }
        next = k + 1;
    }
}

std::vector<std::string> TranscriptFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(TOLVANE_TRANSCRIPTS))
        if (e.path().extension() == ".lsp") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Files, Transcript, ::testing::ValuesIn(TranscriptFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.find('.'));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
