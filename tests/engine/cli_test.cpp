// tolvane-cli as a user runs it: exit codes, JSON, errors on stderr, the dump option.
#include <gtest/gtest.h>

#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "core/messages.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using namespace tolvane::testing;
namespace system_text = tolvane::testing::system_text;

struct CliRun {
    int code = -1;
    std::string out, err;
};

#ifdef _WIN32
// cmd.exe quotes with double quotes; it drops the outermost pair of a command line that
// starts with one, hence the extra pair around the whole.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The C runtime writes "\n" to a text-mode stream as CR LF.
std::string WithoutCr(std::string s) {
    std::erase(s, '\r');
    return s;
}

CliRun Cli(const std::string& args) {
    TempDir tmp;
    const auto out = tmp / "out", err = tmp / "err";
    const std::string cmd = "\"" + Quoted(TOLVANE_CLI) + " " + args + " >" + Quoted(out.string()) +
                            " 2>" + Quoted(err.string()) + "\"";
    const int status = std::system(cmd.c_str());
    return {status, WithoutCr(ReadBytes(out)), WithoutCr(ReadBytes(err))};
}
#else
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

CliRun Cli(const std::string& args) {
    TempDir tmp;
    const auto out = tmp / "out", err = tmp / "err";
    const std::string cmd = "LC_ALL=C.UTF-8 '" + std::string(TOLVANE_CLI) + "' " + args + " >'" +
                            out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), ReadBytes(err)};
}
#endif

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

}  // namespace
