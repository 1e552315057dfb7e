// check --sarif as a code host reads it: the rules, where each result stands, and fingerprints
// that stay when lines move. scripts/test-sarif.sh validates the same output with the SARIF
// Multitool and the schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using namespace tolvane::testing;
using nlohmann::json;

std::string Gbk(const std::string& utf8) { return *tolvane::platform::EncodeScriptText(utf8); }

const std::string kNpc = "Mir200/Envir/Market_def/0-测试-老兵.txt";
const std::string kNpcUri = "Mir200/Envir/Market_def/0-%E6%B5%8B%E8%AF%95-%E8%80%81%E5%85%B5.txt";

// A column after Chinese text (P7, the link), one after blanks (P1), none (the labels).
const std::string kScript =
    "[@main]\r\n#SAY\r\n领取奖励 <领取/@prize>\r\n#ACT\r\n\t MOV P1 1\r\nMOV S$名 你好<$STR(P7)>\r\n"
    "#CALL [\\没有.txt] @x\r\n[@a]\r\n[@a]\r\n[@a]\r\n";

json Sarif(const std::string& args, int expectedCode) {
    const CliRun r = Cli("check --sarif " + args);
    EXPECT_EQ(r.code, expectedCode) << r.err;
    return json::parse(r.out);
}

// What each result says, in order: rule, level, line, column (0 for none), message.
struct Shown {
    std::string rule, level;
    int line = 0, column = 0;
    std::string message;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << s.rule << " " << s.level << " " << s.line << ":" << s.column << " " << s.message;
}

std::vector<Shown> Results(const json& run) {
    std::vector<Shown> out;
    for (const json& r : run["results"]) {
        const json& physical = r["locations"][0]["physicalLocation"];
        const json region = physical.value("region", json::object());
        out.push_back({r["ruleId"], r["level"], region.value("startLine", 0), region.value("startColumn", 0),
                       r["message"]["text"]});
    }
    return out;
}

TEST(CliSarif, OneRunWithARuleAKindAndEachResultInPlace) {
    REQUIRE_GBK();
    TempDir server;
    WriteBytes(server.path() / fs::u8path(kNpc), Gbk(kScript));
    const json log = Sarif(Quoted(server.path().string()), 3);
    EXPECT_EQ(log["version"], "2.1.0");
    ASSERT_EQ(log["runs"].size(), 1u);
    const json& run = log["runs"][0];
    const json& driver = run["tool"]["driver"];
    EXPECT_EQ(driver["name"], "tolvane");
    EXPECT_FALSE(driver["version"].get<std::string>().empty());
    std::vector<std::string> ids;
    for (const json& rule : driver["rules"]) {
        ids.push_back(rule["id"]);
        EXPECT_FALSE(rule["shortDescription"]["text"].get<std::string>().empty()) << rule["id"];
        EXPECT_GT(rule["fullDescription"]["text"].get<std::string>().size(),
                  rule["shortDescription"]["text"].get<std::string>().size()) << rule["id"];
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"never-written", "never-read", "out-of-range", "computed-name",
                                             "duplicate-label", "missing-include", "unreadable", "missing-label",
                                             "unreached-label", "computed-label", "family-overwritten"}));
    EXPECT_EQ(run["columnKind"], "unicodeCodePoints");

    // The files below the server folder, whose URI the base id gives.
    const std::string base = run["originalUriBaseIds"]["SRCROOT"]["uri"];
    EXPECT_EQ(base.substr(0, 8), "file:///") << base;
    EXPECT_EQ(base.back(), '/') << base;
    for (const json& r : run["results"]) {
        const json& artifact = r["locations"][0]["physicalLocation"]["artifactLocation"];
        EXPECT_EQ(artifact["uri"], kNpcUri);
        EXPECT_EQ(artifact["uriBaseId"], "SRCROOT");
        EXPECT_EQ(driver["rules"][r["ruleIndex"].get<std::size_t>()]["id"], r["ruleId"]);
    }
    const std::vector<Shown> expected = {
        {"missing-label", "warning", 3, 10, "link @prize in [@main]: no [@prize] in this file."},
        {"never-read", "warning", 5, 7, "P1 is written but never read."},
        {"never-written", "warning", 6, 17, "P7 is read but never written."},
        {"never-read", "warning", 6, 5, "S$名 is written but never read."},
        {"missing-include", "error", 7, 0, "\"\\没有.txt\" does not exist."},
        {"duplicate-label", "warning", 9, 0, "[@a] is defined again, same as line 8; only the first runs."},
        {"duplicate-label", "warning", 10, 0, "[@a] is defined again, same as line 8; only the first runs."},
    };
    EXPECT_EQ(Results(run), expected);

    // Nothing found: the rules still, no results, exit status 0.
    const json none = Sarif("--only computed-name " + Quoted(server.path().string()), 0);
    EXPECT_EQ(none["runs"][0]["results"], json::array());
    EXPECT_EQ(none["runs"][0]["tool"]["driver"]["rules"].size(), 11u);
}

// Fingerprints name a finding by kind, file, name and which of the findings sharing those it
// is: lines moving keeps them, and two findings of one key get two.
TEST(CliSarif, FingerprintsStayWhenLinesMoveAndAreOneAFinding) {
    REQUIRE_GBK();
    TempDir server, moved;
    WriteBytes(server.path() / fs::u8path(kNpc), Gbk(kScript));
    WriteBytes(moved.path() / fs::u8path(kNpc), Gbk("\r\n\r\n" + kScript));
    auto prints = [](const json& log) {
        std::vector<std::string> out;
        for (const json& r : log["runs"][0]["results"]) out.push_back(r["partialFingerprints"]["tolvane/v1"]);
        return out;
    };
    const std::vector<std::string> before = prints(Sarif(Quoted(server.path().string()), 3));
    const json after = Sarif(Quoted(moved.path().string()), 3);
    EXPECT_EQ(prints(after), before);
    EXPECT_EQ(after["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["region"]["startLine"], 5);
    std::set<std::string> distinct(before.begin(), before.end());
    EXPECT_EQ(distinct.size(), before.size());
    for (const std::string& p : before) EXPECT_EQ(p.size(), 16u) << p;

    // With a baseline, only the new findings, said to be new; the counts in the run's properties.
    TempDir tmp;
    const std::string file = Quoted((tmp / "b.json").string());
    ASSERT_EQ(Cli("check --write-baseline " + file + " " + Quoted(server.path().string())).code, 0);
    WriteBytes(server.path() / fs::u8path(kNpc), Gbk(kScript + "[@a]\r\n#ACT\r\nMOV P3 1\r\n"));
    const json gated = Sarif("--baseline " + file + " " + Quoted(server.path().string()), 3);
    const json& run = gated["runs"][0];
    ASSERT_EQ(run["results"].size(), 2u) << run["results"];
    EXPECT_EQ(run["results"][0]["ruleId"], "duplicate-label");
    EXPECT_EQ(run["results"][0]["locations"][0]["physicalLocation"]["region"]["startLine"], 11);
    EXPECT_EQ(run["results"][1]["message"]["text"], "P3 is written but never read.");
    for (const json& r : run["results"]) EXPECT_EQ(r["baselineState"], "new");
    EXPECT_EQ(run["properties"]["baseline"], (json{{"accepted", 7}, {"new", 2}, {"fixed", 0}}));
    // The third [@a]'s fingerprint is its own, the same as without the baseline.
    const std::vector<std::string> all = prints(Sarif(Quoted(server.path().string()), 3));
    EXPECT_NE(std::find(all.begin(), all.end(), prints(gated)[0]), all.end());
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
}

#ifndef _WIN32
// On Linux a name may hold any byte but '/' and NUL: a backslash is a character of it, and it
// need not be UTF-8. Such files are read like any other, so the index is complete, and a
// result's URI percent-encodes the name's own bytes: it names the file on disk.
TEST(CliSarif, NamesLinuxAllowsAreReadAndTheirUrisNameTheFile) {
    TempDir server;
    const struct {
        std::string name, uri;
    } cases[] = {
        {"back\\slash.txt", "back%5Cslash.txt"},
        {"bad\xFF\xFEutf8.txt", "bad%FF%FEutf8.txt"},
        {"\xD6\xD0.txt", "%D6%D0.txt"},  // GBK 中
        {"a\\\xD6\xD0\\b.txt", "a%5C%D6%D0%5Cb.txt"},
    };
    std::set<std::string> wanted;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        WriteBytes(server / "Mir200/Envir/QuestDiary" / cases[i].name, "[@main]\r\n#ACT\r\nMOV P" + std::to_string(i) + " 1\r\n");
        wanted.insert("Mir200/Envir/QuestDiary/" + cases[i].uri);
    }
    const json log = Sarif(Quoted(server.path().string()), 3);
    const json& run = log["runs"][0];
    std::set<std::string> uris;
    for (const json& r : run["results"]) {
        EXPECT_EQ(r["ruleId"], "never-read") << r.dump();
        const std::string uri = r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"];
        uris.insert(uri);
        // Percent-decoded below the server folder's URI, it is the file.
        std::string decoded;
        for (std::size_t k = 0; k < uri.size(); ++k) {
            if (uri[k] == '%') {
                decoded += static_cast<char>(std::stoi(uri.substr(k + 1, 2), nullptr, 16));
                k += 2;
            } else {
                decoded += uri[k];
            }
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(server.path() / decoded)) << uri;
    }
    EXPECT_EQ(uris, wanted);
    EXPECT_EQ(run["originalUriBaseIds"]["SRCROOT"]["uri"], "file://" + server.path().string() + "/");
    // The index says what the names are, decoded for people.
    const CliRun index = Cli("index --json " + Quoted(server.path().string()));
    EXPECT_EQ(index.code, 0) << index.err;
    EXPECT_NE(index.out.find("\"Mir200/Envir/QuestDiary/back\\\\slash.txt\""), std::string::npos) << index.out;
    EXPECT_NE(index.out.find("\"Mir200/Envir/QuestDiary/\xE4\xB8\xAD.txt\""), std::string::npos) << index.out;
}
#endif

}  // namespace
