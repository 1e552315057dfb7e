// The classic commands as both windows run them: what each returns to clear, fill and report.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/messages.h"
#include "present/classic_commands.h"
#include "test_support.h"

namespace {

using namespace tolvane::testing;
using tolvane::present::ApplicationTitle;
using tolvane::present::ClassicSession;
using tolvane::present::GridFill;
using tolvane::present::PickedFolder;
namespace platform = tolvane::platform;

const std::string kJiFen = "\xBB\xFD\xB7\xD6";  // 积分 in GBK

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A session on servers in a temporary folder, chosen through the picker as a user would.
class Session : public ::testing::Test {
protected:
    Session() : session_("Tolvane", platform::CollationFor(""), (dir_ / "Varr.txt").string()) {}

    // Writes a script below <server>/Mir200/Envir.
    void Script(const std::string& server, const std::string& rel, const std::string& text) {
        WriteBytes(dir_ / server / "Mir200" / "Envir" / rel, text);
    }
    std::string ServerPath(const std::string& server) const { return (dir_ / server).string(); }
    ClassicSession::FolderOutcome Pick(const std::string& server) {
        PickedFolder picked;
        picked.answer = PickedFolder::Answer::Ok;
        picked.folder = picked.fileSystemPath = ServerPath(server);
        return session_.FolderPicked(picked);
    }

    TempDir dir_;
    ClassicSession session_;
};

TEST_F(Session, VariableScanFillsTheTableAndWritesTheDump) {
    Script("s", "Market_def/npc.txt", "MOV P10 1\r\nMOV P2 1\r\ncalcvar human " + kJiFen + " + 1\r\n");
    Script("s", "QuestDiary/q.txt", "INC N7 1\r\n");
    Script("s", "MapQuest_def/QManage.txt", "MOV P10 0\r\n");
    Pick("s");

    int entries = 0;
    ClassicSession::VarScanOutcome outcome = session_.RunVarScan([&] { ++entries; });
    EXPECT_GT(entries, 0);  // the walk let events through
    EXPECT_TRUE(outcome.errors.empty());
    ASSERT_TRUE(outcome.fill);
    const GridFill& fill = *outcome.fill;
    EXPECT_EQ(fill.rows, 3);  // two P names plus the header row
    ASSERT_EQ(fill.columns.size(), 12u);
    EXPECT_EQ(fill.columns[5], (std::vector<std::string>{"P10", "P2"}));
    EXPECT_EQ(fill.columns[1], std::vector<std::string>{"N7"});
    EXPECT_EQ(fill.columns[8], std::vector<std::string>{kJiFen});
    EXPECT_TRUE(fill.columns[11].empty());
    EXPECT_EQ(ReadBytes(dir_ / "Varr.txt"), "HUMAN " + kJiFen + "\r\nN7\r\nP10\r\nP2\r\n");

    // Scanning again with nothing changed gives the same table.
    ClassicSession::VarScanOutcome again = session_.RunVarScan({});
    ASSERT_TRUE(again.fill);
    EXPECT_EQ(again.fill->rows, fill.rows);
    EXPECT_EQ(again.fill->columns, fill.columns);
}

TEST_F(Session, ScanWithoutNamesLeavesTheHeaderRowAlone) {
    Script("s", "MapQuest_def/QManage.txt", "[@main]\r\n");
    Pick("s");
    ClassicSession::VarScanOutcome outcome = session_.RunVarScan({});
    ASSERT_TRUE(outcome.fill);
    EXPECT_EQ(outcome.fill->rows, 1);
}

TEST_F(Session, UnreadableScriptReportsWithTitleAndFullStopAndFillsNothing) {
    Script("s", "Market_def/npc.txt", "MOV P10 1\r\n");
    Script("s", "MapQuest_def/other.txt", "");  // but no QManage.txt
    Pick("s");
    ClassicSession::VarScanOutcome outcome = session_.RunVarScan({});
    EXPECT_FALSE(outcome.fill);
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_EQ(outcome.errors[0].title, "Tolvane");
    const std::string& text = outcome.errors[0].text;
    const std::string start = "Cannot open file \"";
    EXPECT_EQ(text.rfind(start, 0), 0u) << text;
#ifdef _WIN32
    const std::size_t at = text.find("MapQuest_def\\QManage.txt\". ");
#else
    const std::size_t at = text.find("MapQuest_def/QManage.txt\". ");  // the native path
#endif
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_GT(text.size(), at + 30) << "the system's text follows: " << text;
    EXPECT_EQ(text.back(), '.');
    EXPECT_NE(text.substr(text.size() - 2), "..");
}

TEST_F(Session, TriggerListingFillsOneColumnOrReportsAndKeepsTheTable) {
    Script("s", "Market_def/Qfunction-0.txt",
           "[@StdModeFunc35]\r\n#IF\r\n[@StdModeFunc2] ; x\r\n[@StdModeFunc35]\r\n");
    Pick("s");
    ClassicSession::TriggerOutcome listed = session_.RunTriggerListing();
    EXPECT_FALSE(listed.error);
    ASSERT_TRUE(listed.fill);
    EXPECT_EQ(listed.fill->rows, 3);
    EXPECT_EQ(listed.fill->columns,
              (std::vector<std::vector<std::string>>{{"[@StdModeFunc2] ; x", "[@StdModeFunc35]"}}));

    Script("s", "Market_def/Qfunction-0.txt", "[@main]\r\n");
    ClassicSession::TriggerOutcome none = session_.RunTriggerListing();
    ASSERT_TRUE(none.fill);
    EXPECT_EQ(none.fill->rows, 1);

    Pick("missing");
    ClassicSession::TriggerOutcome failed = session_.RunTriggerListing();
    EXPECT_FALSE(failed.fill);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->title, "Tolvane");
    EXPECT_NE(failed.error->text.find("Qfunction-0.txt\". "), std::string::npos) << failed.error->text;
    EXPECT_EQ(failed.error->text.back(), '.');
}

TEST_F(Session, FolderChoiceSetsTheServerAndRemembersTheFolder) {
    EXPECT_EQ(session_.State().ServerRoot, "D:\\Mirserver\\");
    EXPECT_EQ(tolvane::present::InitialRootText(), "D:\\Mirserver");
    ClassicSession::PickerRequest first = session_.FolderPickerRequest();
    EXPECT_EQ(first.title, "请选择传奇服务端目录");
    EXPECT_FALSE(first.startFolder);  // the picker's root until something was confirmed

    // Cancel changes nothing.
    ClassicSession::FolderOutcome cancelled = session_.FolderPicked({});
    EXPECT_FALSE(cancelled.rootText);
    EXPECT_FALSE(cancelled.error);
    EXPECT_EQ(session_.State().ServerRoot, "D:\\Mirserver\\");
    EXPECT_FALSE(session_.FolderPickerRequest().startFolder);

    ClassicSession::FolderOutcome ok = Pick("a");
    EXPECT_EQ(session_.State().ServerRoot, ServerPath("a") + "\\");
    EXPECT_EQ(ok.rootText, ServerPath("a") + "\\");
    EXPECT_FALSE(ok.error);
    EXPECT_EQ(session_.FolderPickerRequest().startFolder, ServerPath("a"));
    session_.FolderPicked({});
    EXPECT_EQ(session_.FolderPickerRequest().startFolder, ServerPath("a"));

    // A drive root keeps its own backslash; an entry without a path gives "\".
    PickedFolder root{PickedFolder::Answer::Ok, "C:\\", "C:\\", 0};
    EXPECT_EQ(session_.FolderPicked(root).rootText, "C:\\\\");
    PickedFolder computer{PickedFolder::Answer::Ok, "Computer", "", 0};
    EXPECT_EQ(session_.FolderPicked(computer).rootText, "\\");
    EXPECT_EQ(session_.State().ServerRoot, "\\");
    EXPECT_EQ(session_.FolderPickerRequest().startFolder, "Computer");
}

TEST_F(Session, FolderTheCodePageCannotHoldIsReportedAndChangesNoServer) {
    Pick("a");
    PickedFolder thai{PickedFolder::Answer::Unusable, "D:\\\xE0\xB8\x81", "", 936};  // D:\ก
    ClassicSession::FolderOutcome outcome = session_.FolderPicked(thai);
    EXPECT_FALSE(outcome.rootText);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->title, "Tolvane");
    EXPECT_EQ(outcome.error->text,
              "Cannot use folder \"D:\\\xE0\xB8\x81\". Its path has characters that code page 936 "
              "cannot hold.");
    EXPECT_EQ(session_.State().ServerRoot, ServerPath("a") + "\\");
    EXPECT_EQ(session_.FolderPickerRequest().startFolder, "D:\\\xE0\xB8\x81");
}

// Messages name paths as the file system spells them and are shown decoded.
TEST_F(Session, ErrorTextsAreDecodedFromTheFileSystemsSpelling) {
    REQUIRE_GBK();
#ifdef _WIN32
    const std::string folder = "\xB7\xFE\xCE\xF1\xB6\xCB";  // 服务端 in GBK
#else
    const std::string folder = "服务端";
#endif
    PickedFolder picked{PickedFolder::Answer::Ok, "", ServerPath("x") + "\\" + folder, 0};
    EXPECT_EQ(session_.FolderPicked(picked).rootText, ServerPath("x") + "\\服务端\\");
    ClassicSession::TriggerOutcome failed = session_.RunTriggerListing();
    ASSERT_TRUE(failed.error);
#ifdef _WIN32
    EXPECT_NE(failed.error->text.find("\\服务端\\Mir200"), std::string::npos) << failed.error->text;
#else
    EXPECT_NE(failed.error->text.find("/服务端/Mir200"), std::string::npos) << failed.error->text;
#endif
}

TEST(CommandLifetime, ClosingWaitsForTheOutermostCommand) {
    ClassicSession session("T", platform::CollationFor(""));
    int closes = 0;
    auto close = [&] { ++closes; };
    EXPECT_TRUE(session.MayClose());
    {
        ClassicSession::Command outer(session, close);
        {
            ClassicSession::Command nested(session, close);  // a click during the walk
            EXPECT_FALSE(session.MayClose());
        }
        EXPECT_EQ(closes, 0);
        EXPECT_FALSE(session.MayClose());
    }
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(session.MayClose());
    { ClassicSession::Command later(session, close); }
    EXPECT_EQ(closes, 1);  // the close happened once
}

struct TitleCase {
    const char* program;
    const char* title;
};

class ErrorBoxTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ErrorBoxTitle, FollowsTheProgramFileName) {
    EXPECT_EQ(ApplicationTitle(GetParam().program, AsciiLower), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ErrorBoxTitle,
    ::testing::Values(TitleCase{"/usr/bin/tolvane", "tolvane"},
                      TitleCase{"/opt/x/TOLVANE", "Tolvane"},
                      TitleCase{"/opt/My.Tool.exe", "My"},
                      TitleCase{"/opt/v1.2/Scan", "Scan"},
                      TitleCase{"/opt/.hidden", ""},
                      TitleCase{"/opt/", ""},
                      TitleCase{"tOOL", "tool"},
                      // The first character whole, however many bytes it takes.
                      TitleCase{"/opt/检测ABC.exe", "检测abc"}
#ifdef _WIN32
                      ,
                      TitleCase{"C:\\Program Files\\Tolvane\\TOLVANE.EXE", "Tolvane"}
#endif
                      ));

TEST(HelpText, TwentyTwoLinesJoinedByTheWindowsLineBreak) {
    const std::string text = tolvane::present::HelpText("\r\n");
    std::size_t breaks = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++breaks;
    EXPECT_EQ(breaks, 21u);
    EXPECT_EQ(text.rfind("物品触发是：", 0), 0u);
    EXPECT_NE(text.find("会触发    \r\n[@StdModeFunc35]   这个脚本段。\r\n\r\n使用帮助："),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");  // two empty lines at the end
}

}  // namespace
