// The engine a server runs, found from its files: which signals name one, which only rule
// engines out, what disagrees, and the version resource read from an executable's bytes.
#include "detect/engine_detect.h"

#include <gtest/gtest.h>

#include "detect/pe_version.h"
#include "index/profiles/engine_choice.h"
#include "index/var_index.h"
#include "pe_maker.h"
#include "test_support.h"

namespace tolvane {
namespace {

using namespace testing;

std::string Full499(const std::string& prefix) {
    std::string s;
    for (int i = 0; i <= 499; ++i) s += prefix + std::to_string(i) + "=0\r\n";
    return s;
}

TEST(VersionResource, StringsAreReadAndMalformedFilesEndQuietly) {
    const std::string exe = Executable({{"CompanyName", "http://www.haom2.com"}, {"FileDescription", "翎风引擎数据库服务器"}});
    const detect::VersionStrings v = detect::ReadVersionStrings(exe);
    ASSERT_TRUE(v.found);
    ASSERT_EQ(v.strings.size(), 2u);
    EXPECT_EQ(v.strings[1], (std::pair<std::string, std::string>{"FileDescription", "翎风引擎数据库服务器"}));
    EXPECT_FALSE(detect::ReadVersionStrings(Executable({})).found);
    EXPECT_FALSE(detect::ReadVersionStrings("").found);
    EXPECT_FALSE(detect::ReadVersionStrings("MZ").found);
    // Every cut of the file, and every byte of its headers set to 0xFF, ends the parse
    // without reading past what is there (the sanitizers run this too).
    for (std::size_t n = 0; n < exe.size(); ++n) (void)detect::ReadVersionStrings(std::string_view(exe).substr(0, n));
    for (std::size_t at = 0; at < exe.size(); ++at) {
        std::string bad = exe;
        bad[at] = '\xFF';
        (void)detect::ReadVersionStrings(bad);
    }
}

struct Tree {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // path below the server folder, bytes
    std::string engine;                                      // "" : not known
    std::vector<std::string> candidates;                     // when not known
};

TEST(EngineDetection, EachTreeGivesItsEngineOrNone) {
    const std::string all = "classic blue hero gom 996 lf";
    std::vector<std::pair<std::string, std::string>> cfg;
    for (int i = 0; i < 12; ++i) cfg.emplace_back("Mir200/Envir/Data/cfg_" + std::to_string(i) + ".xls", "");
    auto with = [&](std::vector<std::pair<std::string, std::string>> a, const std::vector<std::pair<std::string, std::string>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::string gomExe = Executable({{"CompanyName", "http://www.GameOfMir.com"}, {"FileDescription", "GameOfMir数据库服务器"}});
    // A version resource naming one engine; the other engine's name only among the bytes.
    const std::string legendWithGomBytes =
        Executable({{"CompanyName", "LEGEND网络"}, {"FileDescription", "游戏数据库服务器"}}) + "GameOfMir GameOfMir 翎风";
    const std::vector<Tree> trees = {
        {"nothing but scripts", {}, "", {}},
        {"996's tables", cfg, "996", {}},
        {"a few tables are not enough", {{"Mir200/Envir/Data/cfg_item.xls", ""}, {"Mir200/Envir/Data/cfg_map.xls", ""}}, "", {}},
        {"996's settings", {{"Mir200/Setup.json", "{}"}}, "996", {}},
        {"GOM's database server", {{"DBServer/DBServer.exe", gomExe}}, "gom", {}},
        {"LF's login server", {{"LoginSrv/LoginSrv.exe", Executable({{"FileDescription", "翎风登录服务器"}})}}, "lf", {}},
        {"a version resource, not bytes", {{"DBServer/DBServer.exe", legendWithGomBytes}}, "hero", {}},
        {"a renamed controller at the root", {{"Controller.exe", gomExe}}, "gom", {}},
        {"GOM's key", {{"Mir200/!Setup.txt", "[Setup]\r\nColorSayCost=1\r\n"}}, "gom", {}},
        {"keys that only look like an engine's",
         {{"Mir200/!Setup.txt", "[Setup]\r\nGOMDropItemHint=1\r\nBlueMsgFColor=5\r\nLevel996=1\r\nboUseNoGomIDX=0\r\n"}}, "", {}},
        {"signals that disagree", with(cfg, {{"DBServer/DBServer.exe", gomExe}}), "", {"gom", "996"}},
        {"where globals are kept rules out", {{"Mir200/GlobalVal.ini", "[Setup]\r\n" + Full499("GlobalVal")}}, "",
         {"gom", "996", "lf"}},
        {"a strong signal the store contradicts",
         {{"DBServer/DBServer.exe", legendWithGomBytes}, {"Mir200/GlobalVal.ini", "[Setup]\r\nGlobalVal0=1\r\n"}}, "",
         {"hero", "gom", "996", "lf"}},
        {"an empty executable, a 996 tree", {{"Mir200/M2Server.exe", ""}, {"Mir200/Setup.json", "{}"}}, "996", {}},
        {"not an M2 server", {{"Mir200/WolServer.exe", ""}}, "", {}},
    };
    for (const Tree& t : trees) {
        TempDir tmp;
        WriteBytes(tmp / "Mir200/Envir/QuestDiary/a.txt", "[@a]\r\n");
        for (const auto& [path, bytes] : t.files) WriteBytes(tmp / path, bytes);
        const detect::EngineAnswer a = detect::DetectEngine(tmp.path().string() + "/");
        EXPECT_EQ(a.engine, t.engine) << t.what;
        std::string candidates;
        for (const std::string& c : a.candidates) candidates += (candidates.empty() ? "" : " ") + c;
        std::string want;
        for (const std::string& c : t.candidates) want += (want.empty() ? "" : " ") + c;
        EXPECT_EQ(candidates, !t.engine.empty() ? t.engine : want.empty() ? all : want) << t.what;
        if (!t.engine.empty()) EXPECT_FALSE(a.evidence.empty()) << t.what;
    }
}

// What counts for the server: the engine found with the ranges its store sets, or the widest
// ranges with only the numbers every engine it may run has taken as sure.
TEST(EngineDetection, ProfilesOfTheAnswer) {
    const index::Profiles profiles;
    TempDir tmp;
    WriteBytes(tmp / "Mir200/Envir/QuestDiary/a.txt", "[@a]\r\n");
    WriteBytes(tmp / "Mir200/Setup.json", "{}");
    WriteBytes(tmp / "Mir200/GlobalVal.ini", "[Setup]\r\n" + Full499("GlobalVal") + Full499("GlobalStrVal"));
    const auto found = index::ProfileForServer(profiles, "auto", tmp.path().string() + "/");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->origin, index::Profile::Origin::Detected);
    EXPECT_EQ(found->RangeText('P'), "P0–P99");
    EXPECT_EQ(found->RangeOf('P')->source, index::RangeSource::Documented);
    EXPECT_EQ(found->RangeOf('G')->source, index::RangeSource::ServerConfiguration);
    EXPECT_EQ(found->RangeOf('A')->high, 499u);
    EXPECT_EQ(found->evidence, (std::vector<std::string>{"Mir200/Setup.json"}));

    const auto chosen = index::ProfileForServer(profiles, "gom", tmp.path().string() + "/");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->origin, index::Profile::Origin::Chosen);
    EXPECT_EQ(chosen->RangeOf('G')->high, 999u);
    EXPECT_FALSE(index::ProfileForServer(profiles, "nosuch", tmp.path().string()));

    detect::EngineAnswer none;
    none.candidates = {"classic", "gom", "996"};
    const index::Profile unknown = index::ProfileFromAnswer(profiles, none);
    EXPECT_EQ(unknown.EngineShown(), "unknown");
    EXPECT_EQ(unknown.RangeOf('P')->high, 999u);
    EXPECT_EQ(unknown.RangeOf('P')->sureHigh, 9u);
    EXPECT_TRUE(unknown.RangeOf('U')->noneSure);  // classic has no U
    EXPECT_EQ(unknown.RangeOf('P')->source, index::RangeSource::Unconfirmed);
}

// Item triggers above the engine's range widen it to the highest the server uses, with a
// finding at the first of them.
TEST(EngineDetection, TriggersAboveTheRangeWidenIt) {
    TempDir tmp;
    WriteBytes(tmp / "Mir200/Envir/Market_def/QFunction-0.txt",
               "[@StdModeFunc5]\r\n#ACT\r\nMOV P1 1\r\n[@StdModeFunc1000]\r\n[@StdModeFunc1044]\r\n[@StdModeFunc1044]\r\n");
    const index::Profiles profiles;
    index::IndexOptions options;
    options.profile = profiles.Find("996");
    const index::VarIndex ix = index::BuildIndex(tmp.path().string(), options);
    const index::FamilyRange r = index::TriggerRangeOf(ix, *options.profile);
    EXPECT_EQ(r.high, 1044u);
    const auto free = index::FreeTriggerNumbers(ix, r);
    EXPECT_EQ(index::FormatRanges(free), "1-4, 6-999, 1001-1043");
    const index::Finding* f = nullptr;
    for (const index::Finding& x : ix.findings)
        if (x.trigger) f = &x;
    ASSERT_TRUE(f);
    EXPECT_EQ(index::FindingSentence(*f, ix.engine),
              "[@StdModeFunc1000] is outside item triggers 1–999 of the 996 engine (2 numbers above it); free trigger "
              "numbers are counted up to 1044");
}

}  // namespace
}  // namespace tolvane
