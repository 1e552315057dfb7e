#include "present/index_text.h"

#include <filesystem>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "index/profiles/engine_choice.h"
#include "present/said_text.h"
#include "present/team_notes.h"
#include "test_support.h"

namespace tolvane::present {
namespace {

using index::Role;
using index::VarIndex;
using tolvane::testing::TempDir;
using tolvane::testing::WriteBytes;

const std::string kJiFen = "\xBB\xFD\xB7\xD6";  // GBK 积分

std::string CrLf(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// A small server: P11 written once and read twice, names of every kind, a computed A name,
// a family the gom engine lacks, and two item triggers.
class IndexText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const auto envir = dir_->path() / "Mir200" / "Envir";
        WriteBytes(envir / "QuestDiary" / "a.txt",
                   CrLf({"[@main]", "#IF", "EQUAL P11 1", "#ACT", "MOV P011 5", "MOV D3 <$STR(P11)>",
                         "INC N7 1", "VAR Integer HUMAN " + kJiFen, "FOOBAR P40", "MOV A<$STR(S$x)> 1",
                         "MOV B15 2", "MOV P2 1", "MOV P0 1", "#IF", "EQUAL N9 1", "[@late]", "#ACT", "MOV N9 2"}));
        WriteBytes(envir / "Market_def" / "QFunction-0.txt",
                   CrLf({"[@StdModeFunc35]", "#ACT", "MOV G5 1", "#CALL [\\more.txt] @x", "[@StdModeFunc2]",
                         "#ACT", "MOV G5 2"}));
        WriteBytes(envir / "QuestDiary" / "more.txt", CrLf({"[@x]", "[@StdModeFunc35]"}));
        index::IndexOptions options;
        options.profile = profiles_.Find("gom");
        index_ = new VarIndex(index::BuildIndex(dir_->path().string(), options));
    }
    static void TearDownTestSuite() {
        delete index_;
        delete dir_;
    }
    static const index::Profile& Gom() { return *profiles_.Find("gom"); }

    static inline TempDir* dir_ = nullptr;
    static inline VarIndex* index_ = nullptr;
    // gom with its ranges taken as confirmed, so that the texts below show what they test;
    // texts of ranges not confirmed have their own test.
    static index::Profiles Confirmed() {
        index::Profiles p;
        std::vector<tolvane::Said> errors;
        p.Load("[gom]\nP=0-999\nD=0-999\nM=0-999\nN=0-999\nS=0-999\nI=0-99\nG=0-999\nA=0-999\nU=0-499\nT=0-499\n",
               "engines.ini", errors);
        return p;
    }
    static inline const index::Profiles profiles_ = Confirmed();
};

TEST_F(IndexText, SearchAnswers) {
    REQUIRE_GBK();
    using Kind = SearchAnswer::Kind;
    struct Case {
        const char* typed;
        const char* engine;
        Kind kind;
        std::string text;
        std::string family;
        bool certain = true;
        const char* chosen = "";  // the family chosen in the list
    };
    const Case cases[] = {
        {"P11", "gom", Kind::Used, "P11 已使用 · 3 处（写 1 · 读 2） · 首次写入：QuestDiary/a.txt [@main]", "P"},
        {"  p0011 ", "gom", Kind::Used, "P11 已使用 · 3 处（写 1 · 读 2） · 首次写入：QuestDiary/a.txt [@main]", "P"},
        {"n7", "gom", Kind::Used, "N7 已使用 · 1 处（写 1 · 读 1） · 首次写入：QuestDiary/a.txt [@main]", "N"},
        {"N9", "gom", Kind::Used, "N9 已使用 · 2 处（写 1 · 读 1） · 首次写入：QuestDiary/a.txt [@late]", "N"},
        {"P40", "gom", Kind::Used, "P40 已使用 · 1 处（写 0 · 读 0 · 未知 1） · 首次出现：QuestDiary/a.txt [@main]", "P"},
        {"human 积分", "gom", Kind::Used, "HUMAN 积分 已使用 · 1 处（写 0 · 读 0 · 声明 1） · 首次出现：QuestDiary/a.txt [@main]", "HUMAN"},
        {"s$X", "gom", Kind::Used, "S$x 已使用 · 1 处（写 0 · 读 1） · 首次出现：QuestDiary/a.txt [@main]", "S$"},
        {"P23", "gom", Kind::Unused, "P23 未使用", "P"},
        {"GUILD 帮会", "gom", Kind::Unused, "GUILD 帮会 未使用", "GUILD"},
        {"P1200", "gom", Kind::OutOfRange, "P1200 超出 gom 引擎的范围（P0–P999）", "P"},
        {"P11", "classic", Kind::Used, "P11 已使用 · 3 处（写 1 · 读 2） · 超出 classic 引擎的范围（P0–P9） · 首次写入：QuestDiary/a.txt [@main]", "P"},
        {"U5", "classic", Kind::NotInEngine, "U5 超出 classic 引擎的范围（没有 U 变量）", "U"},
        {"N$y", "classic", Kind::NotInEngine, "N$y 超出 classic 引擎的范围（没有 N$ 变量）", "N$"},
        {"B15", "gom", Kind::Used, "B15 已使用 · 1 处（写 1 · 读 0） · 超出 gom 引擎的范围（没有 B 变量） · 首次写入：QuestDiary/a.txt [@main]", "B"},
        {"[@stdmodefunc035]", "gom", Kind::Used, "[@StdModeFunc35] 已使用 · 2 处", std::string(kTriggerFamily)},
        {"StdModeFunc7", "gom", Kind::Unused, "[@StdModeFunc7] 未使用", std::string(kTriggerFamily)},
        {"StdModeFunc0", "gom", Kind::OutOfRange, "[@StdModeFunc0] 超出 gom 引擎的范围（1–999）",
         std::string(kTriggerFamily)},
        {"xyz", "gom", Kind::NotAName, "没有名字含有“xyz”的变量", ""},
        {"<$STR(p0011)>", "gom", Kind::Used, "P11 已使用 · 3 处（写 1 · 读 2） · 首次写入：QuestDiary/a.txt [@main]", "P", true, "P"},
        {"X5", "gom", Kind::NotAName, "“X5” 不是变量名", ""},  // no engine has X variables
        {"P", "gom", Kind::NotAName, "“P” 不是变量名", ""},
        {"   ", "gom", Kind::Empty, "", ""},
        // An unused number of a family with a computed name is no all-clear.
        {"A450", "gom", Kind::Unused, "A450 未使用（不确定：有脚本在运行时算出 A 变量的编号）", "A", false},
        // A bare number in the chosen family; part of a name lists the names holding it.
        {"23", "gom", Kind::Unused, "P23 未使用", "P", true, "P"},
        {"0011", "gom", Kind::Used, "P11 已使用 · 3 处（写 1 · 读 2） · 首次写入：QuestDiary/a.txt [@main]", "P", true, "P"},
        {"35", "gom", Kind::Used, "[@StdModeFunc35] 已使用 · 2 处", std::string(kTriggerFamily), true,
         kTriggerFamily.data()},
        {"积分", "gom", Kind::Matches, "名字含有“积分”的变量 1 个，请选择", ""},
        {"$x", "gom", Kind::Matches, "名字含有“$x”的变量 1 个，请选择", ""},
        {"23", "gom", Kind::NotAName, "“23” 不是变量名", ""},
    };
    for (const Case& c : cases) {
        const SearchAnswer a = Search(index_, profiles_, *profiles_.Find(c.engine), c.typed, c.chosen);
        EXPECT_EQ(a.kind, c.kind) << c.typed;
        EXPECT_EQ(a.text, c.text) << c.typed;
        EXPECT_EQ(a.family, c.family) << c.typed;
        EXPECT_EQ(a.name.empty(), c.kind != Kind::Used) << c.typed;
        EXPECT_EQ(a.certain, c.certain) << c.typed;
    }
    EXPECT_EQ(Search(index_, profiles_, Gom(), "积分").matches, std::vector<std::string>{"HUMAN 积分"});
    // Notes: a noted unused name is reserved (no all-clear), a used one shows its note, and a
    // noted number is not free.
    TeamNotes notes;
    notes.notes = index::Notes::Parse("P23 = 转生次数\nP11 = 任务\nA450 = x\n", notes.problems);
    const SearchAnswer reserved = Search(index_, profiles_, Gom(), "p23", "", &notes);
    EXPECT_TRUE(reserved.reserved);
    EXPECT_EQ(reserved.text, "P23 未使用 · 已预留：转生次数");
    EXPECT_EQ(Search(index_, profiles_, Gom(), "A450", "", &notes).text,
              "A450 未使用 · 已预留：x（不确定：有脚本在运行时算出 A 变量的编号）");
    EXPECT_EQ(Search(index_, profiles_, Gom(), "P11", "", &notes).text, "P11 已使用 · 3 处（写 1 · 读 2） · 备注：任务");
    EXPECT_EQ(FreeNumbersOf(*index_, Gom(), "P", &notes).ranges, "1, 3-10, 12-22, 24-39, 41-999");
    // Files that could not be read may use any name.
    index_->complete = false;
    const SearchAnswer incomplete = Search(index_, profiles_, Gom(), "P23");
    index_->complete = true;
    EXPECT_FALSE(incomplete.certain);
    EXPECT_EQ(incomplete.text, "P23 未使用（不确定：有文件未能读取）");
    const SearchAnswer before = Search(nullptr, profiles_, Gom(), "p01");
    EXPECT_EQ(before.kind, Kind::NoIndex);
    EXPECT_EQ(before.text, "P1：还没有索引，请点“刷新”");
}

// Notes that cannot be read reserve nothing the window knows of: no "unused" and no free
// number is the all-clear then, and the tab says why. Lines that do not count are named.
TEST_F(IndexText, NotesThatCannotBeRead) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        bool unread;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"no notes file", [](const auto&) {}, false, {}},
        {"UTF-16 without a byte order mark",
         [](const auto& file) { WriteBytes(file, std::string("P\0" "2\0" "3\0" "=\0" "x\0" "\r\0" "\n\0", 14)); }, true, {}},
        {"lines that do not count",
         [](const auto& file) { WriteBytes(file, "P23 = 转生次数\r\nno name here\r\nP23 = again\r\n"); }, false,
         {"tolvane-notes.txt:2: expected NAME = text", "tolvane-notes.txt:3: P23 is noted again; the note at line 1 counts"}},
    };
    for (const Case& c : cases) {
        TempDir server;
        c.make(server.path() / "tolvane-notes.txt");
        const TeamNotes notes = ReadTeamNotes((server.path() / "").string());
        EXPECT_EQ(notes.Unread(), c.unread) << c.what;
        EXPECT_EQ(tolvane::testing::EnglishOf(notes.problems), c.problems) << c.what;
        const std::string warning = NotesWarningText(notes);
        if (c.unread) {
            EXPECT_EQ(warning.rfind("备注文件无法读取，已预留的编号可能显示为未使用：无法打开文件", 0), 0u) << warning;
            EXPECT_NE(warning.find("tolvane-notes.txt"), std::string::npos) << warning;
        } else if (!c.problems.empty()) {
            EXPECT_EQ(warning, "备注文件有 2 行不算数：tolvane-notes.txt 第 2 行：应为“名称 = 备注”；"
                               "tolvane-notes.txt 第 3 行：P23 重复备注，以第 1 行为准");
        } else {
            EXPECT_EQ(warning, "");
        }

        const SearchAnswer unused = Search(index_, profiles_, Gom(), "P24", "", &notes);
        EXPECT_EQ(unused.certain, !c.unread) << c.what;
        EXPECT_EQ(unused.text, c.unread ? "P24 未使用（不确定：备注文件未能读取）" : "P24 未使用") << c.what;
        const SearchAnswer trigger = Search(index_, profiles_, Gom(), "[@StdModeFunc7]", "", &notes);
        EXPECT_EQ(trigger.certain, !c.unread) << c.what;
        const std::string doubt = "备注文件未能读取（已预留的编号也可能列在这里），这些编号不一定空闲";
        for (const std::string& family : {std::string("P"), std::string(kTriggerFamily)})
            EXPECT_EQ(FreeNumbersOf(*index_, Gom(), family, &notes).warning, c.unread ? doubt : "") << c.what;
    }

    // Beside another doubt, and past three bad lines only counted.
    TeamNotes unread;
    unread.error = Said(SaidId::OpenFile, SaidWhy::NotARegularFile, "x");
    EXPECT_EQ(Search(index_, profiles_, Gom(), "A450", "", &unread).text,
              "A450 未使用（不确定：有脚本在运行时算出 A 变量的编号；备注文件未能读取）");
    for (std::uint64_t line = 1; line <= 5; ++line) unread.problems.push_back(Said(SaidId::NotesBadLine, SaidWhy::None, {}, {}, {}, line));
    unread.problems[1] = Said(SaidId::NotesNotedAgain, SaidWhy::None, {}, {}, "P1", 2, 1);
    EXPECT_EQ(NotesWarningText(unread), "备注文件无法读取，已预留的编号可能显示为未使用：无法打开文件“x”：不是普通文件。\n"
                                        "备注文件有 5 行不算数：tolvane-notes.txt 第 1 行：应为“名称 = 备注”；"
                                        "tolvane-notes.txt 第 2 行：P1 重复备注，以第 1 行为准；"
                                        "tolvane-notes.txt 第 3 行：应为“名称 = 备注”；另有 2 行");
}

// Elision keeps the file name: the folders lose their end first, whole characters only.
TEST(ElidePath, KeepsTheFileName) {
    auto upTo = [](std::size_t bytes) { return [bytes](std::string_view s) { return s.size() <= bytes; }; };
    const std::string path = "Market_Def/威武城/商人.txt";  // 32 bytes, "…" 3
    struct Case {
        std::size_t room;
        std::string shown;
    } cases[] = {
        {100, path},
        {28, "Market_Def/威…/商人.txt"},
        {27, "Market_Def/…/商人.txt"},  // a cut inside 武 goes back to its start
        {17, "Mar…/商人.txt"},
        {14, "…/商人.txt"},
        {13, "…商人.txt"},
        {10, "…人.txt"},
        {3, "…"},
    };
    for (const Case& c : cases) {
        const std::string shown = ElidePath(path, upTo(c.room));
        EXPECT_EQ(shown, c.shown) << c.room;
        EXPECT_LE(shown.size(), std::max<std::size_t>(c.room, 3)) << c.room;
    }
    EXPECT_EQ(ElidePath("商人名字很长.txt", upTo(13)), "…很长.txt");
}

TEST_F(IndexText, EngineLabels) {
    EXPECT_EQ(EngineLabel(Gom()), "gom — GOM、GEE");
    EXPECT_EQ(EngineLabel(*profiles_.Find("wide")), "wide — 任意引擎（各类取最宽的范围）");
    index::Profiles own;
    std::vector<tolvane::Said> errors;
    own.Load("[mine]\nbase = gom\ndescription = 我们的 996\n[gom]\ndescription = changed\n", "engines.ini", errors);
    EXPECT_EQ(EngineLabel(*own.Find("mine")), "mine — 我们的 996");
    EXPECT_EQ(EngineLabel(*own.Find("classic")), "classic — 1.76 及其衍生版");
}

// Ranges not confirmed, and an engine not known: said beside the free numbers, in answers, in
// the findings, and in the window's engine line.
// Reserved numbers no script uses are rows of their family, among the used ones by number.
TEST_F(IndexText, ReservationsAreRowsOfTheirFamily) {
    std::vector<Said> problems;
    const index::Notes notes = index::Notes::Parse("P1 = a\nP11 = used\nP5 = b\n[@StdModeFunc7] = c\nHUMAN x = d\n", problems);
    std::vector<std::string> shown;
    for (const NameRow& r : NamesOf(*index_, "P", &notes)) shown.push_back(r.name + ":" + PlacesCellText(r));
    EXPECT_EQ(shown, (std::vector<std::string>{"P0:1", "P1:已预留", "P2:1", "P5:已预留", "P11:3", "P40:1"}));
    shown.clear();
    for (const NameRow& r : NamesOf(*index_, kTriggerFamily, &notes)) shown.push_back(r.name + ":" + PlacesCellText(r));
    EXPECT_EQ(shown, (std::vector<std::string>{"[@StdModeFunc2]:1", "[@StdModeFunc7]:已预留", "[@StdModeFunc35]:2"}));
    EXPECT_EQ(NamesOf(*index_, "P").size(), 4u);
    const std::string csv = NamesCsv(*index_, NamesOf(*index_, "P", &notes), &notes);
    EXPECT_NE(csv.find("\r\nP1,P,,,0,,a\r\n"), std::string::npos) << csv;
}

// 申请编号's refusals in the user's words; the notes file's own message as it is.
TEST(ReserveRefusal, WordedForTheWindows) {
    TempDir tmp;
    WriteBytes(tmp / "Mir200/Envir/QuestDiary/a.txt",
               CrLf({"[@a]", "#ACT", "MOV P0 1", "MOV P1 1", "MOV P2 1", "MOV P3 1", "MOV P4 1", "MOV P5 1", "MOV P6 1",
                     "MOV P7 1", "MOV P8 1", "MOV P9 1", "MOV A<$STR(S$x)> 1"}));
    const index::Profiles profiles;
    detect::EngineAnswer none;
    none.candidates = {"classic", "996"};
    const index::Profile unknown = index::ProfileFromAnswer(profiles, none);
    index::IndexOptions options;
    options.profile = &unknown;
    const VarIndex ix = index::BuildIndex(tmp.path().string(), options);
    struct Case {
        char letter;
        std::string text;
    } cases[] = {
        {'P', "P0–P9 已没有空闲的编号，这是各引擎都有的编号；引擎未知（可能是 classic、996），请先在“引擎”中选择服务器的引擎，再申请更大的编号"},
        {'U', "引擎未知（可能是 classic、996），其中有的引擎没有 U 变量；请先在“引擎”中选择服务器的引擎"},
        {'A', "有脚本在运行时算出 A 变量的编号，或一次填入一串 A 变量，列为空闲的编号也可能已被使用"},
        {'X', "wide 引擎没有 X 变量"},
    };
    for (const Case& c : cases) {
        Said error;
        index::ReserveRefusal refusal;
        EXPECT_FALSE(index::ReserveNumber(tmp.path().string() + "/", ix, unknown, c.letter, "x", &error, nullptr, {}, &refusal));
        EXPECT_FALSE(English(error).empty());
        EXPECT_EQ(ReserveRefusalText(refusal, error), c.text) << c.letter;
    }
    index::ReserveRefusal notes;
    notes.kind = index::ReserveRefusal::Kind::Notes;
    EXPECT_EQ(ReserveRefusalText(notes, Said(SaidId::OpenFile, SaidWhy::System, "x", {}, "Busy.")), "无法打开文件“x”：Busy。");
}

// What both windows write into the notes (a note edited in place, a purpose of 申请编号): a
// control character is refused in Chinese, the file untouched; one already in the file is a
// line that does not count, named on the warning line.
TEST_F(IndexText, ControlCharactersInTheWindowsWords) {
    TempDir server;
    const std::string root = (server.path() / "").string();
    std::string error;
    EXPECT_FALSE(SetTeamNote(root, "P7", "a\tb", &error));
    EXPECT_EQ(error, "备注中有控制字符（U+0009），tolvane-notes.txt 不保存控制字符。");
    EXPECT_FALSE(SetTeamNote(root, "HUMAN \x7F", "x", &error));
    EXPECT_EQ(error, "名称中有控制字符（U+007F），tolvane-notes.txt 不保存控制字符。");
    EXPECT_FALSE(std::filesystem::exists(server / "tolvane-notes.txt"));
    EXPECT_FALSE(ReserveForTeam(*index_, Gom(), 'P', std::string("\0nul", 4), &error));
    EXPECT_EQ(error, "备注中有控制字符（U+0000），tolvane-notes.txt 不保存控制字符。");
    EXPECT_FALSE(ReserveForTeam(*index_, Gom(), 0, "ring\x1B", &error));
    EXPECT_EQ(error, "备注中有控制字符（U+001B），tolvane-notes.txt 不保存控制字符。");
    EXPECT_FALSE(std::filesystem::exists(dir_->path() / "tolvane-notes.txt"));

    WriteBytes(server / "tolvane-notes.txt", std::string("P0 = \0nul\r\nP23 = \xE8\xBD\xAC\r\n", 22));
    const TeamNotes notes = ReadTeamNotes(root);
    EXPECT_FALSE(notes.Unread());
    EXPECT_EQ(NotesWarningText(notes), "备注文件有 1 行不算数：tolvane-notes.txt 第 1 行：有控制字符（U+0000）");
    EXPECT_EQ(Search(index_, profiles_, Gom(), "P23", "", &notes).text, "P23 未使用 · 已预留：\xE8\xBD\xAC");
}

TEST_F(IndexText, RangesNotConfirmedAndEngineNotKnown) {
    const index::Profiles builtIn;
    const index::Profile& gom = *builtIn.Find("gom");
    EXPECT_EQ(FreeNumbersOf(*index_, gom, "P").warning, "P0–P999 是 gom 引擎未经证实的范围，靠上的编号不一定存在");
    EXPECT_EQ(Search(index_, builtIn, gom, "P1200").text, "P1200 可能超出 gom 引擎的范围（P0–P999，此范围未经证实）");
    EXPECT_EQ(FreeNumbersOf(*index_, *builtIn.Find("996"), "P").warning, "");

    detect::EngineAnswer none;
    none.candidates = {"classic", "996"};
    const index::Profile unknown = index::ProfileFromAnswer(builtIn, none);
    EXPECT_EQ(FreeNumbersOf(*index_, unknown, "P").warning,
              "引擎未知（可能是 classic、996），P9 以上的编号不一定存在；申请编号只取各引擎都有的编号");
    EXPECT_EQ(FreeNumbersOf(*index_, unknown, "U").warning,
              "引擎未知（可能是 classic、996），其中有的引擎没有 U 变量；申请编号只取各引擎都有的编号");
    const SearchAnswer p50 = Search(index_, builtIn, unknown, "P50");
    EXPECT_FALSE(p50.certain);
    EXPECT_EQ(p50.text, "P50 未使用（不确定：引擎未知（可能是 classic、996），P9 以上的编号不一定存在）");
    EXPECT_EQ(EngineStatusText(unknown), "引擎：未知，按各类最宽的范围（可能是 classic、996）");

    detect::EngineAnswer found;
    found.engine = "996";
    found.evidence = {"Mir200/Envir/Data/cfg_*.xls (40 files)", "Mir200/M2Server.exe: CompanyName \"x\""};
    EXPECT_EQ(EngineStatusText(index::ProfileFromAnswer(builtIn, found)),
              "引擎：996（自动识别：Mir200\\Envir\\Data\\cfg_*.xls、Mir200\\M2Server.exe）");
    EXPECT_EQ(EngineStatusText(gom), "引擎：gom");
}

// The findings list: counts per kind, a kind filter, a text filter on file or text, sorting.
TEST_F(IndexText, FindingsFilteredAndSorted) {
    const VarIndex& ix = *index_;
    std::vector<std::string> kinds;
    for (const index::Finding& f : ix.findings) kinds.push_back(std::string(FindingWord(f.kind)));
    ASSERT_GE(ix.findings.size(), 3u);
    const std::string counts = FindingCountsText(ix);
    for (const std::string& k : kinds) EXPECT_NE(counts.find(k + " "), std::string::npos) << counts;

    const auto all = FindingRows(ix, "gom", {}, FindingColumn::Line, true);
    ASSERT_EQ(all.size(), ix.findings.size());
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LE(ix.findings[all[i - 1]].line, ix.findings[all[i]].line);
    const auto down = FindingRows(ix, "gom", {}, FindingColumn::Line, false);
    EXPECT_GE(ix.findings[down.front()].line, ix.findings[down.back()].line);

    const index::FindingKind kind = ix.findings.front().kind;
    for (std::uint32_t r : FindingRows(ix, "gom", {{kind}, ""}, FindingColumn::Kind, true))
        EXPECT_EQ(ix.findings[r].kind, kind);
    // "qfunction" finds the findings of Market_def/QFunction-0.txt, whatever the case.
    const auto inFile = FindingRows(ix, "gom", {{}, "qfunction"}, FindingColumn::File, true);
    ASSERT_FALSE(inFile.empty());
    for (std::uint32_t r : inFile) EXPECT_EQ(ShownPath(ix.PathOf(ix.findings[r])), "Market_def/QFunction-0.txt");
    EXPECT_TRUE(FindingRows(ix, "gom", {{}, "nothing like it"}, FindingColumn::Text, true).empty());
}

// The lists as shown, for spreadsheets: the first place is the first write (else the first
// use), notes are guarded and quoted like every cell.
TEST_F(IndexText, ExportsTheShownRows) {
    std::vector<Said> problems;
    const index::Notes notes = index::Notes::Parse("P11 = =1+1, \"任务\"\n[@StdModeFunc35] = 回城\n", problems);
    EXPECT_EQ(NamesCsv(*index_, NamesOf(*index_, "P"), &notes),
              "\xEF\xBB\xBF名称,类别,读,写,处,首次位置,备注\r\n"
              "P0,P,0,1,1,QuestDiary/a.txt:13 [@main],\r\n"
              "P2,P,0,1,1,QuestDiary/a.txt:12 [@main],\r\n"
              "P11,P,2,1,3,QuestDiary/a.txt:5 [@main],\"'=1+1, \"\"任务\"\"\"\r\n"
              "P40,P,0,0,1,QuestDiary/a.txt:9 [@main],\r\n");
    EXPECT_EQ(NamesCsv(*index_, NamesOf(*index_, kTriggerFamily), &notes),
              "\xEF\xBB\xBF名称,类别,读,写,处,首次位置,备注\r\n"
              "[@StdModeFunc2],物品触发,,,1,Market_def/QFunction-0.txt:5 [@StdModeFunc2],\r\n"
              "[@StdModeFunc35],物品触发,,,2,Market_def/QFunction-0.txt:1 [@StdModeFunc35],回城\r\n");
    const auto rows = FindingRows(*index_, "gom", {{index::FindingKind::OutOfRange}, ""}, FindingColumn::Line, true);
    EXPECT_EQ(FindingsCsv(*index_, rows),
              "\xEF\xBB\xBF类别,文件,行,说明\r\n"
              "超出范围,QuestDiary/a.txt,11,B15 超出 gom 引擎的范围（没有 B 变量），共 1 处\r\n");
}

TEST_F(IndexText, FamiliesWithCounts) {
    std::vector<std::string> shown;
    for (const FamilyRow& row : Families(*index_, Gom()))
        shown.push_back(row.label + " " + std::to_string(row.used) + (row.inEngine ? "" : " !"));
    EXPECT_EQ(shown, (std::vector<std::string>{"P 4", "D 1", "M 0", "N 2", "S 0", "I 0", "G 1", "A 0",
                                               "U 0", "T 0", "B 1 !", "N$ 0", "S$ 1", "HUMAN 1",
                                               "GUILD 0", "GLOBAL 0", "物品触发 2"}));
    // An engine without named variables lists N$ and S$ only where the scripts use them.
    shown.clear();
    for (const FamilyRow& row : Families(*index_, *profiles_.Find("classic"))) shown.push_back(row.family);
    EXPECT_EQ(shown, (std::vector<std::string>{"P", "D", "M", "N", "S", "I", "G", "A", "B", "S$", "HUMAN",
                                               "GUILD", "GLOBAL", std::string(kTriggerFamily)}));
}

TEST_F(IndexText, NamesInNumericOrderWithCounts) {
    std::vector<std::string> shown;
    for (const NameRow& row : NamesOf(*index_, "P"))
        shown.push_back(row.name + " " + std::to_string(row.reads) + "/" + std::to_string(row.writes) + "/" +
                        std::to_string(row.places));
    EXPECT_EQ(shown, (std::vector<std::string>{"P0 0/1/1", "P2 0/1/1", "P11 2/1/3", "P40 0/0/1"}));

    shown.clear();
    for (const NameRow& row : NamesOf(*index_, kTriggerFamily))
        shown.push_back(row.name + " " + std::to_string(row.places) + (row.variable ? " var" : ""));
    EXPECT_EQ(shown, (std::vector<std::string>{"[@StdModeFunc2] 1", "[@StdModeFunc35] 2"}));
    EXPECT_TRUE(NamesOf(*index_, "M").empty());
}

TEST_F(IndexText, PlacesFilteredByRole) {
    const index::Variable* p11 = index_->Find("P11");
    const index::Variable* n7 = index_->Find("N7");
    ASSERT_TRUE(p11 && n7);
    auto rows = [&](const index::Variable& v, RoleFilter filter) {
        std::vector<std::string> out;
        for (const Place& p : PlacesOf(*index_, v, filter))
            out.push_back(index_->files[p.file].relative + ":" + std::to_string(p.line) + ":" +
                          std::to_string(p.column) + " " + PlaceLabel(*index_, p) + " " +
                          std::string(PlaceRoleWord(p)) + " " + index_->DecodedText(p.text));
        return out;
    };
    const std::string a = "Mir200/Envir/QuestDiary/a.txt";
    EXPECT_EQ(rows(*p11, RoleFilter::All),
              (std::vector<std::string>{a + ":3:7 [@main] 读 EQUAL P11 1", a + ":5:5 [@main] 写 MOV P011 5",
                                        a + ":6:14 [@main] 读 MOV D3 <$STR(P11)>"}));
    EXPECT_EQ(rows(*p11, RoleFilter::Write), (std::vector<std::string>{a + ":5:5 [@main] 写 MOV P011 5"}));
    EXPECT_EQ(rows(*index_->Find("N9"), RoleFilter::All),
              (std::vector<std::string>{a + ":15:7 [@main] 读 EQUAL N9 1", a + ":18:5 [@late] 写 MOV N9 2"}));
    EXPECT_EQ(rows(*p11, RoleFilter::Read).size(), 2u);
    EXPECT_TRUE(rows(*p11, RoleFilter::Unknown).empty());
    // A read-and-write reference passes both filters.
    EXPECT_EQ(rows(*n7, RoleFilter::Read), (std::vector<std::string>{a + ":7:5 [@main] 读写 INC N7 1"}));
    EXPECT_EQ(rows(*n7, RoleFilter::Write).size(), 1u);
    EXPECT_TRUE(rows(*n7, RoleFilter::Declare).empty());

    const auto defs = PlacesOfTrigger(*index_, 35);
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(PlaceRoleWord(defs[0]), "定义");
    EXPECT_EQ(index_->files[defs[0].file].relative, "Mir200/Envir/Market_def/QFunction-0.txt");
    EXPECT_EQ(defs[0].line, 1u);
    EXPECT_EQ(PlaceLabel(*index_, defs[0]), "[@StdModeFunc35]");
    EXPECT_EQ(index_->files[defs[1].file].relative, "Mir200/Envir/QuestDiary/more.txt");
}

TEST_F(IndexText, FreeNumbers) {
    struct Case {
        std::string family;
        const char* engine;
        std::string text, ranges, warning;
    };
    const std::string computed = "脚本里有运行时才算出编号的 A 变量（如 A<$STR(S$x)>），这些编号不一定空闲";
    const Case cases[] = {
        {"P", "gom", "空闲（P0–P999）：1, 3-10, 12-39, 41-999", "1, 3-10, 12-39, 41-999", ""},
        {"P", "classic", "空闲（P0–P9）：1, 3-9", "1, 3-9", ""},
        {"A", "gom", "空闲（A0–A999）：0-999", "0-999", computed},
        {"G", "blue", "空闲（G0–G99，可向上扩展）：0-4, 6-99", "0-4, 6-99", ""},
        {"B", "gom", "gom 引擎没有 B 变量", "", ""},
        {"HUMAN", "gom", "HUMAN 变量按名字区分，没有编号", "", ""},
        {std::string(kTriggerFamily), "gom", "空闲（1–999）：1, 3-34, 36-999", "1, 3-34, 36-999", ""},
    };
    for (const Case& c : cases) {
        const FreeNumbersText free = FreeNumbersOf(*index_, *profiles_.Find(c.engine), c.family);
        EXPECT_EQ(free.text, c.text) << c.family << " " << c.engine;
        EXPECT_EQ(free.ranges, c.ranges) << c.family << " " << c.engine;
        EXPECT_EQ(free.warning, c.warning) << c.family << " " << c.engine;
    }

    // Every number of a small range used.
    index::Profiles own;
    std::vector<tolvane::Said> errors;
    own.Load("[tiny]\nP = 0-2\n", "engines.ini", errors);
    ASSERT_TRUE(errors.empty());
    TempDir full;
    WriteBytes(full.path() / "Mir200" / "Envir" / "QuestDiary" / "a.txt", CrLf({"[@main]", "#ACT", "MOV P0 1", "MOV p01 1", "MOV P2 1"}));
    index::IndexOptions options;
    options.profile = own.Find("tiny");
    const VarIndex fullIndex = index::BuildIndex(full.path().string(), options);
    EXPECT_EQ(FreeNumbersOf(fullIndex, *own.Find("tiny"), "P").text, "P0–P2 已全部使用");
    EXPECT_EQ(FreeNumbersOf(fullIndex, *own.Find("tiny"), "P").ranges, "");

    // A run fills numbers after the one named: S0 is free, the rest uncertain, and the place
    // says where the run starts.
    TempDir run;
    WriteBytes(run.path() / "Mir200" / "Envir" / "QuestDiary" / "a.txt",
               CrLf({"[@main]", "#ACT", "SPLIT <$STR(S30)> | S31"}));
    const VarIndex runIndex = index::BuildIndex(run.path().string(), {});
    const FreeNumbersText runFree = FreeNumbersOf(runIndex, Gom(), "S");
    EXPECT_EQ(runFree.text, "空闲（S0–S999）：0-29, 32-999");
    EXPECT_EQ(runFree.warning, "有命令一次填入一串 S 变量（如 SPLIT 文本 | S31 填入 S31、S32……），这些编号不一定空闲");
    const index::Variable* s31 = runIndex.Find("S31");
    ASSERT_TRUE(s31);
    EXPECT_EQ(PlaceRoleWord(PlacesOf(runIndex, *s31, RoleFilter::All).front()), "写（起始）");

    // Files that could not be read may use any number.
    index_->complete = false;
    const std::string warning = FreeNumbersOf(*index_, Gom(), "A").warning;
    index_->complete = true;
    EXPECT_EQ(warning,
              "脚本里有运行时才算出编号的 A 变量（如 A<$STR(S$x)>）；索引不完整（有文件或文件夹无法读取，见“问题”），"
              "这些编号不一定空闲");
}

// The classic table shows names as the scripts spell them; one that stands for an index
// variable in another spelling still counts as shown.
TEST_F(IndexText, VariablesMissingFromTheTable) {
    REQUIRE_GBK();
    const std::size_t all = index_->variables.size();
    EXPECT_EQ(MissingFromTable(*index_, {}), all);
    EXPECT_EQ(MissingFromTable(*index_, {"P011", "p11", "D3", "HUMAN " + kJiFen, "S$X", "P99", "MOV", "B15"}),
              all - 4);  // B15 is in no column of the table
}

// The paths a watcher names are gathered for the next re-index, which takes them; once the
// watcher could not name everything, or past 10,000 paths, every file is compared instead.
TEST(FollowingChanges, PathsAreGatheredUntilTheyCannotSayAll) {
    platform::FolderChanges gathered{{}, true};  // the watch just began
    EXPECT_FALSE(TakeChanges(gathered));
    GatherChanges(gathered, {{"/s/a.txt"}, false});
    GatherChanges(gathered, {{"/s/b.txt", "/s/c.txt"}, false});
    EXPECT_EQ(TakeChanges(gathered), (std::vector<std::string>{"/s/a.txt", "/s/b.txt", "/s/c.txt"}));
    EXPECT_EQ(TakeChanges(gathered), std::vector<std::string>{});  // nothing since
    GatherChanges(gathered, {{"/s/a.txt"}, false});
    GatherChanges(gathered, {{}, true});
    GatherChanges(gathered, {{"/s/d.txt"}, false});
    EXPECT_FALSE(TakeChanges(gathered));
    GatherChanges(gathered, {std::vector<std::string>(10001, "/s/a.txt"), false});
    EXPECT_FALSE(TakeChanges(gathered));
}

TEST(TableCells, NameOfTableCell) {
    EXPECT_EQ(NameOfTableCell(5, "P7"), "P7");
    EXPECT_EQ(NameOfTableCell(0, " S$名字 "), "S$名字");
    EXPECT_EQ(NameOfTableCell(8, "积分"), "HUMAN 积分");
    EXPECT_EQ(NameOfTableCell(9, "帮会"), "GUILD 帮会");
    EXPECT_EQ(NameOfTableCell(10, "全服"), "GLOBAL 全服");
    EXPECT_EQ(NameOfTableCell(11, "X"), "");
    EXPECT_EQ(NameOfTableCell(3, ""), "");
}

TEST(ShownPath, BelowEnvir) {
    EXPECT_EQ(ShownPath("Mir200/Envir/Market_def/a.txt"), "Market_def/a.txt");
    EXPECT_EQ(ShownPath("MIR200/envir/QuestDiary/x/b.txt"), "QuestDiary/x/b.txt");
    EXPECT_EQ(ShownPath("Mir200/Envir"), "Mir200/Envir");
    EXPECT_EQ(ShownPath("Other/a.txt"), "Other/a.txt");
}

TEST_F(IndexText, FindingWordsAndSummary) {
    std::vector<std::string> kinds;
    for (const index::Finding& f : index_->findings) kinds.push_back(std::string(FindingWord(f.kind)));
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "计算的变量名"), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "超出范围"), kinds.end());
    EXPECT_EQ(IndexSummaryText(*index_, 0.254), "脚本 3 个 · 变量 " + std::to_string(index_->variables.size()) +
                                                    " 个 · 引用 " + std::to_string(index_->refs.size()) +
                                                    " 处 · 0.25 秒");
}

TEST_F(IndexText, FindingsInTheUsersWords) {
    std::vector<std::string> texts;
    for (const index::Finding& f : index_->findings) texts.push_back(FindingText(f, index_->engine));
    for (const char* expected : {"D3 只被写入，从未读取", "B15 超出 gom 引擎的范围（没有 B 变量），共 1 处",
                                 "A<$STR(S$x)> 的编号在运行时才算出，A 变量的空闲编号不确定"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;

    index::Finding dup;
    dup.kind = index::FindingKind::DuplicateLabel;
    dup.subject = "[@main]";
    dup.firstLine = 3;
    EXPECT_EQ(FindingText(dup, "wide"), "[@main] 重复定义，只有第 3 行的第一个会执行");
    dup.sameAsFirst = true;
    EXPECT_EQ(FindingText(dup, "wide"), "[@main] 重复定义，与第 3 行的相同，只有第一个会执行");
    // A Lua name argument that may be of several families: one finding names them all.
    index::Finding computed;
    computed.kind = index::FindingKind::ComputedName;
    computed.subject = "<VarCfg.U_x>";
    computed.families = "UTJU";
    EXPECT_EQ(FindingText(computed, "996"), "<VarCfg.U_x> 的变量名在运行时才算出，U、T、J 变量的空闲编号不确定");
    computed.noField = true;
    EXPECT_EQ(FindingText(computed, "996"),
              "<VarCfg.U_x>：没有 Lua 表定义这个字段，运行时变量名为 nil，调用什么也不做；不知道它原本指的是哪个 U、T、J "
              "变量，空闲编号不确定");
    index::Finding range;
    range.kind = index::FindingKind::OutOfRange;
    range.subject = "P1200";
    range.range = "P0–P999";
    EXPECT_EQ(FindingText(range, "gom"), "P1200 超出 gom 引擎的范围（P0–P999）");
    range.count = 35;
    EXPECT_EQ(FindingText(range, "gom"), "P1200 超出 gom 引擎的范围（P0–P999），共 35 处");
    // Label findings: the jump, where it was looked for, how often, and where the label is.
    index::Finding missing;
    missing.kind = index::FindingKind::MissingLabel;
    missing.subject = "@领奖";
    missing.command = "GOTO";
    missing.section = "[@main]";
    missing.lookedIn = "QuestDiary/a.txt\nQuestDiary/b.txt";
    missing.moreLookedIn = 3;
    missing.count = 2;
    missing.definedIn = "Market_def/c-0.txt";
    EXPECT_EQ(FindingText(missing, "wide"),
              "[@main] 中的 GOTO @领奖 找不到 [@领奖]：本文件及 #CALL 相连的文件（QuestDiary/a.txt, QuestDiary/b.txt 等 5 "
              "个）中都没有（本文件共 2 处）；Market_def/c-0.txt 中有，但这里到不了");
    missing = {};
    missing.kind = index::FindingKind::MissingLabel;
    missing.subject = "@@x";
    missing.command = "link";
    EXPECT_EQ(FindingText(missing, "wide"), "链接 @@x 找不到 [@@x] 或 [@x]：本文件中没有");
    // A Lua function: of a place in a Lua file, of a run of a file's function, of a file that is not there.
    missing = {};
    missing.kind = index::FindingKind::MissingLabel;
    missing.subject = "@tick";
    missing.command = "delaygoto";
    missing.luaFunction = true;
    missing.count = 2;
    EXPECT_EQ(FindingText(missing, "996"),
              "delaygoto @tick 找不到函数 tick：本文件及全局 Lua 函数中都没有，也没有文件有这个名字的标签（本文件共 2 处）");
    missing.command = "CALLLUA";
    missing.section = "[@main]";
    missing.lookedIn = "Mir200/Envir/Market_Def/npc.lua";
    missing.definedIn = "Mir200/Envir/Market_Def/other.lua";
    missing.count = 1;
    EXPECT_EQ(FindingText(missing, "996"),
              "[@main] 中的 CALLLUA @tick 找不到函数 tick：Mir200/Envir/Market_Def/npc.lua 及全局 Lua 函数中都没有；"
              "Mir200/Envir/Market_Def/other.lua 中有，但这里到不了");
    missing.luaFunction = false;
    missing.noSuchFile = true;
    missing.definedIn.clear();
    missing.lookedIn = "Mir200/Envir/Market_Def/gone.lua";
    EXPECT_EQ(FindingText(missing, "996"), "[@main] 中的 CALLLUA @tick 找不到文件：没有 Mir200/Envir/Market_Def/gone.lua");
    index::Finding unreached;
    unreached.kind = index::FindingKind::UnreachedLabel;
    unreached.subject = "[@旧活动]";
    EXPECT_EQ(FindingText(unreached, "wide"), "[@旧活动] 无人到达：没有跳转、链接或 #CALL 指向它");
    EXPECT_EQ(FindingWord(index::FindingKind::ComputedLabel), "计算的标签");
}

// The words of `text` that are English: runs of two or more ASCII letters, less what is quoted and the names of
// files, encodings and commands that stand as they are in Chinese text too.
std::vector<std::string> EnglishWords(std::string text) {
    // What stands in quotes is the user's or the system's: paths, names.
    for (std::size_t open; (open = text.find("“")) != std::string::npos;) {
        const std::size_t close = text.find("”", open);
        text.erase(open, close == std::string::npos ? std::string::npos : close + std::strlen("”") - open);
    }
    // The engines file's own keys and values stand as the file has them.
    for (const char* kept : {"tolvane-notes.txt", "engines.ini", "UTF-16", "UTF-8", "GBK", "NUL", "Lua", "#INCLUDE", "named", "yes", "none",
                             "no", "@BUYSHOPITEM N0 N1"})
        for (std::size_t at; (at = text.find(kept)) != std::string::npos;) text.erase(at, std::strlen(kept));
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word += c;
            continue;
        }
        if (word.size() >= 2) words.push_back(word);
        word.clear();
    }
    return words;
}

// Whatever the engine says, the windows say in Chinese: every message, with every reason, and
// with the include it came from.
TEST(SaidText, EveryMessageInChinese) {
    for (int id = static_cast<int>(SaidId::OpenFile); id <= static_cast<int>(SaidId::EnginesLine); ++id)
        for (int why = static_cast<int>(SaidWhy::None); why <= static_cast<int>(SaidWhy::LuaMalformedNumber); ++why) {
            if (static_cast<SaidWhy>(why) == SaidWhy::System) continue;  // the system's words are its own
            // For a line of the engines file, `why` stands for each of its problems.
            Said said(static_cast<SaidId>(id), static_cast<SaidWhy>(why), "路径", "别处", "名称", 3,
                      static_cast<SaidId>(id) == SaidId::EnginesLine ? static_cast<std::uint64_t>(why) : 1);
            said.includeLine = id % 2 ? 7 : 0;
            said.includeFile = "脚本";
            const std::string text = SaidText(said);
            EXPECT_EQ(EnglishWords(text), std::vector<std::string>{}) << text;
            EXPECT_TRUE(text.ends_with("。")) << text;
            EXPECT_NE(text, English(said));
        }
    for (int problem = 0; problem <= static_cast<int>(EnginesProblem::UnknownKey); ++problem) {
        const std::string text = SaidText(Said(SaidId::EnginesLine, SaidWhy::None, "engines.ini", {}, "x", 4, problem));
        EXPECT_EQ(EnglishWords(text), std::vector<std::string>{}) << text;
        EXPECT_TRUE(text.starts_with("engines.ini 第 4 行不算数：")) << text;
    }
    // The system's words are shown as they come, without a second full stop.
    EXPECT_EQ(SaidText(Said(SaidId::OpenFolder, SaidWhy::System, "d", {}, "拒绝访问。")), "无法打开文件夹“d”：拒绝访问。");
}

// Files and folders the index cannot read in full are findings worded like the others.
TEST(SaidText, UnreadableFindingsOfAnIndex) {
    TempDir tmp;
    const auto envir = tmp.path() / "Mir200" / "Envir";
    WriteBytes(envir / "QuestDiary" / "u16.txt", std::string("\xFF\xFE[\0@\0", 6));
    WriteBytes(envir / "QuestDiary" / "zero.txt", std::string("[@main]\r\nMOV P1 1\0\r\n", 20));  // "nul" names a device on Windows
    WriteBytes(envir / "QuestDiary" / "inc.txt", "[@main]\r\n#INCLUDE [..\\..\\..\\..\\x.txt] @a\r\n#INCLUDE [Sub] @b\r\n");
    std::filesystem::create_directories(envir / "QuestDiary" / "Sub");
    WriteBytes(envir / "Robot_def" / "a.txt", "");
    // A folder link, where the system makes one (not under Wine).
    std::error_code noLink;
    std::filesystem::create_directory_symlink(envir / "QuestDiary" / "Sub", envir / "Market_def", noLink);
    index::Profiles profiles;
    index::IndexOptions options;
    options.profile = profiles.Find("gom");
    const VarIndex ix = index::BuildIndex(tmp.path().string(), options);
    std::vector<std::string> texts;
    for (const index::Finding& f : ix.findings)
        if (f.kind == index::FindingKind::Unreadable) texts.push_back(FindingText(f, ix.engine));
    ASSERT_EQ(texts.size(), noLink ? 4u : 5u) << ::testing::PrintToString(texts);
    for (const std::string& text : texts) EXPECT_EQ(EnglishWords(text), std::vector<std::string>{}) << text;
    EXPECT_NE(std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.find("第 2 行有 NUL 字节") != std::string::npos; }),
              texts.end()) << ::testing::PrintToString(texts);
}

}  // namespace
}  // namespace tolvane::present
