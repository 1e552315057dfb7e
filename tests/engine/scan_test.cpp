// The variable scan and the item-trigger listing on small server trees.
#include <gtest/gtest.h>

#include "scan/variable_scan.h"
#include "test_support.h"
#include "triggers/item_triggers.h"

namespace {

using namespace tolvane::testing;
using tolvane::RunVariableScan;
using tolvane::ScanState;
namespace platform = tolvane::platform;
namespace system_text = tolvane::testing::system_text;

// A server tree at the default D:\Mirserver with the dump at C:\Varr.txt (on Windows, both in
// folders of the test; see ServerPlace).
class ServerTree : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = place_.Server();
        envir_ = server_ / "Mir200" / "Envir";
        state_.ServerRoot = place_.Root();
    }
    void Script(const std::string& rel, const std::string& text) { WriteBytes(envir_ / rel, text); }
    void QManage(const std::string& text = "MOV N1 0\r\n") { Script("MapQuest_Def/QManage.txt", text); }
    std::filesystem::path Dump() const { return place_.DumpFile(); }
    tolvane::VarScanResult Scan(const tolvane::EntryHook& hook = {}) {
        return RunVariableScan(state_, place_.DumpPath(), hook);
    }
    const std::vector<std::string>& Column(const tolvane::VarScanResult& r, int c) { return r.table.columns[c]; }

    ServerPlace place_;
    std::filesystem::path server_, envir_;
    ScanState state_{platform::CollationFor("")};
};

TEST_F(ServerTree, FindsNamesAcrossTheSourcesAndFillsColumns) {
    Script("Market_Def/npc.txt",
           "[@main]\r\n#ACT\r\nMOV P10 1\r\n\tinc g100 5\r\nCALCVAR HUMAN \xBB\xFD\xB7\xD6 + 10\r\n"
           "MAPMOVE 3 330 330\r\nMOV 5 1\r\nSENDMSG 6 MOV P99\r\n");
    Script("QuestDiary/a/b/quest.txt", "calcvar guild war + 1\r\nEQUAL p10 2\r\nDEC A1\r\nMOV D\xB0\x61 1");
    Script("Robot_def/robot.txt", "\xEF\xBB\xBFMOV S1 1\r\nCALCVAR GLOBAL open = 1\r\nCALCVAR P1 +\r\n");
    QManage();

    const auto r = Scan();
    ASSERT_TRUE(r.filled);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(state_.ScriptFiles.size(), 4u);
    EXPECT_EQ(state_.FoundNames.Entries(),
              (std::vector<std::string>{"A1", "D\xB0\x61", "G100", "GLOBAL OPEN", "GUILD WAR",
                                        "HUMAN \xBB\xFD\xB7\xD6", "N1", "P1 +", "P10"}));
    EXPECT_EQ(Column(r, 5), std::vector<std::string>{"P10"});
    EXPECT_EQ(Column(r, 3), std::vector<std::string>{"D\xB0\x61"});
    EXPECT_EQ(Column(r, 8), std::vector<std::string>{"\xBB\xFD\xB7\xD6"});
    EXPECT_EQ(Column(r, 9), std::vector<std::string>{"WAR"});
    EXPECT_EQ(Column(r, 10), std::vector<std::string>{"OPEN"});
    EXPECT_TRUE(Column(r, 0).empty());  // S1 stood behind a byte-order mark
    EXPECT_TRUE(Column(r, 11).empty());
    EXPECT_EQ(r.table.Rows(), 1u);
    EXPECT_EQ(ReadBytes(Dump()), state_.FoundNames.AsText());
}

TEST_F(ServerTree, EveryScanStartsFromAnEmptyNameList) {
    Script("Market_def/a.txt", "MOV P1 1\r\n");
    QManage();
    ASSERT_TRUE(Scan().filled);
    const auto first = ReadBytes(Dump());

    // The same server again gives the same table.
    auto again = Scan();
    EXPECT_EQ(ReadBytes(Dump()), first);

    // Another server: only its own names.
    TempDir other;
    WriteBytes(other / "Mir200/Envir/MapQuest_def/QManage.txt", "MOV G7 1\r\n");
    state_.ServerRoot = other.path().string() + "\\";
    const auto r = Scan();
    ASSERT_TRUE(r.filled);
    EXPECT_EQ(state_.FoundNames.Entries(), std::vector<std::string>{"G7"});
    EXPECT_TRUE(Column(r, 5).empty());
}

TEST_F(ServerTree, MissingQManageStopsTheScanWithoutATable) {
    Script("Market_def/a.txt", "MOV P1 1\r\n");
    const auto r = Scan();
    EXPECT_FALSE(r.filled);
    EXPECT_EQ(r.table.Rows(), 0u);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "Cannot open file \"" + place_.Shown("Mir200\\Envir\\MapQuest_def\\QManage.txt") +
                                 "\". " + system_text::NoFolder());
    // The names read before the failure are kept and dumped.
    EXPECT_EQ(state_.FoundNames.Entries(), std::vector<std::string>{"P1"});
    EXPECT_EQ(ReadBytes(Dump()), "P1\r\n");
}

TEST_F(ServerTree, AFolderNamedTxtStopsTheScan) {
    std::filesystem::create_directories(envir_ / "QuestDiary" / "old.txt");
    QManage();
    const auto r = Scan();
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "Cannot open file \"" + place_.Shown("Mir200/Envir/QuestDiary/old.txt") + "\". " +
                                 system_text::IsAFolder());
}

TEST_F(ServerTree, StopAtTheFirstFileLeavesTheDumpAsItWas) {
    WriteBytes(Dump(), "OLD\r\n");
    const auto r = Scan();  // nothing but the missing QManage.txt
    EXPECT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(ReadBytes(Dump()), "OLD\r\n");
}

TEST_F(ServerTree, DumpFailureIsReportedOnceAndTheTableStillFills) {
    Script("Market_def/a.txt", "MOV P1 1\r\n");
    Script("Market_def/b.txt", "MOV P2 1\r\n");
    QManage();
    std::filesystem::create_directories(Dump());  // C:\Varr.txt cannot be created
    const auto r = Scan();
    EXPECT_TRUE(r.filled);
    EXPECT_EQ(Column(r, 5), (std::vector<std::string>{"P1", "P2"}));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "Cannot create file \"" + place_.ShownDump() + "\". " + system_text::IsAFolder());
}

TEST_F(ServerTree, OpenFailureThenDumpFailureReportsBothInOrder) {
    Script("Market_def/a.txt", "MOV P1 1\r\n");
    std::filesystem::create_directories(Dump());
    const auto r = Scan();
    EXPECT_FALSE(r.filled);
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0].rfind("Cannot open file", 0), 0u);
    EXPECT_EQ(r.messages[1].rfind("Cannot create file", 0), 0u);
}

TEST_F(ServerTree, LockedScriptStopsTheScan) {
    Script("Market_def/a.txt", "MOV P1 1\r\n");
    QManage();
    tolvane::VarScanResult r;
    {
        HeldFile writer(envir_ / "Market_def/a.txt", HeldFile::Writing);
        ASSERT_TRUE(writer.held());
        r = Scan();
    }
    EXPECT_FALSE(r.filled);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "Cannot open file \"" + place_.Shown("Mir200/Envir/Market_def/a.txt") + "\". " +
                                 system_text::InUse());
}

TEST_F(ServerTree, NoQualifyingNameGivesNoRows) {
    QManage("MOV 1 1\r\nCALCVAR\r\nMOV HUMAN 1\r\n");  // " " and "HUMAN" fit no column
    const auto r = Scan();
    ASSERT_TRUE(r.filled);
    EXPECT_EQ(r.table.Rows(), 0u);
    EXPECT_EQ(state_.FoundNames.Entries(), (std::vector<std::string>{" ", "HUMAN"}));
}

TEST_F(ServerTree, ToleratesAScanStartedFromItsOwnWalk) {
    Script("Market_def/a.txt", "MOV P1 1\r\n");
    Script("QuestDiary/b.txt", "MOV P2 1\r\n");
    QManage();
    bool nested = false;
    tolvane::VarScanResult inner;
    const auto outer = Scan([&] {
        if (nested) return;
        nested = true;
        inner = Scan();  // a click on the scan button while the walk lets events through
    });
    EXPECT_TRUE(inner.filled);
    EXPECT_TRUE(outer.filled);
    EXPECT_EQ(Column(outer, 5), (std::vector<std::string>{"P1", "P2"}));
}

// Big scans read their files in several runs at once; the result must be what reading them
// one by one in list order gives: the same names, the first spelling of a name kept, and
// nothing from files after one that stops the scan.
TEST_F(ServerTree, ManyFilesGiveWhatReadingThemInOrderGives) {
    for (int i = 0; i < 1200; ++i) {
        // Aａ and AＡ (full-width) are one name in two spellings; which comes first depends on
        // the list order.
        Script("QuestDiary/q" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt",
               "MOV P" + std::to_string(i) + " 1\r\nMOV A" + (i % 2 ? "\xA3\xC1" : "\xA3\xE1") + " 1\r\n");
    }
    std::filesystem::create_directories(envir_ / "QuestDiary" / "q5" / "stop.txt");
    QManage();

    const auto r = Scan();
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_NE(r.messages[0].find("stop.txt"), std::string::npos);

    tolvane::FoundNames expected(platform::CollationFor(""));
    platform::FileSystem fs;
    std::string buffer;
    for (const std::string& path : state_.ScriptFiles) {
        if (path.find("stop.txt") != std::string::npos) break;
        tolvane::ScanScriptFile(fs, path, expected, buffer);
    }
    EXPECT_GT(expected.size(), 2u);
    EXPECT_EQ(state_.FoundNames.Entries(), expected.Entries());
}

TEST(ItemTriggers, ListsDistinctLabelLinesInAnyCase) {
    ServerPlace place;
    WriteBytes(place.Server() / "Mir200/Envir/Market_Def/QFunction-0.txt",
               "[@StdModeFunc35]\r\n#ACT\r\nMOV P1 1\r\n[@StdModeFunc2] ; \xB4\xAB\xCB\xCD\r\n"
               "[@STDMODEFUNC32]\r\n[@StdmodeFunc33]\r\n[@StdModeFunc35]\r\n[@stdmodefunc35]\r\n"
               "[@StdModeFunc10]\r\n\r\n");
    const auto listing = tolvane::ListItemTriggers(place.Root(), platform::CollationFor(""));
    ASSERT_TRUE(listing.ok);
    EXPECT_EQ(listing.lines, (std::vector<std::string>{
                                 "[@StdModeFunc10]", "[@StdModeFunc2] ; \xB4\xAB\xCB\xCD",
                                 "[@STDMODEFUNC32]", "[@StdmodeFunc33]", "[@StdModeFunc35]"}));
}

TEST(ItemTriggers, MissingFileAndNoMatch) {
    ServerPlace place;
    auto listing = tolvane::ListItemTriggers(place.Root(), platform::CollationFor(""));
    EXPECT_FALSE(listing.ok);
    EXPECT_EQ(listing.message.value_or(""),
              "Cannot open file \"" + place.Shown("Mir200\\Envir\\Market_def\\Qfunction-0.txt") + "\". " +
                  system_text::NoFolder());
    WriteBytes(place.Server() / "Mir200/Envir/Market_def/Qfunction-0.txt", "[@main]\r\nMOV P1 1\r\n");
    listing = tolvane::ListItemTriggers(place.Root(), platform::CollationFor(""));
    EXPECT_TRUE(listing.ok);
    EXPECT_TRUE(listing.lines.empty());
}

}  // namespace
