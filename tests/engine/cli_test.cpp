// tolvane-cli as a user runs it: exit codes, JSON, errors on stderr, the dump option.
#include <gtest/gtest.h>

#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "core/messages.h"
#include "platform/platform.h"
#include "cli_run.h"
#include "test_support.h"

namespace {

using namespace tolvane::testing;
namespace system_text = tolvane::testing::system_text;

// The system's text for a missing folder as the CLI prints it: decoded, with a full stop.
std::string ShownNoFolder() {
    return tolvane::platform::DecodeFileName(tolvane::WithFullStop(system_text::NoFolder()));
}

const std::string kSample = Quoted(TOLVANE_SAMPLE_DIR);

TEST(Cli, UsageErrorsExitWithTwo) {
    for (const char* args : {"", "frobnicate x", "vars", "vars --bogus x", "vars a b", "vars --dump"}) {
        const CliRun r = Cli(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << args;
    }
    EXPECT_EQ(Cli("--help").code, 0);
    EXPECT_EQ(Cli("--version").out.rfind("tolvane-cli ", 0), 0u);
    // After "--" a word is a folder, whatever it looks like.
    for (const char* args : {"index -- -h", "vars -- --help"}) {
        const CliRun r = Cli(args);
        EXPECT_EQ(r.code, 1) << args;
        EXPECT_EQ(r.out, "") << args;
    }
    // The user's words are quoted with their controls shown as "?".
    for (const std::string& args : {Quoted("vars\x1b[2J") + " x", "where " + Quoted("P\x1b[2J") + " x"}) {
        const CliRun r = Cli(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("?[2J'"), std::string::npos) << r.err;
    }
}

TEST(Cli, VarsJsonOnTheSampleServer) {
    REQUIRE_GBK();
    const CliRun r = Cli("vars --json " + kSample);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("{\"names\":["), 0u);
    EXPECT_NE(r.out.find("{\"header\":\" P变量\",\"names\":[\"P10\",\"P20\"]}"), std::string::npos) << r.out;
#ifdef _WIN32
    // The order is the user's locale's: pinyin in a Chinese one, other orders elsewhere.
    EXPECT_TRUE(r.out.find("{\"header\":\" Human\",\"names\":[\"在线时长\",\"积分\"]}") != std::string::npos ||
                r.out.find("{\"header\":\" Human\",\"names\":[\"积分\",\"在线时长\"]}") != std::string::npos)
        << r.out;
#else
    // LC_ALL=C.UTF-8: the root order, Han characters by code point.
    EXPECT_NE(r.out.find("{\"header\":\" Human\",\"names\":[\"在线时长\",\"积分\"]}"), std::string::npos);
#endif
    EXPECT_NE(r.out.find("{\"header\":\"逻辑变量\",\"names\":[]}"), std::string::npos);
}

TEST(Cli, VarsTextAndDump) {
    REQUIRE_GBK();
    TempDir tmp;
    const auto dump = tmp / "Varr.txt";
    const CliRun r = Cli("vars --dump " + Quoted(dump.string()) + " " + kSample);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("P变量 (2)\n  P10  P20\n"), std::string::npos) << r.out;
    const std::string dumped = ReadBytes(dump);
    EXPECT_NE(dumped.find("HUMAN \xBB\xFD\xB7\xD6\r\n"), std::string::npos);  // GBK, as stored
}

TEST(Cli, ReportsAMissingServerOnStderr) {
    TempDir tmp;
    const std::string dir = (tmp / "none").string();
    const CliRun r = Cli("vars --json " + Quoted(dir));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tolvane-cli: Cannot open file \"" +
                         ShownBelow(ShownFolder(tmp / "none"), "Mir200\\Envir\\MapQuest_def\\QManage.txt") +
                         "\". " + ShownNoFolder() + "\n");
    EXPECT_EQ(r.out.find("{\"names\":[],\"columns\":[{\"header\":\" S变量\",\"names\":[]}"), 0u);

    const CliRun t = Cli("triggers --json " + Quoted(dir));
    EXPECT_EQ(t.code, 1);
    EXPECT_EQ(t.out, "{\"lines\":[]}\n");
    EXPECT_NE(t.err.find("Qfunction-0.txt\". " + ShownNoFolder()), std::string::npos);
}

TEST(Cli, TriggersJsonDecodesAndEscapes) {
    REQUIRE_GBK();
    TempDir tmp;
    WriteBytes(tmp / "Mir200/Envir/Market_def/Qfunction-0.txt",
               "[@StdModeFunc1] \"q\"\\\t\x81\r\n[@StdModeFunc2] \xB4\xAB\xCB\xCD\r\n");
    const CliRun r = Cli("triggers --json " + Quoted(tmp.path().string()));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "{\"lines\":[\"[@StdModeFunc1] \\\"q\\\"\\\\\\t\uFFFD\",\"[@StdModeFunc2] 传送\"]}\n");
}

// The index verbs on the sample server.
TEST(CliIndex, IndexJsonHoldsVariablesTriggersAndFindings) {
    REQUIRE_GBK();
    const CliRun r = Cli("index --json " + kSample);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("{\"complete\":true,\"engine\":\"unknown\",\"detected\":false,\"files\":5,\"variables\":[{\"name\":\"P10\""), 0u)
        << r.out.substr(0, 200);
    for (const char* part : {
             "{\"name\":\"HUMAN 积分\",\"family\":\"HUMAN\",\"reads\":2,\"writes\":1,\"refs\":["
             "{\"file\":\"Mir200/Envir/Market_Def/0-老兵-新手村.txt\",\"line\":8,\"column\":9,"
             "\"role\":\"readwrite\",\"label\":\"[@main]\",\"command\":\"CALCVAR\",\"text\":\"CALCVAR HUMAN 积分 + 10\"}",
             "\"role\":\"read\",\"label\":\"[@main]\",\"command\":\"MOV\",\"text\":\"MOV G200 <$HUMAN(积分)>\"}",
             "{\"number\":35,\"file\":\"Mir200/Envir/Market_Def/QFunction-0.txt\"",
             "{\"kind\":\"never-read\",\"file\":\"Mir200/Envir/Market_Def/0-老兵-新手村.txt\",\"line\":20,"
             "\"text\":\"A1 is written but never read\"}"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    const CliRun text = Cli("index " + kSample);
    // Named variables follow the user's collation, which orders these two differently on
    // Windows.
    EXPECT_TRUE(text.out.find("HUMAN (2)\n  HUMAN 在线时长\n  HUMAN 积分\n") != std::string::npos ||
                text.out.find("HUMAN (2)\n  HUMAN 积分\n  HUMAN 在线时长\n") != std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("StdModeFunc (6)\n  1\n  2\n  10\n"), std::string::npos) << text.out;
}

// More label names than the JSON writer keeps in 16 bits: each reference still gets its own.
TEST(CliIndex, IndexJsonLabelsPastSixtyFiveThousandNames) {
    TempDir tmp;
    std::string script;
    for (int k = 0; k < 70000; ++k) script += "[@L" + std::to_string(k) + "]\r\n#ACT\r\nMOV P1 " + std::to_string(k) + "\r\n";
    WriteBytes(tmp / "Mir200/Envir/QuestDiary/a.txt", script);
    const CliRun r = Cli("index --json " + Quoted(tmp.path().string()));
    EXPECT_EQ(r.code, 0) << r.err;
    for (int k : {0, 65533, 65534, 69999})
        EXPECT_NE(r.out.find("\"line\":" + std::to_string(3 * k + 3) + ",\"column\":5,\"role\":\"write\",\"label\":\"[@L" +
                             std::to_string(k) + "]\""),
                  std::string::npos) << k;
}

// Each reference's line in the JSON: escaped, decoded, cut at 200 characters; bytes the
// decoder cannot read become U+FFFD.
TEST(CliIndex, IndexJsonWritesEachLineAsJsonText) {
    REQUIRE_GBK();
    const std::string tens = [] {
        std::string s;
        for (int i = 0; i < 30; ++i) s += "abcdefghij";
        return s;
    }();
    std::string chuan250, chuan193;
    for (int i = 0; i < 250; ++i) chuan250 += "\xB4\xAB";
    for (int i = 0; i < 193; ++i) chuan193 += "传";
    const struct {
        std::string line, json;
    } rows[] = {
        {"MOV P1 \"q\"\\\tx", "MOV P1 \\\"q\\\"\\\\\\tx"},
        {"MOV P2 a\x01" "b\x1F" "c\x7F" "d", "MOV P2 a\\u0001b\\u001fc\\u007fd"},
        {"MOV P3 " + tens, "MOV P3 " + tens.substr(0, 193)},
        {"MOV P4 " + chuan250, "MOV P4 " + chuan193},
        {"MOV P5 \xB4\xAB\xCB\xCD \"\xB4\xAB\"", "MOV P5 传送 \\\"传\\\""},
        {"MOV P6 x\x81", "MOV P6 x\uFFFD"},
    };
    TempDir tmp;
    std::string script = "[@main]\r\n#ACT\r\n";
    for (const auto& row : rows) script += row.line + "\r\n";
    WriteBytes(tmp / "Mir200/Envir/QuestDiary/a.txt", script);
    const CliRun r = Cli("index --json " + Quoted(tmp.path().string()));
    EXPECT_EQ(r.code, 0) << r.err;
    for (const auto& row : rows)
        EXPECT_NE(r.out.find("\"text\":\"" + row.json + "\"}"), std::string::npos) << row.json << "\n" << r.out;
}

TEST(CliIndex, WhereListsEveryPlaceOfEachName) {
    REQUIRE_GBK();
#ifdef _WIN32
    const std::string human = "\"HUMAN \xBB\xFD\xB7\xD6\"";  // the ANSI code page's bytes
#else
    const std::string human = "'human 积分'";
#endif
    const CliRun r = Cli("where p010 " + human + " P998 " + kSample);
    EXPECT_EQ(r.code, 0) << r.err;
    // As copied out of a script line, with what the script wrote around it.
    EXPECT_EQ(Cli("where " + Quoted("<$STR(P10)>") + " " + kSample).out, Cli("where P10 " + kSample).out);
    std::vector<std::string> lines;
    for (std::size_t pos = 0, nl; (nl = r.out.find('\n', pos)) != std::string::npos; pos = nl + 1)
        lines.push_back(r.out.substr(pos, nl - pos));
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_NE(lines[0].find("0-老兵-新手村.txt:6:5: write MOV in [@main]: MOV P10 1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("0-老兵-新手村.txt:18:8: read EQUAL in [@task]: EQUAL P10 1"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("攻城.txt:8:7: read EQUAL in [@main]: EQUAL P10 2"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("0-老兵-新手村.txt:8:9: readwrite CALCVAR in [@main]: CALCVAR HUMAN 积分 + 10"),
              std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("攻城.txt:6:18: read MOV in [@main]: MOV G200 <$HUMAN(积分)>"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[5], "P998: not used");
    // The path is one the user's system can open.
    const std::string path = lines[0].substr(0, lines[0].find(".txt:") + 4);
    EXPECT_TRUE(fs::exists(fs::u8path(path))) << path;

    const CliRun bad = Cli("where xyz " + kSample);
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("'xyz' is not a variable or label name"), std::string::npos) << bad.err;
    const CliRun noEngine = Cli("where X12 " + kSample);
    EXPECT_EQ(noEngine.code, 2);
    EXPECT_NE(noEngine.err.find("'X12' is not a variable of any engine: none has X variables"), std::string::npos)
        << noEngine.err;
    const CliRun notThisEngine = Cli("where U5 --engine classic " + kSample);
    EXPECT_EQ(notThisEngine.code, 0) << notThisEngine.err;
    EXPECT_EQ(notThisEngine.out, "U5: not used (the classic engine has no U variables)\n");
}

// Labels: where asks for one as for a variable, labels lists them all.
TEST(CliIndex, WhereAndLabelsAnswerForLabels) {
    TempDir tmp;
    const auto server = tmp / "Mirserver";
    WriteBytes(server / "Mir200/Envir/QuestDiary/npc.txt",
               "[@main]\r\n<go/@Prize> <out/@exit>\r\n#ACT\r\nGOTO @prize\r\n#CALL [..\\Data\\lib.txt] @lib\r\n[@prize]\r\n");
    // Outside the script folders: found through the #CALL alone, so after npc.txt.
    WriteBytes(server / "Mir200/Envir/Data/lib.txt", "[@lib]\r\n<back/@main>\r\n");
    const std::string dir = Quoted(server.string());
    const CliRun r = Cli("where @prize " + Quoted("[@main]") + " @nothing xyz P1 " + dir);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("'xyz' is not a variable or label name"), std::string::npos) << r.err;
    std::vector<std::string> lines;
    for (std::size_t pos = 0, nl; (nl = r.out.find('\n', pos)) != std::string::npos; pos = nl + 1)
        lines.push_back(r.out.substr(pos, nl - pos));
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_NE(lines[0].find("npc.txt:6: label [@prize]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("npc.txt:2:5: link in [@main]: <go/@Prize> <out/@exit>"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("npc.txt:4:6: jump GOTO in [@main]: GOTO @prize"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("npc.txt:1: label [@main]"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("lib.txt:2:7: link in [@lib]: <back/@main>"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[5], "@nothing: not defined");
    EXPECT_EQ(lines[6], "P1: not used");

    const CliRun json = Cli("labels --json " + dir);
    EXPECT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.out,
              "{\"labels\":[{\"name\":\"[@main]\",\"file\":\"Mir200/Envir/QuestDiary/npc.txt\",\"line\":1,\"marks\":\"@\","
              "\"block\":0,\"refs\":[{\"file\":\"Mir200/Envir/Data/lib.txt\",\"line\":2,\"column\":7,"
              "\"command\":\"text\",\"form\":\"link\",\"target\":\"@main\",\"resolved\":\"caller\"}]},"
              "{\"name\":\"[@prize]\",\"file\":\"Mir200/Envir/QuestDiary/npc.txt\",\"line\":6,\"marks\":\"@\",\"block\":0,"
              "\"refs\":[{\"file\":\"Mir200/Envir/QuestDiary/npc.txt\",\"line\":2,\"column\":5,\"command\":\"text\","
              "\"form\":\"link\",\"target\":\"@Prize\",\"resolved\":\"block\"},{\"file\":\"Mir200/Envir/QuestDiary/npc.txt\","
              "\"line\":4,\"column\":6,\"command\":\"GOTO\",\"form\":\"jump\",\"target\":\"@prize\",\"resolved\":\"block\"}]},"
              "{\"name\":\"[@lib]\",\"file\":\"Mir200/Envir/Data/lib.txt\",\"line\":1,\"marks\":\"@\",\"block\":0,"
              "\"refs\":[{\"file\":\"Mir200/Envir/QuestDiary/npc.txt\",\"line\":5,\"column\":25,\"command\":\"#CALL\","
              "\"form\":\"call\",\"target\":\"@lib\",\"resolved\":\"call\"}]}],"
              "\"unresolved\":[{\"file\":\"Mir200/Envir/QuestDiary/npc.txt\",\"line\":2,\"column\":18,\"command\":\"text\","
              "\"form\":\"link\",\"target\":\"@exit\",\"resolved\":\"none\"}]}\n");
}

TEST(CliIndex, FreeNumbersAndItsUsageErrors) {
    struct Row {
        std::string args;
        int code;
        std::string out;
    } rows[] = {
        {"free P --engine classic", 0, "0-9\n"},
        {"free g --count 3", 0, "0, 2-3\n"},
        {"free StdModeFunc --count 4 --engine gom", 0, "3-6\n"},
        {"free P --engine classic --json", 0,
         "{\"family\":\"P\",\"engine\":\"classic\",\"detected\":false,\"low\":0,\"high\":9,\"source\":\"documented\","
         "\"sureHigh\":null,\"free\":[[0,9]],\"uncertain\":false,\"reserved\":[]}\n"},
        {"free HUMAN", 2, ""},
        {"free U --engine classic", 2, ""},
        {"free P --engine nosuch", 2, ""},
        {"free P --count 0", 2, ""},
        {"free P --count +5", 2, ""},
        {"free P --count " + Quoted(" 5"), 2, ""},
        {"free P --count 5x", 2, ""},
        {"free P --count 99999999999999999999", 2, ""},
    };
    for (const Row& row : rows) {
        const CliRun r = Cli(row.args + " " + kSample);
        EXPECT_EQ(r.code, row.code) << row.args << "\n" << r.err;
        EXPECT_EQ(r.out, row.out) << row.args;
    }
}

TEST(CliIndex, CheckExitsWithThreeWhenItPrintsFindings) {
    REQUIRE_GBK();
    const CliRun r = Cli("check --only never-read,duplicate-label " + kSample);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.out.find("0-老兵-新手村.txt:20: never-read: A1 is written but never read\n"), std::string::npos)
        << r.out;
    const CliRun labels = Cli("check --only missing-label,unreached-label " + kSample);
    EXPECT_EQ(labels.code, 3) << labels.err;
    EXPECT_NE(labels.out.find("0-老兵-新手村.txt:10: missing-label: GOTO @next in [@main]: no [@next] in this file\n"),
              std::string::npos)
        << labels.out;
    EXPECT_NE(labels.out.find("AutoRunRobot.txt:1: unreached-label: [@Run] is not reached: no jump, link or #CALL leads to it\n"),
              std::string::npos)
        << labels.out;
    const CliRun none = Cli("check --skip never-read,missing-label,unreached-label " + kSample);
    EXPECT_EQ(none.code, 0) << none.out;
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(Cli("check --only bogus " + kSample).code, 2);
}

// Notes: a noted number is taken; reserve hands out the lowest free one, and refuses when no
// number is free or the free ones are uncertain.
TEST(CliNotes, NoteReserveAndFreeNumbers) {
    TempDir tmp;
    const auto server = tmp / "Mirserver";
    WriteBytes(server / "Mir200/Envir/QuestDiary/a.txt", "[@a]\r\n#ACT\r\nMOV P1 1\r\nMOV P3 2\r\n");
    const std::string dir = Quoted(server.string());
    EXPECT_EQ(Cli("free P --count 3 " + dir).out, "0, 2, 4\n");
    const CliRun first = Cli("reserve P first " + dir);
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, "P0\n");
    EXPECT_EQ(Cli("reserve P second " + dir).out, "P2\n");
    EXPECT_EQ(Cli("free P --count 3 " + dir).out, "4-6\n");
    EXPECT_EQ(Cli("free P --count 1 --json " + dir).out,
              "{\"family\":\"P\",\"engine\":\"unknown\",\"detected\":false,\"low\":0,\"high\":999,\"source\":\"unconfirmed\","
              "\"sureHigh\":9,\"free\":[[4,4]],\"uncertain\":false,\"reserved\":[0,2]}\n");
    EXPECT_EQ(Cli("where p02 P1 " + dir).out.substr(0, 29), "p02: not used; reserved: seco");
    EXPECT_EQ(Cli("note P1 used " + dir).code, 0);
    EXPECT_EQ(Cli("note p01 " + dir).out, "used\n");
    EXPECT_EQ(Cli("note P1 --clear " + dir).code, 0);
    EXPECT_EQ(Cli("note P1 " + dir).code, 1);
    EXPECT_EQ(ReadBytes(server / "tolvane-notes.txt"), "P0 = first\r\nP2 = second\r\n");
    EXPECT_NE(Cli("index --json " + dir).out.find("{\"name\":\"P2\",\"family\":\"P\",\"reads\":0,\"writes\":0,"
                                                  "\"note\":\"second\",\"refs\":[]}"),
              std::string::npos);

    // For spreadsheets: a row a variable, noted ones included; findings with their fields.
    const std::string csv = Cli("index --csv " + dir).out;
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    // (Lines end in CR LF; the Windows runner's output loses the CR.)
    EXPECT_NE(csv.find("name,family,reads,writes,refs,file,line,note"), std::string::npos) << csv;
    EXPECT_NE(csv.find("P1,P,0,1,1,Mir200/Envir/QuestDiary/a.txt,3,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("P2,P,0,0,0,,,second"), std::string::npos) << csv;
    EXPECT_NE(Cli("check --csv " + dir).out.find("kind,file,path,line,text,count"), std::string::npos);

    // Refused: a family whose numbers a script computes; a family with none free.
    WriteBytes(server / "Mir200/Envir/QuestDiary/b.txt", "[@b]\r\n#ACT\r\nMOV A<$STR(S$x)> 1\r\n");
    const CliRun computed = Cli("reserve A third " + dir);
    EXPECT_EQ(computed.code, 1);
    EXPECT_NE(computed.err.find("not reserved"), std::string::npos) << computed.err;
    WriteBytes(server / "Mir200/Envir/QuestDiary/c.txt", "[@c]\r\n#ACT\r\nMOV P4 1\r\nMOV P5 1\r\nMOV P6 1\r\n"
                                                       "MOV P7 1\r\nMOV P8 1\r\nMOV P9 1\r\n");
    const CliRun full = Cli("reserve P more --engine classic " + dir);
    EXPECT_EQ(full.code, 1);
    EXPECT_NE(full.err.find("no P number is free in P0\xE2\x80\x93P9"), std::string::npos) << full.err;
    // The engine not known: P10 and above are free in the widest range but not on every engine
    // the server may run, so they are said to be uncertain and never handed out.
    EXPECT_EQ(Cli("free P --count 1 " + dir).out,
              "10\nuncertain: the engine is not known (it may be classic, blue, hero, gom, 996, lf); numbers above P9 "
              "may not exist on it: choose the engine with --engine\n");
    const CliRun unknown = Cli("reserve P more " + dir);
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.err.find("choose the server's engine to reserve beyond it"), std::string::npos) << unknown.err;
    EXPECT_EQ(Cli("reserve P more --engine 996 " + dir).out, "P10\n");
    // Item triggers too, noted by their label.
    EXPECT_EQ(Cli("reserve StdModeFunc " + Quoted("a ring") + " " + dir).out, "[@StdModeFunc1]\n");
    EXPECT_EQ(Cli("free StdModeFunc --count 1 " + dir).out, "2\n");
    EXPECT_EQ(Cli("note xyz text " + dir).code, 2);
}

// The personal flags, a family of their own on 996: SET and CHECK take them; free, where,
// reserve and note know them as FLAG, [n] typed as the scripts write it.
TEST(CliNotes, PersonalFlags) {
    TempDir tmp;
    const auto server = tmp / "Mirserver";
    WriteBytes(server / "Mir200/Envir/QuestDiary/a.txt", "[@a]\r\n#IF\r\nCHECK [1] 1\r\n#ACT\r\nSET [2] 1\r\nSET [801] 1\r\n");
    const std::string dir = Quoted(server.string());
    EXPECT_EQ(Cli("free FLAG --count 2 --engine 996 " + dir).out, "3-4\n");
    EXPECT_EQ(Cli("reserve flag " + Quoted("a quest") + " --engine 996 " + dir).out, "FLAG3\n");
    EXPECT_EQ(Cli("free FLAG --count 1 --engine 996 " + dir).out, "4\n");
    EXPECT_EQ(Cli("where [3] " + dir).out.substr(0, 35), "[3]: not used; reserved: a quest\n");
    EXPECT_NE(Cli("where FLAG2 " + dir).out.find("a.txt:5:5: write SET in [@a]: SET [2] 1\n"), std::string::npos);
    const CliRun check = Cli("check --engine 996 " + dir);
    EXPECT_NE(check.out.find("FLAG801 is outside FLAG1\xE2\x80\x93" "FLAG800 of the 996 engine (1 reference)"), std::string::npos)
        << check.out;
    EXPECT_EQ(ReadBytes(server / "tolvane-notes.txt"), "FLAG3 = a quest\r\n");
}

// What the note and reserve verbs refuse before they touch the file, and what they tell.
TEST(CliNotes, RefusalsAndTheFilesProblems) {
    TempDir tmp;
    const auto server = tmp / "Mirserver";
    WriteBytes(server / "Mir200/Envir/QuestDiary/a.txt", "[@a]\r\n#ACT\r\nMOV P1 1\r\n");
    WriteBytes(server / "tolvane-notes.txt", "P5 = a\r\nnonsense\r\np005 = b\r\n");
    const std::string dir = Quoted(server.string());
    const std::string before = ReadBytes(server / "tolvane-notes.txt");
    struct Case {
        std::string args;
        const char* says;
    } usage[] = {
        {"note P7 " + Quoted("  "), "a note needs its text"},
        {"note " + Quoted("HUMAN a=b") + " x", "is not a variable name"},
        {"index --csv --json", "--csv and --json exclude each other"},
#ifndef _WIN32
        {"note 'HUMAN a\nP99 = fake' x", "is not a variable name"},
        // GBK bytes under a UTF-8 locale.
        {"note P7 \"$(printf '\\273\\375')\"", "is not valid text in the system's encoding"},
        {"reserve P \"$(printf '\\273\\375')\"", "is not valid text in the system's encoding"},
        // A control character, which the file does not keep.
        {"note P7 \"$(printf 'a\\tb')\"", "the note holds a control character (U+0009)"},
        {"note \"$(printf 'HUMAN a\\033')\" x", "the name holds a control character (U+001B)"},
        {"reserve P \"$(printf 'x\\177')\"", "the note holds a control character (U+007F)"},
#endif
    };
    for (const Case& c : usage) {
        const CliRun r = Cli(c.args + " " + dir);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_EQ(ReadBytes(server / "tolvane-notes.txt"), before);

    // Setting a note tells the file's problems as reading does; --clear takes every line of it.
    const CliRun set = Cli("note P6 x " + dir);
    EXPECT_EQ(set.code, 0) << set.err;
    EXPECT_NE(set.err.find("tolvane-notes.txt:2: expected NAME = text"), std::string::npos) << set.err;
    EXPECT_NE(set.err.find("tolvane-notes.txt:3: P5 is noted again"), std::string::npos) << set.err;
    EXPECT_EQ(Cli("note P5 --clear " + dir).code, 0);
    EXPECT_EQ(ReadBytes(server / "tolvane-notes.txt"), "nonsense\r\nP6 = x\r\n");

#ifndef _WIN32
    // A number whose name cannot be printed was handed to no one: it is taken back.
    const std::string cmd = "LC_ALL=C.UTF-8 '" + std::string(TOLVANE_CLI) + "' reserve P lost " + dir +
                            " >/dev/full 2>'" + (tmp / "err").string() + "'";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_NE(ReadBytes(tmp / "err").find("P0 was not reserved"), std::string::npos) << ReadBytes(tmp / "err");
    EXPECT_EQ(ReadBytes(server / "tolvane-notes.txt"), "nonsense\r\nP6 = x\r\n");
#endif
}

// A notes file that holds a control character (a NUL an earlier language server wrote) is
// read with that line told: every verb works on the rest, and the line stays as it was.
TEST(CliNotes, ALineWithANulIsToldNotFatal) {
    TempDir tmp;
    const auto server = tmp / "Mirserver";
    WriteBytes(server / "Mir200/Envir/QuestDiary/a.txt", "[@a]\r\n#ACT\r\nMOV P1 1\r\n");
    const std::string held("P0 = \0nul\r\nP2 = two\r\n", 21);
    WriteBytes(server / "tolvane-notes.txt", held);
    const std::string dir = Quoted(server.string());
    const std::string told = "tolvane-notes.txt:1: the line holds a control character (U+0000)";
    const CliRun free = Cli("free P --count 3 " + dir);
    EXPECT_EQ(free.code, 0) << free.err;
    EXPECT_EQ(free.out, "3-5\n");
    EXPECT_NE(free.err.find(told), std::string::npos) << free.err;
    const CliRun note = Cli("note P5 five " + dir);
    EXPECT_EQ(note.code, 0) << note.err;
    EXPECT_NE(note.err.find(told), std::string::npos) << note.err;
    // The line told still reserves its number: P0 is not handed out again.
    const CliRun reserve = Cli("reserve P next " + dir);
    EXPECT_EQ(reserve.code, 0) << reserve.err;
    EXPECT_EQ(reserve.out, "P3\n");
    EXPECT_EQ(ReadBytes(server / "tolvane-notes.txt"), held + "P5 = five\r\nP3 = next\r\n");
}

#ifndef _WIN32
// Two programs reserving at once, made to overlap while they hold the notes: each gets its
// own number, and both notes are kept.
TEST(CliNotes, TwoReservationsAtOnceGetTwoNumbers) {
    TempDir tmp;
    const auto server = tmp / "Mirserver";
    WriteBytes(server / "Mir200/Envir/QuestDiary/a.txt", "[@a]\r\n#ACT\r\nMOV P0 1\r\n");
    const std::string cli = "'" + std::string(TOLVANE_CLI) + "'", dir = Quoted(server.string());
    const std::string cmd = "cd '" + tmp.path().string() + "' && export TOLVANE_TEST_NOTES_PAUSE_MS=300 LC_ALL=C.UTF-8; " +
                            cli + " reserve P one " + dir + " >one & " + cli + " reserve P two " + dir + " >two; wait";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string one = ReadBytes(tmp / "one"), two = ReadBytes(tmp / "two");
    EXPECT_NE(one, two);
    EXPECT_TRUE((one == "P1\n" && two == "P2\n") || (one == "P2\n" && two == "P1\n")) << one << two;
    const std::string notes = ReadBytes(server / "tolvane-notes.txt");
    EXPECT_NE(notes.find(" = one\r\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find(" = two\r\n"), std::string::npos) << notes;
}
#endif

TEST(CliIndex, NotAServerFolderNamesTheOneToChoose) {
    const CliRun r = Cli("index " + Quoted(std::string(TOLVANE_SAMPLE_DIR) + "/Mir200"));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("is not a server folder"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("choose the folder that holds Mir200"), std::string::npos) << r.err;
}

}  // namespace
