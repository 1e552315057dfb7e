// check --baseline and --write-baseline as a team's CI runs them: old findings accepted, new
// ones failing, fixed ones counted, and the file the same wherever it is written.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli_run.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using namespace tolvane::testing;

// Script text as a server keeps it: GBK.
std::string Gbk(const std::string& utf8) { return *tolvane::platform::EncodeScriptText(utf8); }

const std::string kNpc = "Mir200/Envir/Market_def/0-测试-老兵.txt";

// A server with one NPC file whose script is `utf8` (lines joined by CR LF).
class Server {
public:
    explicit Server(const std::string& utf8) { Write(utf8); }
    void Write(const std::string& utf8) const { WriteBytes(dir_.path() / fs::u8path(kNpc), Gbk(utf8)); }
    std::string Dir() const { return Quoted(dir_.path().string()); }
    fs::path operator/(const std::string& rel) const { return dir_.path() / fs::u8path(rel); }

private:
    TempDir dir_;
};

// Six findings: never-read P1 and P2, a missing label, an unreached label and two duplicate
// [@a] (two findings with one key).
const std::string kScript = "[@main]\r\n#ACT\r\nMOV P1 1\r\nMOV P2 1\r\nGOTO @nowhere\r\n[@a]\r\n[@a]\r\n[@a]\r\n";

TEST(CliBaseline, WrittenSortedWithACountPerKey) {
    REQUIRE_GBK();
    Server server(kScript);
    TempDir tmp;
    const std::string file = (tmp / "tolvane-baseline.json").string();
    const CliRun r = Cli("check --write-baseline " + Quoted(file) + " " + server.Dir());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "baseline: 6 findings in 5 entries written to " + file + "\n");
    const std::string npc = "\"file\": \"" + kNpc + "\"";
    EXPECT_EQ(ReadBytes(file),
              "{\n"
              "  \"findings\": [\n"
              "    {\"count\": 2, " + npc + ", \"kind\": \"duplicate-label\", \"name\": \"[@a]\"},\n"
              "    {\"count\": 1, " + npc + ", \"kind\": \"missing-label\", \"name\": \"@nowhere\"},\n"
              "    {\"count\": 1, " + npc + ", \"kind\": \"never-read\", \"name\": \"P1\"},\n"
              "    {\"count\": 1, " + npc + ", \"kind\": \"never-read\", \"name\": \"P2\"},\n"
              "    {\"count\": 1, " + npc + ", \"kind\": \"unreached-label\", \"name\": \"[@a]\"}\n"
              "  ],\n"
              "  \"version\": 1\n"
              "}\n");
    // --only and --skip choose what is recorded; nothing found is an empty list.
    EXPECT_EQ(Cli("check --only computed-name --write-baseline " + Quoted(file) + " " + server.Dir()).code, 0);
    EXPECT_EQ(ReadBytes(file), "{\n  \"findings\": [],\n  \"version\": 1\n}\n");
}

// The scripts change after the baseline is written; each row is the script then.
TEST(CliBaseline, OnlyNewFindingsFailAndFixedOnesAreCounted) {
    REQUIRE_GBK();
    Server server(kScript);
    TempDir tmp;
    const std::string file = Quoted((tmp / "baseline.json").string());
    ASSERT_EQ(Cli("check --write-baseline " + file + " " + server.Dir()).code, 0);
    const std::string at = "0-测试-老兵.txt:";
    struct Row {
        const char* what;
        std::string script;
        int code;
        std::string out;  // the findings' lines from the file name on, then the summary
    } rows[] = {
        {"every line moved", "\r\n\r\n" + kScript, 0, "baseline: 0 new, 6 accepted, 0 fixed\n"},
        {"P2 read now, P3 written",
         "[@main]\r\n#IF\r\nEQUAL P2 1\r\n#ACT\r\nMOV P1 1\r\nMOV P2 1\r\nMOV P3 1\r\nGOTO @nowhere\r\n[@a]\r\n[@a]\r\n[@a]\r\n", 3,
         at + "7: never-read: P3 is written but never read\nbaseline: 1 new, 5 accepted, 1 fixed\n"},
        // Of the findings that share a key, those past the recorded count are the new ones.
        {"[@a] defined once more", kScript + "[@a]\r\n", 3,
         at + "9: duplicate-label: [@a] is defined again, same as line 6; only the first runs\n"
              "baseline: 1 new, 6 accepted, 0 fixed\n"},
        {"[@a] defined once less", "[@main]\r\n#ACT\r\nMOV P1 1\r\nMOV P2 1\r\nGOTO @nowhere\r\n[@a]\r\n[@a]\r\n", 0,
         "baseline: 0 new, 5 accepted, 1 fixed\n"},
    };
    for (const Row& row : rows) {
        server.Write(row.script);
        const CliRun r = Cli("check --baseline " + file + " " + server.Dir());
        EXPECT_EQ(r.code, row.code) << row.what << "\n" << r.err;
        // Text output keeps the system's absolute paths: only what follows the folder is compared.
        std::string out = r.out;
        for (std::size_t nl = 0, start = 0; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
            if (const std::size_t name = out.find(at, start); name < nl) {
                out.erase(start, name - start);
                nl -= name - start;
            }
        EXPECT_EQ(out, row.out) << row.what;
    }

    // --json lists the fixed findings; --only leaves the other kinds out of both counts.
    server.Write("[@main]\r\n#IF\r\nEQUAL P2 1\r\n#ACT\r\nMOV P1 1\r\nMOV P2 1\r\nGOTO @nowhere\r\n[@a]\r\n[@a]\r\n[@a]\r\n");
    const CliRun json = Cli("check --json --baseline " + file + " " + server.Dir());
    EXPECT_EQ(json.code, 0) << json.err;
    EXPECT_NE(json.out.find(",\"findings\":[],\"baseline\":{\"accepted\":5,\"new\":0,\"fixed\":1,\"fixedFindings\":["
                            "{\"kind\":\"never-read\",\"file\":\"" + kNpc + "\",\"name\":\"P2\",\"count\":1}]}}\n"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(Cli("check --only duplicate-label --baseline " + file + " " + server.Dir()).out,
              "baseline: 0 new, 2 accepted, 0 fixed\n");
}

// A baseline that cannot be used stops check before it indexes: exit status 2, the reason on
// stderr, nothing on stdout.
TEST(CliBaseline, ABaselineThatCannotBeUsedIsAUsageError) {
    Server server("[@main]\r\n#ACT\r\nMOV P1 1\r\n");
    TempDir tmp;
    const std::string entry = "{\"count\": 1, \"file\": \"a.txt\", \"kind\": \"never-read\", \"name\": \"P1\"}";
    struct Case {
        const char* content;  // nullptr: no file
        std::string says;
    } cases[] = {
        {nullptr, "Cannot open file"},
        {"", "is not valid JSON"},
        {"{\"version\": 1, \"findings\": [", "is not valid JSON"},
        {"[]", "is not a baseline"},
        {"{\"findings\": []}", "has no \"version\""},
        {"{\"version\": 2, \"findings\": []}", "has version 2; this tolvane-cli reads version 1"},
        {"{\"version\": 1}", "has no \"findings\" list"},
        {"{\"version\": 1, \"findings\": [1]}", "entry 1 that is not an object"},
        {"{\"version\": 1, \"findings\": [{\"kind\": \"never-read\", \"file\": \"a.txt\", \"count\": 1}]}",
         "entry 1 without a \"name\" text"},
        {"{\"version\": 1, \"findings\": [{\"kind\": \"bogus\", \"file\": \"a\", \"name\": \"\", \"count\": 1}]}",
         "entry 1 of an unknown kind \"bogus\""},
        {"{\"version\": 1, \"findings\": [{\"kind\": \"never-read\", \"file\": \"a\", \"name\": \"P1\", \"count\": 0}]}",
         "entry 1 without a \"count\" of at least 1"},
        {"{\"version\": 1, \"findings\": [{\"kind\": \"never-read\", \"file\": \"a\", \"name\": \"P1\", \"count\": -1}]}",
         "entry 1 without a \"count\" of at least 1"},
        {"{\"version\": 1, \"findings\": [{\"kind\": \"never-read\", \"file\": \"a\", \"name\": \"P1\", \"count\": \"1\"}]}",
         "entry 1 without a \"count\" of at least 1"},
        // Read as it comes, told as a whole document's checks tell it: the version before the
        // entries wherever it stands, the last of a key given twice, the first bad entry.
        {"{\"findings\": [5], \"version\": 3}", "has version 3"},
        {"{\"findings\": [], \"version\": 1, \"findings\": 3}", "has no \"findings\" list"},
        {"{\"version\": 1, \"findings\": [{\"kind\": {\"kind\": \"never-read\"}, \"file\": \"a\", \"name\": \"P1\", \"count\": 1}, 7]}",
         "entry 1 without a \"kind\" text"},
    };
    const std::string twice = "{\"version\": 1, \"findings\": [" + entry + ", " + entry + "]}";
    int n = 0;
    auto expectRefused = [&](const fs::path& file, const std::string& says) {
        const CliRun r = Cli("check --baseline " + Quoted(file.string()) + " " + server.Dir());
        EXPECT_EQ(r.code, 2) << says;
        EXPECT_EQ(r.out, "") << says;
        EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n" << r.err;
    };
    for (const Case& c : cases) {
        const fs::path file = tmp / ("b" + std::to_string(n++) + ".json");
        if (c.content) WriteBytes(file, c.content);
        expectRefused(file, c.says);
    }
    WriteBytes(tmp / "twice.json", twice);
    expectRefused(tmp / "twice.json", "lists entry 2 again as entry 1");
    expectRefused(tmp.path(), "Cannot open file");  // a folder

    // What git on Windows may make of the file: a byte order mark, CR LF.
    WriteBytes(tmp / "crlf.json", "\xEF\xBB\xBF{\r\n  \"findings\": [\r\n    " + entry + "\r\n  ],\r\n  \"version\": 1\r\n}\r\n");
    EXPECT_EQ(Cli("check --baseline " + Quoted((tmp / "crlf.json").string()) + " " + server.Dir()).code, 3);

    for (const std::string& args : {std::string("check --sarif --json"), std::string("check --sarif --csv"),
                                    std::string("check --baseline"), "check --write-baseline " + Quoted(""),
                                    std::string("check --write-baseline x --baseline y"),
                                    std::string("check --write-baseline x --sarif"), std::string("index --sarif"),
                                    std::string("index --baseline x")}) {
        const CliRun r = Cli(args + " " + server.Dir());
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << args;
    }
}

// The baseline holds nothing of the machine: two copies of a tree in different folders, one
// holding a file the index cannot read in full (its message names the absolute path), give
// the same file, and each accepts the other's findings.
TEST(CliBaseline, TheSameOnEveryMachineAndWrittenSafely) {
    REQUIRE_GBK();
    Server first(kScript), second(kScript);
    for (const Server* s : {&first, &second})
        WriteBytes(*s / "Mir200/Envir/QuestDiary/坏.txt", std::string("[@x]\r\n#ACT\r\nMOV P5 1\r\n\0rest", 27));
    TempDir tmp;
    const std::string a = (tmp / "a.json").string(), b = (tmp / "b.json").string();
    // An incomplete index: the file is written, and the status says what could not be read.
    const CliRun wrote = Cli("check --write-baseline " + Quoted(a) + " " + first.Dir());
    EXPECT_EQ(wrote.code, 1);
    EXPECT_NE(wrote.err.find("holds a NUL byte at line 4"), std::string::npos) << wrote.err;
    EXPECT_EQ(Cli("check --write-baseline " + Quoted(b) + " " + second.Dir()).code, 1);
    EXPECT_EQ(ReadBytes(a), ReadBytes(b));
    EXPECT_NE(ReadBytes(a).find("{\"count\": 1, \"file\": \"Mir200/Envir/QuestDiary/坏.txt\", \"kind\": \"unreadable\", \"name\": \"\"}"),
              std::string::npos)
        << ReadBytes(a);
    // The unreadable file accepted: the incomplete index does not fail.
    const CliRun accepted = Cli("check --baseline " + Quoted(a) + " " + second.Dir());
    EXPECT_EQ(accepted.code, 0) << accepted.err;
    EXPECT_EQ(accepted.err, "");
    // Not accepted once --skip leaves it out, as without a baseline.
    EXPECT_EQ(Cli("check --skip unreadable --baseline " + Quoted(a) + " " + second.Dir()).code, 1);

#ifndef _WIN32
    // A file name of GBK bytes, as a tree unpacked from a Chinese Windows has it, is keyed as
    // its UTF-8 spelling is.
    Server gbkNames("");
    fs::remove(gbkNames / kNpc);
    WriteBytes(gbkNames / "Mir200/Envir/QuestDiary/坏.txt", std::string("[@x]\r\n#ACT\r\nMOV P5 1\r\n\0rest", 27));
    WriteBytes(gbkNames / "Mir200/Envir/Market_def" / fs::path(Gbk("0-测试-老兵.txt")), Gbk(kScript));
    const std::string c = (tmp / "c.json").string();
    EXPECT_EQ(Cli("check --write-baseline " + Quoted(c) + " " + gbkNames.Dir()).code, 1);
    EXPECT_EQ(ReadBytes(c), ReadBytes(a));
#endif

    // Written by a rename over the old file; never into a folder or a FIFO.
    const Server clean(kScript);
    WriteBytes(tmp / "old.json", "old");
    EXPECT_EQ(Cli("check --write-baseline " + Quoted((tmp / "old.json").string()) + " " + clean.Dir()).code, 0);
    EXPECT_EQ(ReadBytes(tmp / "old.json").substr(0, 15), "{\n  \"findings\":");
    const CliRun folder = Cli("check --write-baseline " + Quoted(tmp.path().string()) + " " + clean.Dir());
    EXPECT_EQ(folder.code, 1);
    EXPECT_EQ(folder.out, "");
    EXPECT_NE(folder.err.find("Cannot create file"), std::string::npos) << folder.err;
#ifndef _WIN32
    const fs::path fifo = tmp / "fifo";
    ASSERT_EQ(std::system(("mkfifo '" + fifo.string() + "'").c_str()), 0);
    const CliRun toFifo = Cli("check --write-baseline " + Quoted(fifo.string()) + " " + clean.Dir());
    EXPECT_EQ(toFifo.code, 1);
    EXPECT_NE(toFifo.err.find("Cannot create file"), std::string::npos) << toFifo.err;
#endif
}

}  // namespace
