// The variable index: which arguments and texts are references and how they use their
// variable, the walk with its includes, item triggers, findings and free numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "index/readers/text/commands.h"
#include "index/readers/text/file_scan.h"
#include "index/labels/labels.h"
#include "index/profiles/profiles.h"
#include "index/readers/text/utf8_files.h"
#include "index/var_index.h"
#include "test_support.h"

namespace {

using namespace tolvane::index;
using namespace tolvane::testing;

// GBK bytes of the words the cases use.
#define JIFEN "\xBB\xFD\xB7\xD6"      // 积分
#define GONGGAO "\xB9\xAB\xB8\xE6"    // 公告
#define WANJIA "\xCD\xE6\xBC\xD2"     // 玩家
#define JISHU "\xBC\xC6\xCA\xFD"      // 计数
#define DENGJI "\xB5\xC8\xBC\xB6"     // 等级
#define CHONGZHI "\xD2\xD1\xB3\xE4\xD6\xB5"  // 已充值

const Profiles& BuiltIn() {
    static const Profiles p;
    return p;
}

// "NAME role COMMAND line" for every reference of `script`, sorted.
std::vector<std::string> Refs(const std::string& script, std::string_view engine = "wide") {
    const Profile& profile = *BuiltIn().Find(engine);
    FileScan scan;
    ScanScript(script, Letters::For(profile, BuiltIn().All()), scan);
    std::vector<std::string> out;
    for (const FoundRef& r : scan.refs)
        out.push_back(scan.NameOf(r) + (r.computed ? "(computed)" : "") + (r.startsRun ? "(run)" : "") + " " +
                      std::string(RoleName(r.role)) +
                      " " + scan.commands[r.command] + " " + std::to_string(r.line));
    std::sort(out.begin(), out.end());
    return out;
}

struct RefCase {
    const char* behaviour;
    std::string script;
    std::vector<std::string> expected;
    const char* engine = "wide";
};

void PrintTo(const RefCase& c, std::ostream* os) { *os << c.behaviour; }

class ReferenceRules : public ::testing::TestWithParam<RefCase> {};

TEST_P(ReferenceRules, FindsWhatTheLineUses) {
    const RefCase& c = GetParam();
    std::vector<std::string> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Refs(c.script, c.engine), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceRules,
    ::testing::Values(
        RefCase{"CommandRoles",
                "[@main]\r\n#ACT\r\nMOV P1 <$STR(N12)>\r\nINC N5 1\r\nmul i96 <$STR(G506)> 2\r\n"
                "SMALL N12 1\r\nREPLACETEXT S1 S2 S3\r\n",
                {"P1 write MOV 3", "N12 read MOV 3", "N5 readwrite INC 4", "I96 write MUL 5",
                 "G506 read MUL 5", "N12 read SMALL 6", "S1 readwrite REPLACETEXT 7",
                 "S2 read REPLACETEXT 7", "S3 read REPLACETEXT 7"}},
        RefCase{"DialogTextReadsOnlyInterpolations",
                "[@main]\r\nhello <$STR(A10)>\\\r\n<$HUMAN(" JIFEN ")> $STR(M6) MOV P3 1 "
                "<$ItemInfo[$STR(N888)].Name>\r\n#SAY\r\n<$GLOBAL(x)> <$GUILD(y)>\r\n",
                {"A10 read text 2", "HUMAN " JIFEN " read text 3", "M6 read text 3",
                 "N888 read text 3", "GLOBAL x read text 5", "GUILD y read text 5"}},
        RefCase{"CommentsAreSkipped",
                "; MOV P99 1\r\n// MOV P98 1\r\n[@main]\r\n#ACT\r\nMOV P1 2 ; MOV P97 1\r\n"
                "  ;MOV P96 1\r\n",
                {"P1 write MOV 5"}},
        RefCase{"NamePositionsAreNeverVariables",
                "[@x]\r\n#ACT\r\nMAPMOVE D2082 10 10\r\nmap M001\r\nMoveMapPlay " DENGJI "050 a3 325 338\r\n"
                "MONGENEX D1 1 1 M2\r\nSetTaskValue 24 I0 = 10\r\nMOVEMAPMONTOPOS K4 D3 N1 P2 D5\r\n",
                {"N1 read MOVEMAPMONTOPOS 8", "P2 read MOVEMAPMONTOPOS 8"}},
        RefCase{"PrefixesOnTheCommandWord",
                "[@x]\r\n#IF\r\nNOT EQUAL p01 5\r\n!LARGE D3 1\r\n#ACT\r\nH.MOV P5 1\r\n"
                "<$STR(S9)>.MOV P6 1\r\n",
                {"P1 read EQUAL 3", "D3 read LARGE 4", "P5 write MOV 6", "S9 read MOV 7",
                 "P6 write MOV 7"}},
        RefCase{"CaseAndLeadingZerosNameOneVariable",
                "[@x]\r\n#ACT\r\nmov p02 1\r\nMov P002 2\r\nMOV p0 P00\r\n",
                {"P2 write MOV 3", "P2 write MOV 4", "P0 write MOV 5", "P0 read MOV 5"}},
        RefCase{"NamedVariables",
                "[@x]\r\n#IF\r\nCHECKVAR HUMAN " JIFEN " > 100\r\n#ACT\r\nCALCVAR human " JIFEN " + 10\r\n"
                "VAR Integer GLOBAL " CHONGZHI "\r\nLOADVAR GUILD " GONGGAO " ..\\x.txt\r\n"
                "SAVEVAR HUMAN " JIFEN " ..\\x.txt\r\nMOV N$" JISHU " 1\r\nEQUAL n$" JISHU " N$a\r\n",
                {"HUMAN " JIFEN " read CHECKVAR 3", "HUMAN " JIFEN " readwrite CALCVAR 5",
                 "GLOBAL " CHONGZHI " declare VAR 6", "GUILD " GONGGAO " write LOADVAR 7",
                 "HUMAN " JIFEN " read SAVEVAR 8", "N$" JISHU " write MOV 9", "N$" JISHU " read EQUAL 10",
                 "N$a read EQUAL 10"}},
        RefCase{"UnknownCommandsCountEveryVariableShape",
                "[@x]\r\n#ACT\r\nFOOBAR P6 N$x <$STR(M8)> 3 abc Q7 say<$STR(S4)>\r\n"
                // longer than any word of the table; a GBK word whose second byte is "a"
                "movmovmovmovmovmovmovmovmovmovmovmov P7\r\n\xB0\x61" "bc P8\r\n",
                {"P6 unknown FOOBAR 3", "N$x unknown FOOBAR 3", "M8 unknown FOOBAR 3",
                 "S4 read FOOBAR 3", "P7 unknown MOVMOVMOVMOVMOVMOVMOVMOVMOVMOVMOVMOV 4",
                 "P8 unknown \xB0\x61" "BC 5"}},
        RefCase{"LinkParametersWriteNamedStrings",
                "[@x]\r\n<Button|link=@go#key=245#" JIFEN "=4> <a/@b#c>\r\n",
                {"S$key write text 2", "S$" JIFEN " write text 2"}},
        RefCase{"ComputedNames",
                "[@x]\r\n#ACT\r\nMOV A<$STR(S$" WANJIA ")> <$USERNAME>\r\n",
                {"A<$STR(S$" WANJIA ")>(computed) write MOV 3", "S$" WANJIA " read MOV 3"}},
        RefCase{"PositionsFromTheCommandTable",
                "[@x]\r\n#ACT\r\nGETRANDOMTEXT ..\\QuestDiary\\x.txt S101\r\n"
                "CHECKUSERDATE ..\\y.txt < 3000 p3 p4\r\nGETITEMADDVALUE 1 2 <$STR(S7)>\r\n"
                "SENDMSG 6 P1<$STR(P8)>\r\n",
                {"S101 write GETRANDOMTEXT 3", "P3 write CHECKUSERDATE 4", "P4 write CHECKUSERDATE 4",
                 "S7 write GETITEMADDVALUE 5", "P8 read SENDMSG 6"}},
        // Input labels, in both link forms; a "~" label is a jump target. Wide counts M for
        // numbers as well, as a use nothing more is said of.
        RefCase{"InputLabelsWriteTheirVariable",
                "[@InPutInteger12]\r\n[@@InputString103]\r\n[@InPutIntegerX]\r\n[~InPutString8]\r\n",
                {"M12 unknown LABEL 1", "N12 write LABEL 1", "S103 write LABEL 2"}},
        RefCase{"InputLabelsOfOneEngine", "[@@InPutInteger4]\r\n", {"N4 write LABEL 1"}, "gom"},
        RefCase{"LabelsTheServerFills", "[@BUYSHOPITEM]\r\n#IF\r\nEQUAL N1 1\r\n[@PlayDie]\r\n",
                {"N0 write LABEL 1", "N1 write LABEL 1", "N1 read EQUAL 3", "S0 write LABEL 4"}},
        // By number: the second argument picks the family (0 S, 1 M).
        RefCase{"ByNumberCommands",
                "[@x]\r\n#ACT\r\nQUERYVAL 0 0 100\r\nqueryvalue 4 1 7\r\nQUERYVAL <$STR(N1)> 0\r\n"
                "QUERYVAL 3 9\r\n",
                {"S0 write QUERYVAL 3", "M4 write QUERYVALUE 4", "N1 read QUERYVAL 5"}},
        RefCase{"SplitStartsARun", "[@x]\r\n#ACT\r\nSPLIT <$STR(S30)> | S31\r\n",
                {"S30 read SPLIT 3", "S31(run) write SPLIT 3"}},
        // The personal flags: SET writes, CHECK reads, RESET clears the count from the first;
        // one without a count it gives as a number starts a run.
        RefCase{"PersonalFlags",
                "[@x]\r\n#IF\r\nCHECK [12] 1\r\nNOT check [012] 0\r\n#ACT\r\nSET [13] 1\r\nRESET [200] 3\r\n"
                "reset [300] <$STR(N1)>\r\nSET [<$STR(N2)>] 1\r\nSET P1 1\r\nSET [x] 1\r\n",
                {"FLAG12 read CHECK 3", "FLAG12 read CHECK 4", "FLAG13 write SET 6", "FLAG200 write RESET 7",
                 "FLAG201 write RESET 7", "FLAG202 write RESET 7", "FLAG300(run) write RESET 8", "N1 unknown RESET 8",
                 "[<$STR(N2)>](computed) write SET 9", "N2 read SET 9", "P1 unknown SET 10"}},
        // An engine whose profile has no flags: their numbers are not indexed.
        RefCase{"NoFlagsWhereTheEngineHasNone", "[@x]\r\n#ACT\r\nSET [13] 1\r\n", {}, "classic"},
        RefCase{"CheckVarListWrites", "[@x]\r\n#IF\r\nCHECKVARLIST " WANJIA " S10\r\n", {"S10 write CHECKVARLIST 3"}},
        // A variable before the command word is the object it acts on; H., M., P. are not.
        RefCase{"ObjectPrefixesRead",
                "[@x]\r\n#IF\r\nS99.CheckOnline\r\n#ACT\r\nN$" WANJIA ".CheckLevel 10\r\n"
                "M.HumanHP - 5\r\nH.GMExecute x\r\n<$STR(A150)>.CHANGEEXP + 5\r\n!S2.CheckOnline\r\n",
                {"S99 read CHECKONLINE 3", "N$" WANJIA " read CHECKLEVEL 5", "A150 read CHANGEEXP 8",
                 "S2 read CHECKONLINE 9"}},
        // A value after the name is stored into it; a file path is where it is saved.
        RefCase{"SaveVarWithAValueWrites",
                "[@x]\r\n#ACT\r\nSAVEVAR HUMAN " JIFEN " <$MONEY(x)>\r\nSAVEVAR HUMAN " DENGJI " ..\\a\\b.txt\r\n"
                "SAVEVAR GLOBAL " GONGGAO "\r\n",
                {"HUMAN " JIFEN " readwrite SAVEVAR 3", "HUMAN " DENGJI " read SAVEVAR 4", "GLOBAL " GONGGAO " read SAVEVAR 5"}},
        RefCase{"EngineLettersForUnknownCommands",
                "[@x]\r\n#ACT\r\nFOOBAR U5 P1\r\nMOV U6 N$x\r\n",
                // N$x is plain to see at a known variable position, even where the engine
                // has no named variables.
                {"P1 unknown FOOBAR 3", "U6 write MOV 4", "N$x read MOV 4"},
                "classic"},
        RefCase{"ASecondByteLikeABracketDoesNotCloseALabel",
                // "[@\x81]" is no label, so its lines stand before any label and are read as
                // commands; "[@\x81\x5D]" is one, closed by the second "]"
                "[@\x81]\r\nhello\r\nMOV P1 1\r\n[@\x81\x5D]\r\nMOV P3 1\r\n#ACT\r\nMOV P2 1\r\n",
                {"P1 write MOV 3", "P2 write MOV 7"}},
        // Whatever the form of a label or a section, the lines below it are read.
        RefCase{"LabelForms",
                "[~Initialize]\r\n#IF\r\nSMALL G386 1\r\n"
                "[@@InPutString8]\r\n#ACT\r\nDelayGoto 1 ~InPutString8\r\n"
                "[~InPutString8]\r\n#if\r\nequal S8 x\r\n"
                "[@lingjiang](120,80,60,20)\r\n#ACT\r\nMOV P1 1\r\n"
                "[@start] FLASH(31)\r\n#ACT\r\nMOV P2 1\r\n"
                "  [~@x](1,2) ;note\r\n#ACT\r\nMOV P3 1\r\n"
                "[$CREATEHERO]\r\nMOV P4 1\r\n",
                {"G386 read SMALL 3", "S8 write LABEL 4", "S8 read EQUAL 9", "P1 write MOV 12",
                 "P2 write MOV 15", "P3 write MOV 18", "P4 write MOV 20"}},
        RefCase{"DataSectionsAndLinesBeforeAnyLabelAreReadAsCommands",
                "MOV P5 1\r\nFOO N9\r\n[goods]\r\n#ACT\r\nMOV P1 1\r\n[GLOBAL] ; x\r\n#SAY\r\nINC D2 1\r\n"
                "[@main]\r\nMOV P2 1 <$STR(M3)>\r\n",
                {"P5 write MOV 1", "N9 unknown FOO 2", "P1 write MOV 5", "D2 readwrite INC 8",
                 "M3 read text 10"}},
        RefCase{"BracesAndMarkupChangeNoLine",
                "[@a]\r\n{\r\n#ACT\r\nMOV P1 1\r\n  }  \r\n}\r\n#ACT\r\nMOV P2 1\r\n"
                "[@b]\r\n{dialog=FCO=243}\\\r\n[fail]\\ \\\r\nMOV P3 1 <$STR(P4)>\r\n",
                {"P1 write MOV 4", "P2 write MOV 8", "P4 read text 12"}}),
    [](const auto& info) { return std::string(info.param.behaviour); });

// The labels a file defines: "KEY marks block line", with "again N" for a label defined before
// in the same block (", same" when its lines are the first's) and "trigger" for item triggers.
TEST(LabelRules, FormsBlocksAndRepeats) {
    struct Case {
        const char* behaviour;
        std::string script;
        std::vector<std::string> expected;
    } cases[] = {
        {"forms",
         "[@main]\r\n[@@InPutString8] x\r\n[~InPutString8]\r\n[~@x](1,2)\r\n[@lj](120,80,60,20)\r\n"
         "[goods]\r\n[\\path\\file.txt]\r\n[@\x81]\r\n[@StdModeFunc3] FLASH(31)\r\n",
         {"MAIN @ 0 1 trigger", "INPUTSTRING8 @@ 0 2 trigger", "INPUTSTRING8 ~ 0 3", "X ~@ 0 4",
          "LJ @ 0 5 trigger", "STDMODEFUNC3 @ 0 9 trigger"}},
        {"repeats in one block or outside blocks only",
         "[@a]\r\nMOV P1 1\r\n[@A]\r\n MOV P1 1\r\n\r\n[@a]\r\nMOV P1 2\r\n[~a]\r\n[@@a]\r\n"
         "{\r\n[@a]\r\n[@b]\r\n}\r\n{\r\n[@a]\r\n{\r\n[@b]\r\n[@b]\r\n}\r\n}\r\n[@b]\r\n",
         {"A @ 0 1 trigger", "A @ 0 3 trigger again 1, same", "A @ 0 6 trigger again 1", "A ~ 0 8",
          "A @@ 0 9 trigger", "A @ 1 11 trigger", "B @ 1 12 trigger", "A @ 2 15 trigger", "B @ 2 17 trigger",
          "B @ 2 18 trigger again 17, same", "B @ 0 21 trigger"}},
    };
    for (const Case& c : cases) {
        FileScan scan;
        ScanScript(c.script, Letters::For(BuiltIn().Default(), BuiltIn().All()), scan);
        std::vector<std::string> got;
        for (const FoundLabel& l : scan.labels)
            got.push_back(l.key + " " + l.marks + " " + std::to_string(l.block) + " " + std::to_string(l.line) +
                          (l.trigger ? " trigger" : "") +
                          (l.firstLine ? " again " + std::to_string(l.firstLine) + (l.sameAsFirst ? ", same" : "") : ""));
        EXPECT_EQ(got, c.expected) << c.behaviour;
    }
}

TEST(ReferenceRules, ColumnsCountBytesOfTheStoredLine) {
    FileScan scan;
    ScanScript("[@m]\r\n#ACT\r\n\t MOV P1 <$STR(N12)>\r\n  CALCVAR HUMAN " JIFEN " + 1\r\n",
               Letters::For(BuiltIn().Default(), BuiltIn().All()), scan);
    ASSERT_EQ(scan.refs.size(), 3u);
    EXPECT_EQ(scan.refs[0].column, 7u);   // P1
    EXPECT_EQ(scan.refs[1].column, 16u);  // N12, inside the interpolation
    EXPECT_EQ(scan.refs[2].column, 11u);  // the kind word of the named variable
    EXPECT_EQ(scan.Text(scan.refs[0].text), "MOV P1 <$STR(N12)>");
}

TEST(ParseVariableName, TypedNames) {
    struct Row {
        const char* typed;
        const char* name;  // nullptr: not a variable name
        const char* family;
    } rows[] = {
        {"p01", "P1", "P"},          {" G100 ", "G100", "G"},   {"n$abc", "N$abc", "N$"},
        {"human 积分", "HUMAN 积分", "HUMAN"}, {"GLOBAL  x", "GLOBAL x", "GLOBAL"},
        {"xyz", nullptr, nullptr},   {"P", nullptr, nullptr},   {"12", nullptr, nullptr},
        {"P1a", nullptr, nullptr},   {"HUMAN", nullptr, nullptr},
    };
    for (const Row& r : rows) {
        auto parsed = ParseVariableName(r.typed);
        if (!r.name) {
            EXPECT_FALSE(parsed) << r.typed;
            continue;
        }
        ASSERT_TRUE(parsed) << r.typed;
        EXPECT_EQ(parsed->name, r.name);
        EXPECT_EQ(parsed->family, r.family);
    }
}

TEST(Profiles, BuiltInRangesAndAUsersFile) {
    Profiles p;
    ASSERT_TRUE(p.Find("GOM"));
    EXPECT_EQ(p.Find("gom")->RangeText('p'), "P0–P999");
    EXPECT_EQ(p.Find("classic")->RangeOf('P')->high, 9u);
    EXPECT_EQ(p.Find("classic")->RangeOf('U'), nullptr);
    EXPECT_EQ(p.Default().name, "wide");

    std::vector<tolvane::Said> errors;
    p.Load("; mine\n[myserver]\nbase = gom   ; a comment\nP = 0-49\nU = none\nX = 1-5+\nnamed = no\n"
           "[classic]\nD = 0-19\n[bad name]\nzzz\n[lf]\nQ = 9-1\n"
           "[myserver]\ninput-integer = m, N\ninput-string = S\nfill = [@BuyShopItem] N5, N6\nfill = @Login S9\n"
           "input-integer = 5\nfill = @x\nfill = @y Q\n",
           "engines.ini", errors);
    const Profile* mine = p.Find("myserver");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->RangeOf('P')->high, 49u);
    EXPECT_EQ(mine->RangeOf('G')->high, 999u);  // from the base
    EXPECT_EQ(mine->RangeOf('U'), nullptr);
    EXPECT_TRUE(mine->RangeOf('X')->extends);
    EXPECT_FALSE(mine->namedVariables);
    EXPECT_EQ(p.Find("classic")->RangeOf('D')->high, 19u);
    // Input families and filled labels; a label given again replaces the base's.
    EXPECT_EQ(mine->inputInteger, "MN");
    EXPECT_EQ(p.Find("gom")->inputInteger, "N");
    EXPECT_EQ(p.Find("wide")->inputInteger, "NM");
    const auto& fills = mine->Fills();
    const auto fill = std::find_if(fills.begin(), fills.end(),
                                   [](const LabelFill& f) { return f.label == "BUYSHOPITEM"; });
    ASSERT_NE(fill, fills.end());
    EXPECT_EQ(fill->variables, (std::vector<std::pair<char, std::uint32_t>>{{'N', 5}, {'N', 6}}));
    EXPECT_EQ(std::count_if(fills.begin(), fills.end(), [](const LabelFill& f) { return f.label == "LOGIN"; }), 1);
    EXPECT_EQ(p.Find("lf")->Fills().size(), 10u);  // the built-in ones, untouched
    EXPECT_EQ(tolvane::testing::EnglishOf(errors), (std::vector<std::string>{
                          "engines.ini:10: a profile name takes letters, digits, '-' and '_'",
                          "engines.ini:11: a setting outside a [profile] section",
                          "engines.ini:13: expected a range such as 0-999, or none",
                          "engines.ini:19: expected family letters such as N or N,M",
                          "engines.ini:20: expected a label and the variables it fills, such as @BUYSHOPITEM N0 N1",
                          "engines.ini:21: expected a label and the variables it fills, such as @BUYSHOPITEM N0 N1"}));
}

TEST(CommandTable, EveryRowIsWellFormed) {
    for (const CommandRule& rule : AllCommands()) {
        EXPECT_FALSE(rule.word.empty());
        EXPECT_EQ(FindCommand(rule.word), &rule) << rule.word << " is listed twice";
        for (const ArgRule& a : rule.args) EXPECT_GE(a.position, 1) << rule.word;
    }
    bool kindAndName = false;
    EXPECT_EQ(UseOf(*FindCommand("CALCVAR"), 1, &kindAndName), ArgUse::ReadWrite);
    EXPECT_TRUE(kindAndName);
    EXPECT_EQ(UseOf(*FindCommand("MOV"), 5), ArgUse::Read);
    EXPECT_EQ(FindCommand("FOOBAR"), nullptr);
}

// A small server: every script folder, an include chain, an item-trigger file and decoys.
class IndexTree : public ::testing::Test {
protected:
    void Script(const std::string& rel, const std::string& text) { WriteBytes(tmp_ / ("Mirserver/" + rel), text); }
    std::string Root() const { return (tmp_ / "Mirserver").string() + "\\"; }
    static std::vector<std::string> Names(const VarIndex& index) {
        std::vector<std::string> out;
        for (const Variable& v : index.variables) out.push_back(v.name);
        return out;
    }
    static std::vector<std::string> Findings(const VarIndex& index) {
        std::vector<std::string> out;
        for (const Finding& f : index.findings)
            out.push_back(std::string(FindingName(f.kind)) + " " + index.PathOf(f) + ":" + std::to_string(f.line));
        return out;
    }
    TempDir tmp_;
};

TEST_F(IndexTree, WalksEveryScriptFolderAndFollowsIncludes) {
    const std::string envir = "Mir200/Envir/";
    Script(envir + "QuestDiary/a.txt",
           "[@main]\r\n#ACT\r\nMOV P1 1\r\n#CALL [\\sub\\b.txt] @b\r\n#CALL [..\\Data\\out.txt] @o\r\n"
           "#CALL [\\nothere.txt] @n\r\n#CALL [..\\..\\..\\..\\escape.txt] @e\r\n[@MAIN]\r\n");
    Script(envir + "QuestDiary/sub/b.txt", "[@b]\r\n#IF\r\nEQUAL P1 1\r\n#CALL [\\A.TXT] @main\r\n");
    Script(envir + "Data/out.txt", "[@o]\r\n#ACT\r\nMOV P2 1\r\n");
    Script(envir + "Data/unused.txt", "[@o]\r\n#ACT\r\nMOV P8 1\r\n");
    WriteBytes(tmp_ / "escape.txt", "[@e]\r\n#ACT\r\nMOV P3 1\r\n");
    Script(envir + "QuestDiary/.backup/h.txt", "[@h]\r\n#ACT\r\nMOV P9 1\r\n");
    Script(envir + "QuestDiary/notes.doc", "[@h]\r\n#ACT\r\nMOV P9 1\r\n");
    Script(envir + "Npc_def/n.txt", "[@n]\r\n#ACT\r\nMOV P4 P5\r\n");
    Script(envir + "Function_def/f.TXT", "[@f]\r\n#ACT\r\nMOV G5 1\r\n");
    Script(envir + "Market_def/QFunction-0.txt",
           "[@StdModeFunc35]\r\n[@StdModeFunc3]\r\n#CALL [\\trig\\more.txt] @m\r\n");
    Script(envir + "QuestDiary/trig/more.txt", "[@StdModeFunc100]\r\n[@StdModeFunc100]\r\n[@StdModeFunc7x]\r\n");
    Script(envir + "MapQuest_def/QManage.txt", "[@Login]\r\n#ACT\r\nINC N7 1\r\n");
#ifndef _WIN32
    Script(envir + "NPC_DEF/m.txt", "[@m]\r\n#ACT\r\nMOV P5 1\r\n");  // a second spelling
    Script("elsewhere/l.txt", "[@l]\r\n#ACT\r\nMOV P6 1\r\n");
    fs::create_directory_symlink(tmp_ / "Mirserver/elsewhere", tmp_ / "Mirserver/Mir200/Envir/QuestDiary/link");
    // A link into a script folder holds nothing the walk does not read anyway.
    fs::create_directory_symlink(tmp_ / "Mirserver/Mir200/Envir/Npc_def", tmp_ / "Mirserver/Mir200/Envir/QuestDiary/npc");
#endif

    const VarIndex index = BuildIndex(Root());
    // The include that leads out of the server folder and the folder link are not read, and
    // say so.
    EXPECT_FALSE(index.complete);
    EXPECT_EQ(Names(index), (std::vector<std::string>{"P1", "P2", "P4", "P5", "N7", "G5"}));
    std::vector<std::string> files;
    for (const IndexedFile& f : index.files) files.push_back(f.relative);
    std::vector<std::string> expectedFiles = {
        envir + "Market_def/QFunction-0.txt", envir + "QuestDiary/a.txt", envir + "QuestDiary/sub/b.txt",
        envir + "QuestDiary/trig/more.txt",
#ifndef _WIN32
        envir + "NPC_DEF/m.txt",  // capitals sort first
#endif
        envir + "Npc_def/n.txt",
        envir + "MapQuest_def/QManage.txt",   envir + "Function_def/f.TXT", envir + "Data/out.txt"};
    EXPECT_EQ(files, expectedFiles);

    std::vector<std::uint32_t> triggers;
    for (const Trigger& t : index.triggers) triggers.push_back(t.number);
    EXPECT_EQ(triggers, (std::vector<std::uint32_t>{3, 35, 100}));

    const Variable* p1 = index.Find("p01");
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->writes, 1u);
    EXPECT_EQ(p1->reads, 1u);
    EXPECT_EQ(index.files[index.FileOf(p1->refs[1])].relative, envir + "QuestDiary/sub/b.txt");
    EXPECT_EQ(index.Find("P3"), nullptr);

    auto findings = Findings(index);
    for (const char* f : {"missing-include Mir200/Envir/QuestDiary/a.txt:6",
                          "unreadable Mir200/Envir/QuestDiary/a.txt:7",
#ifndef _WIN32
                          "unreadable Mir200/Envir/QuestDiary/link:0",
#endif
                          "duplicate-label Mir200/Envir/QuestDiary/a.txt:8",
                          "duplicate-label Mir200/Envir/QuestDiary/trig/more.txt:2",
                          "never-read Mir200/Envir/Npc_def/n.txt:3"})
        EXPECT_NE(std::find(findings.begin(), findings.end(), f), findings.end()) << f;
    EXPECT_EQ(std::find(findings.begin(), findings.end(), "unreadable Mir200/Envir/QuestDiary/npc:0"), findings.end());
    // A variable read and written, and G, which the server saves, are not findings.
    for (const Finding& f : index.findings) EXPECT_EQ(f.text.find("P1 "), std::string::npos) << f.text;
}

TEST_F(IndexTree, AnUnreadableFileIsAFindingAndTheRestIsStillIndexed) {
    Script("Mir200/Envir/QuestDiary/a.txt", "[@a]\r\n#ACT\r\nMOV P1 1\r\n");
    Script("Mir200/Envir/QuestDiary/b.txt", "[@b]\r\n#ACT\r\nMOV P2 1\r\n");
    Script("Mir200/Envir/QuestDiary/c.txt", "[@c]\r\n#ACT\r\nMOV P3 1\r\n");
    HeldFile held(tmp_ / "Mirserver/Mir200/Envir/QuestDiary/b.txt", HeldFile::Writing);
    ASSERT_TRUE(held.held());
    const VarIndex index = BuildIndex(Root());
    EXPECT_FALSE(index.complete);
    EXPECT_EQ(Names(index), (std::vector<std::string>{"P1", "P3"}));
    EXPECT_EQ(Findings(index), (std::vector<std::string>{"never-read Mir200/Envir/QuestDiary/a.txt:3",
                                                         "unreadable Mir200/Envir/QuestDiary/b.txt:0",
                                                         "never-read Mir200/Envir/QuestDiary/c.txt:3"}));
}

#ifndef _WIN32
// Special files are findings, read by nobody: nothing blocks on a FIFO or reads /dev/zero.
TEST_F(IndexTree, SpecialFilesAreUnreadableFindingsAndNothingWaits) {
    Script("Mir200/Envir/QuestDiary/a.txt", "[@a]\r\n#ACT\r\nMOV P1 1\r\n");
    fs::create_directories(tmp_ / "Mirserver/Mir200/Envir/Npc_def");
    ASSERT_EQ(mkfifo((tmp_ / "Mirserver/Mir200/Envir/QuestDiary/fifo.txt").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", tmp_ / "Mirserver/Mir200/Envir/Npc_def/zero.txt");
    const VarIndex index = BuildIndex(Root());
    EXPECT_FALSE(index.complete);
    EXPECT_EQ(Names(index), (std::vector<std::string>{"P1"}));
    std::vector<std::string> unreadable;
    for (const Finding& f : index.findings)
        if (f.kind == FindingKind::Unreadable) unreadable.push_back(index.PathOf(f) + ": " + f.text);
    ASSERT_EQ(unreadable.size(), 2u);
    // A link that leads out of the server folder is not read at all, whatever it leads to.
    EXPECT_TRUE(unreadable[0].starts_with("Mir200/Envir/Npc_def/zero.txt: Not read: ")) << unreadable[0];
    EXPECT_TRUE(unreadable[0].ends_with("leads to \"/dev/zero\", outside the server folder.")) << unreadable[0];
    EXPECT_TRUE(unreadable[1].starts_with("Mir200/Envir/QuestDiary/fifo.txt: Cannot open file ")) << unreadable[1];
    EXPECT_TRUE(unreadable[1].ends_with("Not a regular file.")) << unreadable[1];
}
#endif

TEST_F(IndexTree, FindingsRangesAndFreeNumbers) {
    Script("Mir200/Envir/QuestDiary/a.txt",
           "[@a]\r\n#IF\r\nEQUAL P3 1\r\nEQUAL G7 1\r\n#ACT\r\nMOV P12 1\r\nMOV P0 P1\r\nMOV P5 1\r\n"
           "MOV P1 1\r\nMOV A<$STR(S$" WANJIA ")> 1\r\nMOV S$" WANJIA " 1\r\nMOV U3 1\r\nFOOBAR P7\r\n"
           "MOV P9 1\r\nFOOBAR P9\r\nEQUAL P12 2\r\n");
    const Profiles profiles;
    IndexOptions options;
    options.profile = profiles.Find("classic");
    const VarIndex index = BuildIndex(Root(), options);
    EXPECT_EQ(Findings(index), (std::vector<std::string>{
                                   "never-written Mir200/Envir/QuestDiary/a.txt:3",  // P3
                                   "out-of-range Mir200/Envir/QuestDiary/a.txt:6",   // P12, once
                                   "never-read Mir200/Envir/QuestDiary/a.txt:7",     // P0
                                   "never-read Mir200/Envir/QuestDiary/a.txt:8",     // P5
                                   "computed-name Mir200/Envir/QuestDiary/a.txt:10",
                                   "out-of-range Mir200/Envir/QuestDiary/a.txt:12",  // no U in classic
                                   "never-read Mir200/Envir/QuestDiary/a.txt:12",    // U3
                               }));
    const auto p12 = std::find_if(index.findings.begin(), index.findings.end(),
                                  [](const Finding& f) { return f.kind == FindingKind::OutOfRange && f.subject == "P12"; });
    ASSERT_NE(p12, index.findings.end());
    EXPECT_EQ(FindingSentence(*p12, index.engine), "P12 is outside P0\xE2\x80\x93P9 of the classic engine (2 references)");
    // P7 and P9 are used by a command nothing here knows: neither free nor a finding, though
    // P9 is also written.
    const FamilyRange p = *options.profile->RangeOf('P');
    EXPECT_EQ(FormatRanges(FreeNumbers(index, "P", p)), "2, 4, 6, 8");
    EXPECT_FALSE(HasComputedNames(index, "P"));
    EXPECT_TRUE(HasComputedNames(index, "A"));
    EXPECT_EQ(FormatRanges(FreeNumbers(index, "D", *options.profile->RangeOf('D'))), "0-9");
    EXPECT_EQ(FormatRanges(FreeNumbers(index, "P", FamilyRange{0, 7})), "2, 4, 6");
    EXPECT_EQ(FormatRanges(FreeNumbers(index, "P", FamilyRange{0, 1})), "");
}

// A file of { } blocks, each entered on its own by #CALL: labels repeat from block to block by
// design, and every block's lines are read.
TEST_F(IndexTree, BlocksEnteredByCallRepeatLabels) {
    Script("Mir200/Envir/QuestDiary/a.txt",
           "[@main]\r\n#ACT\r\n#CALL [\\blocks.txt] @one\r\n#CALL [\\blocks.txt] @two\r\n");
    Script("Mir200/Envir/QuestDiary/blocks.txt",
           "[@one]\r\n{\r\n#ACT\r\nGOTO @next\r\n[@next]\r\n#ACT\r\nMOV P1 1\r\n}\r\n"
           "[@two]\r\n{\r\n#ACT\r\nGOTO @next\r\n[@next]\r\n#IF\r\nEQUAL P1 1\r\n[@next]\r\n#IF\r\nEQUAL P1 1\r\n}\r\n");
    const VarIndex index = BuildIndex(Root());
    EXPECT_TRUE(index.complete);
    const Variable* p1 = index.Find("P1");
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->writes, 1u);
    EXPECT_EQ(p1->reads, 2u);
    EXPECT_EQ(Findings(index), (std::vector<std::string>{"duplicate-label Mir200/Envir/QuestDiary/blocks.txt:16"}));
    EXPECT_TRUE(index.findings[0].sameAsFirst);
    EXPECT_EQ(index.findings[0].firstLine, 13u);
}

// A reference is in the label last opened above it, as the label is written; none above the
// first label, and files of their own keep their own labels.
TEST_F(IndexTree, EachLineKnowsItsLabel) {
    Script("Mir200/Envir/QuestDiary/a.txt",
           "MOV P9 1\r\n[@ Give ]\r\n#ACT\r\nMOV P1 1\r\n[~@back]\r\n{\r\n#ACT\r\nMOV P2 1\r\n}\r\n[@@InputInteger3]\r\n");
    Script("Mir200/Envir/QuestDiary/b.txt", "\r\n\r\n\r\nMOV P1 2\r\n");
    const VarIndex index = BuildIndex(Root());
    std::map<std::string, std::vector<std::string>> labels;
    for (const Variable& v : index.variables)
        for (std::uint32_t r : v.refs) {
            const std::uint32_t file = index.FileOf(r);
            labels[v.name].push_back(index.files[file].relative.substr(std::string("Mir200/Envir/QuestDiary/").size()) +
                                     ":" + std::string(index.LabelNameAt(file, index.refs[r].line)));
        }
    EXPECT_EQ(labels, (std::map<std::string, std::vector<std::string>>{
                          {"P1", {"a.txt:[@Give]", "b.txt:"}},
                          {"P2", {"a.txt:[~@back]"}},
                          {"M3", {"a.txt:[@@InputInteger3]"}},
                          {"N3", {"a.txt:[@@InputInteger3]"}},
                          {"P9", {"a.txt:"}}}));
    EXPECT_FALSE(index.LabelAt(99, 1));
}

// Everything an index says, as text, with files by path: two indexes of the same files say the
// same.
std::string Render(const VarIndex& index) {
    std::string out = std::string(index.complete ? "complete" : "incomplete") + "\n";
    for (const IndexedFile& f : index.files) out += "file " + f.relative + (f.kind == FileKind::NpcList ? " npc" : "") + "\n";
    for (const Variable& v : index.variables) {
        out += v.name + " " + v.family + " " + std::to_string(v.reads) + "/" + std::to_string(v.writes) + "\n";
        for (std::uint32_t r : v.refs) {
            const Reference& ref = index.refs[r];
            const std::uint32_t file = index.FileOf(r);
            out += "  " + index.files[file].relative + ":" + std::to_string(ref.line) + ":" + std::to_string(ref.column) +
                   " " + std::string(RoleName(ref.role)) + " " + index.commands[ref.command] + " " +
                   std::string(index.LabelNameAt(file, ref.line)) + (ref.startsRun ? " run" : "") + " | " +
                   std::string(index.Text(ref.text)) + "\n";
        }
    }
    for (const Trigger& t : index.triggers)
        out += "trigger " + std::to_string(t.number) + " " + index.files[t.file].relative + ":" + std::to_string(t.line) +
               " " + std::string(index.Text(t.text)) + "\n";
    for (const Finding& f : index.findings)
        out += "finding " + FindingSentence(f, index.engine) + " @ " + index.PathOf(f) + ":" + std::to_string(f.line) + "\n";
    for (const std::string& f : index.computedFamilies) out += "computed " + f + "\n";
    for (const std::string& f : index.runFamilies) out += "run " + f + "\n";
    const LabelMap labels(index);
    for (std::uint32_t l = 0; l < labels.LabelCount(); ++l) {
        const std::uint32_t file = labels.FileOf(l);
        out += "label " + index.files[file].relative + ":" + std::to_string(index.labels[l].line) + " " +
               std::string(index.LabelName(l)) + " block " + std::to_string(index.LabelBlock(l)) + "\n";
    }
    for (const LabelMap::Place& p : labels.Places()) {
        const LabelUse& u = labels.Use(p);
        out += "place " + index.files[p.file].relative + ":" + std::to_string(u.line) + ":" + std::to_string(u.column) +
               " " + std::string(LabelFormName(u.Form())) + " " + std::string(labels.Word(p)) + " " +
               std::string(labels.Target(p)) + " -> " +
               (p.label == LabelMap::kNone ? std::string("none")
                                           : index.files[labels.FileOf(p.label)].relative + ":" +
                                                 std::to_string(index.labels[p.label].line)) +
               " " + std::string(LabelMap::ReachName(p.reach)) + (u.computed ? " computed" : "") + "\n";
    }
    return out;
}

// A re-index takes what did not change from the index before and reads only the rest, and says
// what a full index of the new tree says: after a change, a deletion, a new file, a renamed
// folder, a file that includes one that is gone, an item-trigger file that now reaches a kept
// file's triggers, and a kept file read only in part.
TEST_F(IndexTree, ReindexReadsOnlyWhatChangedAndEqualsAFullIndex) {
    const std::string q = "Mir200/Envir/QuestDiary/";
    Script(q + "a.txt", "[@main]\r\n#ACT\r\nMOV P1 1\r\nMOV A<$STR(S$x)> 1\r\nSPLIT S$a , S31\r\n#CALL [\\sub\\b.txt] @b\r\n[@main]\r\n");
    Script(q + "sub/b.txt", "[@b]\r\n#IF\r\nEQUAL P1 1\r\n#ACT\r\nMOV N$名 2\r\n");
    Script(q + "c.txt", "[@c]\r\n#ACT\r\nMOV P2 1\r\n#CALL [\\d.txt] @d\r\n");
    Script(q + "d.txt", "[@d]\r\n#ACT\r\nMOV P3 1\r\n");
    Script(q + "old/e.txt", "[@e]\r\n#ACT\r\nMOV P4 1\r\n");
    Script("Mir200/Envir/Market_def/QFunction-0.txt", "[@StdModeFunc5]\r\n#ACT\r\nMOV G5 1\r\n");
    Script(q + "t.txt", "[@StdModeFunc7]\r\n#ACT\r\nMOV G7 1\r\n");
    Script(q + "nul.txt", std::string("[@z]\r\n#ACT\r\nMOV P5 1\r\n\0MOV P6 1\r\n", 33));
    IndexOptions keep;
    keep.reindexable = true;
    const VarIndex before = BuildIndex(Root(), keep);
    EXPECT_EQ(before.filesRead, before.files.size());
    EXPECT_EQ(before.triggers.size(), 1u);

    Script(q + "sub/b.txt", "[@b]\r\n#IF\r\nEQUAL P1 1\r\n#ACT\r\nMOV N$名 2\r\nMOV P9 9\r\n");  // changed
    std::filesystem::remove(tmp_ / ("Mirserver/" + q + "d.txt"));                               // gone
    Script(q + "new.txt", "[@n]\r\n#ACT\r\nMOV P2 5\r\n");                                       // new
    Script("Mir200/Envir/Market_def/QFunction-0.txt", "[@StdModeFunc5]\r\n#ACT\r\nMOV G5 1\r\n#CALL [\\t.txt] @x\r\n");
    std::filesystem::rename(tmp_ / ("Mirserver/" + q + "old"), tmp_ / ("Mirserver/" + q + "renamed"));
    IndexOptions again = keep;
    again.previous = &before;
    const VarIndex reindexed = BuildIndex(Root(), again);
    const VarIndex full = BuildIndex(Root());
    EXPECT_EQ(Render(reindexed), Render(full));
    EXPECT_EQ(reindexed.filesRead, 4u);  // b.txt, new.txt, renamed/e.txt, QFunction-0.txt
    EXPECT_EQ(reindexed.triggers.size(), 2u);
    EXPECT_NE(Render(reindexed).find("MOV P9 9"), std::string::npos);
    EXPECT_EQ(std::count_if(reindexed.findings.begin(), reindexed.findings.end(),
                            [](const Finding& f) { return f.kind == FindingKind::MissingInclude; }),
              1);

    // Nothing changed: nothing is read, and a re-index of a re-index is the same again.
    IndexOptions third = keep;
    third.previous = &reindexed;
    const VarIndex same = BuildIndex(Root(), third);
    EXPECT_EQ(same.filesRead, 0u);
    EXPECT_EQ(Render(same), Render(full));
    EXPECT_EQ(same.texts.BlockCount(), reindexed.texts.BlockCount());  // nothing stored again
    EXPECT_EQ(same.labelNames, reindexed.labelNames);
    EXPECT_EQ(same.includes, reindexed.includes);
}

// A changed name table is read again with the Lua files that use the fields that changed, and
// no others; a changed wrapper may change what any call names: every Lua file is read again.
TEST_F(IndexTree, ReindexAfterANameTableOrAWrapperChanged) {
    const std::string m = "Mir200/Envir/Market_Def/";
    Script(m + "cfg.lua", "VarCfg = { A = \"U1\", B = \"U2\", C_1 = \"U5\" }\n");
    Script(m + "one.lua", "getplaydef(actor, VarCfg.A)\n");
    Script(m + "two.lua", "getplaydef(actor, VarCfg.B)\nsetint(actor, VarCfg.B)\n");
    Script(m + "three.lua", "getplaydef(actor, VarCfg[\"C_\" .. n])\n");
    Script(m + "lib.lua", "function setint(actor, name) setplaydef(actor, name, 1) end\n");
    IndexOptions keep;
    keep.reindexable = true;
    const VarIndex before = BuildIndex(Root(), keep);
    ASSERT_TRUE(before.Find("U1"));

    struct Case {
        const char* file;
        const char* text;
        std::size_t read;
    };
    const Case cases[] = {
        {"cfg.lua", "VarCfg = { A = \"U3\", B = \"U2\", C_1 = \"U5\" }\n", 2},           // cfg and one
        {"cfg.lua", "VarCfg = { A = \"U3\", B = \"U2\", C_1 = \"U5\", C_2 = \"U6\" }\n", 2},  // cfg and three
        {"one.lua", "getplaydef(actor, VarCfg.B)\n", 2},  // one, and cfg: B's uses changed
        {"lib.lua", "function setint(actor, name) setplaydef(actor, \"N\" .. name, 1) end\n", 5},
    };
    const VarIndex* prev = &before;
    std::vector<VarIndex> made;
    made.reserve(std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Script(m + c.file, c.text);
        IndexOptions again = keep;
        again.previous = prev;
        made.push_back(BuildIndex(Root(), again));
        EXPECT_EQ(made.back().filesRead, c.read);
        EXPECT_EQ(Render(made.back()), Render(BuildIndex(Root())));
        prev = &made.back();
    }
    EXPECT_FALSE(made.back().Find("U1"));
    EXPECT_TRUE(made.back().Find("U6"));
}

// Lua files in a re-index, taken as they were or read again, and their computed names (one
// reference per family each, one finding per place naming them all), item triggers and a file
// the engine cannot load, give what a full index gives; told of a new .lua file, it sees it.
TEST_F(IndexTree, ReindexOfLuaFilesEqualsAFullIndex) {
    const std::string q = "Mir200/Envir/QuestDiary/";
    Script(q + "a.lua", "local v = \"P1\"\nsetplaydef(actor, v, 1)\nsetplaydef(actor, name, 1)\n");
    // Kept: its computed names and its item trigger replayed.
    Script(q + "b.LUA", "getsysvar(\"G1\") getsysvar(x) function stdmodefunc3() end\nx = [[ [[ ]]\n");
    Script(q + "c.txt", "[@c]\r\n#ACT\r\nMOV P1 2\r\n");
    IndexOptions keep;
    keep.reindexable = true;
    const VarIndex before = BuildIndex(Root(), keep);
    ASSERT_TRUE(before.Find("P1"));
    EXPECT_EQ(before.Find("P1")->refs.size(), 2u);
    EXPECT_TRUE(HasComputedNames(before, "U"));

    Script(q + "a.lua", "setplaydef(actor, \"U\" .. i, 1)\ngetplaydef(actor, \"P2\")\nfunction stdmodefunc4() end\n");
    IndexOptions again = keep;
    again.previous = &before;
    const VarIndex reindexed = BuildIndex(Root(), again);
    const VarIndex full = BuildIndex(Root());
    EXPECT_EQ(Render(reindexed), Render(full));
    EXPECT_EQ(reindexed.filesRead, 1u);  // b.LUA names nothing that a.lua gives or gave
    EXPECT_FALSE(HasComputedNames(full, "P"));
    EXPECT_TRUE(HasComputedNames(full, "U"));
    EXPECT_TRUE(HasComputedNames(full, "I"));
    std::vector<std::string> computed;
    for (const Finding& f : reindexed.findings)
        if (f.kind == FindingKind::ComputedName) computed.push_back(FindingSentence(f, reindexed.engine));
    EXPECT_EQ(computed, (std::vector<std::string>{
                            "U<\"U\" .. i>: the number is computed at run time, so which U variables are free is uncertain",
                            "<x>: the name is computed at run time, so which A, G and I variables are free is uncertain"}));
    EXPECT_EQ(reindexed.triggers.size(), 2u);

    Script(q + "d.lua", "setsysvar(\"A9\", 1)\n");
    const std::vector<std::string> told = {tolvane::platform::FileSystem().NativePath(Root() + "Mir200\\Envir\\QuestDiary\\d.lua")};
    IndexOptions notified = keep;
    notified.previous = &reindexed;
    notified.changes = &told;
    const VarIndex withNew = BuildIndex(Root(), notified);
    EXPECT_EQ(Render(withNew), Render(BuildIndex(Root())));
    EXPECT_TRUE(withNew.Find("A9"));
}

// A name table's file changed: the uses of its fields in files that did not change name the
// new values, as a full index has them.
TEST_F(IndexTree, ReindexOfANameTableReadsItsUsesAgain) {
    const std::string q = "Mir200/Envir/QuestDiary/";
    Script(q + "cfg.lua", "Cfg = { K = \"P7\" }\n");
    Script(q + "use.lua", "setplaydef(actor, Cfg.K, 1)\ngetplaydef(actor, Cfg[\"K\"])\n");
    IndexOptions keep;
    keep.reindexable = true;
    const VarIndex before = BuildIndex(Root(), keep);
    ASSERT_TRUE(before.Find("P7"));
    EXPECT_EQ(before.Find("P7")->refs.size(), 3u);

    Script(q + "cfg.lua", "Cfg = {}\nCfg.K = \"P8\"\n");
    IndexOptions again = keep;
    again.previous = &before;
    const VarIndex reindexed = BuildIndex(Root(), again);
    EXPECT_EQ(Render(reindexed), Render(BuildIndex(Root())));
    EXPECT_FALSE(reindexed.Find("P7"));
    ASSERT_TRUE(reindexed.Find("P8"));
    EXPECT_EQ(reindexed.Find("P8")->refs.size(), 3u);
}

// A field no definition gives is nil at run time, said so only where nothing else may give it:
// a table that gets keys made at run time, or a local of the same name, leaves it computed.
TEST_F(IndexTree, LuaFieldNoTableDefines) {
    const std::string q = "Mir200/Envir/QuestDiary/";
    Script(q + "cfg.lua",
           "Cfg = { K = \"A1\", N = 10 }\nfunction Cfg.f() end\nOpen = {}\nOpen.K = \"A2\"\nfor k, v in pairs(x) do Open[k] = v end\n");
    Script(q + "use.lua",
           "getsysvar(Cfg.Missing)\n"          // nil
           "getsysvar(Cfg[\"Miss_\" .. n])\n"  // no key starts so: nil
           "getsysvar(Cfg.N)\n"                // a number: the engine gets 10, no name, as getsysvar(10)
           "getsysvar(Cfg.f)\n"                // a function
           "getsysvar(Open.Missing)\n"         // may be made at run time
           "getsysvar(Nowhere.K)\n");          // no such table: a parameter, a table of another program
    Script(q + "use2.lua", "function g(Cfg) getsysvar(Cfg.Missing) end\n");  // a local of the name
    const VarIndex index = BuildIndex(Root());
    std::string said;
    for (const Finding& f : index.findings)
        if (f.kind == FindingKind::ComputedName) said += std::to_string(f.line) + (f.noField ? "nil " : "computed ");
    EXPECT_EQ(said, "1nil 2nil 4computed 5computed 6computed 1computed ");
    ASSERT_TRUE(index.Find("A1"));
    EXPECT_TRUE(index.Find("A2"));
}

// Told by the system which paths changed, a re-index looks at those alone, and says what a
// full index says: about variables gone, new and spelled anew, a computed name, an item
// trigger, and past paths of no matter (an editor's backup). A change it cannot follow by
// itself (a new script, a missing include made, a path not spelled below the server folder)
// makes it compare every file.
TEST_F(IndexTree, ReindexToldWhatChangedLooksAtThoseFilesAlone) {
    const std::string q = "Mir200/Envir/QuestDiary/";
    const std::string include = "#CALL [\\..\\Other\\x.txt] @x\r\n";
    Script(q + "a.txt", "[@main]\r\n#ACT\r\nMOV N$Gold 1\r\nMOV P1 1\r\nMOV P8 1\r\n" + include);
    Script(q + "b.txt", "[@b]\r\n#IF\r\nEQUAL n$GOLD 1\r\nEQUAL P1 1\r\n#ACT\r\nMOV N$Other 1\r\n");
    Script("Mir200/Envir/Market_def/QFunction-0.txt", "[@StdModeFunc5]\r\n#ACT\r\nMOV G5 1\r\n#CALL [\\b.txt] @b\r\n");
#ifndef _WIN32
    Script(q + "back\\slash.txt", "[@s]\r\n#ACT\r\nMOV P6 1\r\n");  // a backslash is a character of a Linux name
    const std::string slashNamed = tolvane::platform::FileSystem().NativePath(Root() + "Mir200\\Envir\\QuestDiary") + "/back\\slash.txt";
#endif
    IndexOptions keep;
    keep.reindexable = true;
    auto previous = std::make_unique<VarIndex>(BuildIndex(Root(), keep));
    EXPECT_TRUE(previous->complete);
    auto named = [&](const std::string& relative) {
        std::string path = relative;
        std::replace(path.begin(), path.end(), '/', '\\');
        return tolvane::platform::FileSystem().NativePath(Root() + path);
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> told;
    };
    const Step steps[] = {
        {"a variable gone, one new, a first spelling changed, a computed name",
         [&] { Script(q + "a.txt", "[@main]\r\n#ACT\r\nMOV n$GOLD 1\r\nMOV P2 1\r\nMOV A<$STR(S$x)> 1\r\n" + include); },
         {named(q + "a.txt")}},
        {"the first spelling gone, to a file kept",
         [&] { Script(q + "a.txt", "[@main]\r\n#ACT\r\nMOV P2 1\r\n" + include); },
         {named(q + "a.txt")}},
        {"an item trigger the trigger file reaches; a backup",
         [&] {
             Script(q + "b.txt", "[@b]\r\n#IF\r\nEQUAL n$GOLD 1\r\n[@StdModeFunc9]\r\n#ACT\r\nMOV N$Other 2\r\n");
             Script(q + "b.txt~", "MOV P77 1\r\n");
         },
         {named(q + "b.txt"), named(q + "b.txt~")}},
#ifndef _WIN32
        {"a file whose name holds a backslash", [&] { Script(q + "back\\slash.txt", "[@s]\r\n#ACT\r\nMOV P7 1\r\n"); }, {slashNamed}},
#endif
        {"a path spelled elsewhere", [&] { Script(q + "b.txt", "[@b]\r\n#IF\r\nEQUAL n$GOLD 1\r\n#ACT\r\nMOV N$Other 3\r\n"); },
         {"/elsewhere/" + q + "b.txt"}},
        {"a new script", [&] { Script(q + "c.txt", "[@c]\r\n#ACT\r\nMOV P3 1\r\n"); }, {named(q + "c.txt")}},
        {"a missing include made", [&] { Script("Mir200/Envir/Other/x.txt", "[@x]\r\n#ACT\r\nMOV P4 1\r\n"); },
         {named("Mir200/Envir/Other/x.txt")}},
    };
    for (const Step& step : steps) {
        step.change();
        IndexOptions told = keep;
        told.previous = previous.get();
        told.changes = &step.told;
        told.mayTakePrevious = true;  // the index before is not used again: its tables may be taken
        auto reindexed = std::make_unique<VarIndex>(BuildIndex(Root(), told));
        const VarIndex full = BuildIndex(Root());
        EXPECT_EQ(Render(*reindexed), Render(full)) << step.what;
        EXPECT_EQ(reindexed->filesRead, 1u) << step.what;
        for (const Variable& v : reindexed->variables) EXPECT_EQ(reindexed->Find(v.name), &v) << step.what << ": " << v.name;
        previous = std::move(reindexed);
    }
    EXPECT_NE(Render(*previous).find("N$GOLD"), std::string::npos);  // spelled as b.txt spells it now

    // A file the system said nothing of is taken as it was: the notifications are trusted.
    Script(q + "b.txt", "[@b]\r\n#ACT\r\nMOV P55 1\r\n");
    Script(q + "a.txt", "[@main]\r\n#ACT\r\nMOV P2 2\r\n" + include);
    const std::vector<std::string> onlyA = {named(q + "a.txt")};
    IndexOptions told = keep;
    told.previous = previous.get();
    told.changes = &onlyA;
    const VarIndex reindexed = BuildIndex(Root(), told);
    EXPECT_EQ(reindexed.filesRead, 1u);
    EXPECT_FALSE(reindexed.Find("P55"));

    // The folder above every script moved away: told only of the folder, it sees them gone.
    std::filesystem::rename(tmp_ / "Mirserver/Mir200", tmp_ / "Mirserver/Mir201");
    const std::vector<std::string> moved = {named("Mir200"), named("Mir201")};
    told.previous = &reindexed;
    told.changes = &moved;
    EXPECT_EQ(Render(BuildIndex(Root(), told)), Render(BuildIndex(Root())));
}

// What notifications cannot say, a re-index finds anyway: a file an include pulls in from
// outside Mir200\Envir (where no watch is) is looked at every time; a named variable whose
// first spelling went with a file removed is spelled as the next file spells it, when the
// re-index must go through every file; a file renamed only in letter case takes its place.
TEST_F(IndexTree, ReindexFindsWhatNotificationsCannotSay) {
    const std::string q = "Mir200/Envir/QuestDiary/";
    Script(q + "a.txt", "[@a]\r\n#ACT\r\nMOV N$Gold 1\r\n#CALL [\\..\\..\\x.txt] @x\r\n");
    Script(q + "b.txt", "[@b]\r\n#IF\r\nEQUAL n$GOLD 1\r\n");
    Script(q + "c.txt", "[@c]\r\n#ACT\r\nMOV P9 1\r\n");
    Script("Mir200/x.txt", "[@x]\r\n#ACT\r\nMOV P3 1\r\n");
    IndexOptions keep;
    keep.reindexable = true;
    auto previous = std::make_unique<VarIndex>(BuildIndex(Root(), keep));
    auto named = [&](const std::string& relative) {
        std::string path = relative;
        std::replace(path.begin(), path.end(), '/', '\\');
        return tolvane::platform::FileSystem().NativePath(Root() + path);
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> told;  // below the server folder, named once the change is made
    };
    const Step steps[] = {
        {"the included file outside Mir200\\Envir, named by nothing",
         [&] { Script("Mir200/x.txt", "[@x]\r\n#ACT\r\nMOV P4 1\r\n"); }, {}},
        {"the first spelling's line gone, and a file removed",
         [&] {
             Script(q + "a.txt", "[@a]\r\n#ACT\r\nMOV P1 1\r\n#CALL [\\..\\..\\x.txt] @x\r\n");
             std::filesystem::remove(tmp_ / ("Mirserver/" + q + "c.txt"));
         },
         {q + "a.txt", q + "c.txt"}},
        {"a file renamed in letter case",
         [&] { std::filesystem::rename(tmp_ / ("Mirserver/" + q + "b.txt"), tmp_ / ("Mirserver/" + q + "B.txt")); },
         {q + "b.txt", q + "B.txt"}},
    };
    for (const Step& step : steps) {
        step.change();
        std::vector<std::string> paths;
        for (const std::string& relative : step.told) paths.push_back(named(relative));
        IndexOptions told = keep;
        told.previous = previous.get();
        told.changes = &paths;
        auto reindexed = std::make_unique<VarIndex>(BuildIndex(Root(), told));
        EXPECT_EQ(Render(*reindexed), Render(BuildIndex(Root()))) << step.what;
        previous = std::move(reindexed);
    }
    EXPECT_TRUE(previous->Find("P4"));
    ASSERT_TRUE(previous->Find("N$GOLD"));
    EXPECT_EQ(previous->Find("N$GOLD")->name, "N$GOLD");
}

// Edits at random, each told as the watcher tells it, leave the index what a full index of the
// tree gives: references come and go, named variables change their first spelling, item
// triggers and repeated labels move, computed names and runs appear.
TEST_F(IndexTree, RandomEditsToldOneByOneEqualAFullIndex) {
    const std::string q = "Mir200/Envir/QuestDiary/";
    const std::vector<std::string> pool = {
        "MOV P1 1", "EQUAL P1 2", "MOV P2 P3", "INC P400 1", "MOV N$Gold 1", "EQUAL n$GOLD 1", "MOV n$gold 2",
        "CALCVAR HUMAN Abc + 1", "CALCVAR human ABC + 1", "MOV A<$STR(S$x)> 1", "SPLIT S$a , S31", "MOV P1200 1",
        "FOO P5 1", "[@main]", "[@StdModeFunc3]", "[@StdModeFunc4]", "#IF", "#ACT", "#SAY", "hello <$STR(P7)>",
        "MOV N$\xB7\xD6 1", "EQUAL N$\xB7\xD6 2", "MOV G9 1", "EQUAL S$Only 1", "{", "}", "GOTO @main",
        "DELAYGOTO 5 @StdModeFunc3", "<go/@MAIN> <x/@b>", "(@buy @sell)", "[@b]", "MOV S$x @b"};
    const std::vector<std::string> files = {q + "a.txt", q + "b.txt", q + "c.txt", q + "sub/d.txt",
                                            "Mir200/Envir/Market_def/QFunction-0.txt"};
    std::mt19937 random(7);
    const auto base = std::filesystem::file_time_type::clock::now();
    auto write = [&](std::size_t f, int step) {
        std::string text = files[f].find("QFunction") != std::string::npos ? "[@StdModeFunc1]\r\n#CALL [\\a.txt] @a\r\n" : "";
        const std::size_t count = random() % 12;
        for (std::size_t i = 0; i < count; ++i) text += pool[random() % pool.size()] + "\r\n";
        Script(files[f], text);
        // Told apart from the write before even where the clock is coarse.
        std::filesystem::last_write_time(tmp_ / ("Mirserver/" + files[f]), base + std::chrono::seconds(step));
    };
    for (std::size_t f = 0; f < files.size(); ++f) write(f, 0);
    IndexOptions keep;
    keep.reindexable = true;
    auto previous = std::make_unique<VarIndex>(BuildIndex(Root(), keep));
    for (int step = 1; step <= 60; ++step) {
        const std::size_t f = random() % files.size();
        write(f, step);
        std::string path = files[f];
        std::replace(path.begin(), path.end(), '/', '\\');
        const std::vector<std::string> told = {tolvane::platform::FileSystem().NativePath(Root() + path)};
        IndexOptions again = keep;
        again.previous = previous.get();
        again.changes = &told;
        auto reindexed = std::make_unique<VarIndex>(BuildIndex(Root(), again));
        const VarIndex full = BuildIndex(Root());
        ASSERT_EQ(Render(*reindexed), Render(full)) << "step " << step << ", " << files[f];
        ASSERT_EQ(reindexed->filesRead, 1u) << "step " << step;
        for (const Variable& v : reindexed->variables) ASSERT_EQ(reindexed->Find(tolvane::platform::DecodeScriptText(v.name)), &v) << v.name;
        previous = std::move(reindexed);
    }
}

TEST_F(IndexTree, NotAServerFolderSaysWhichToChoose) {
    Script("Mir200/Envir/QuestDiary/a.txt", "");
    EXPECT_FALSE(ServerFolderProblem(Root()));
    const auto inMir200 = ServerFolderProblem((tmp_ / "Mirserver/Mir200").string() + "\\");
    ASSERT_TRUE(inMir200);
    EXPECT_NE(inMir200->find("choose the folder that holds Mir200"), std::string::npos) << *inMir200;
    EXPECT_NE(inMir200->find("Mirserver\""), std::string::npos) << *inMir200;
    const auto inEnvir = ServerFolderProblem((tmp_ / "Mirserver/Mir200/Envir").string() + "\\");
    ASSERT_TRUE(inEnvir);
    EXPECT_NE(inEnvir->find("Mirserver\""), std::string::npos) << *inEnvir;
    const auto elsewhere = ServerFolderProblem(tmp_.path().string() + "\\");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->find("choose"), std::string::npos) << *elsewhere;
}

TEST_F(IndexTree, CancelStopsWithAnIncompleteIndex) {
    for (int i = 0; i < 50; ++i)
        Script("Mir200/Envir/QuestDiary/q" + std::to_string(i) + ".txt", "[@a]\r\n#ACT\r\nMOV P1 1\r\n");
    std::atomic<bool> cancel{true};
    IndexOptions options;
    options.cancel = &cancel;
    const VarIndex index = BuildIndex(Root(), options);
    EXPECT_FALSE(index.complete);
    EXPECT_TRUE(index.variables.empty());
}

// What `check` says of each kind of finding.
TEST(FindingSentence, EachKindInOneSentence) {
    auto make = [](FindingKind kind, std::string subject, std::string range = "", std::uint32_t first = 0) {
        Finding f;
        f.kind = kind;
        f.subject = std::move(subject);
        f.range = std::move(range);
        f.firstLine = first;
        return f;
    };
    Finding unreadable = make(FindingKind::Unreadable, "");
    unreadable.text = "Cannot open file \"/s/a.txt\". Permission denied.";
    const std::pair<Finding, std::string> cases[] = {
        {make(FindingKind::NeverWritten, "P7"), "P7 is read but never written"},
        {make(FindingKind::NeverRead, "HUMAN \xE7\xA7\xAF\xE5\x88\x86"), "HUMAN \xE7\xA7\xAF\xE5\x88\x86 is written but never read"},
        {make(FindingKind::OutOfRange, "P1000", "P0\xE2\x80\x93P999"), "P1000 is outside P0\xE2\x80\x93P999 of the wide engine"},
        {make(FindingKind::OutOfRange, "B3"), "B3: the wide engine has no B variables"},
        {make(FindingKind::ComputedName, "a<$STR(S$x)>"),
         "a<$STR(S$x)>: the number is computed at run time, so which A variables are free is uncertain"},
        {make(FindingKind::DuplicateLabel, "[@main]", "", 4), "[@main] is defined again; only the first, at line 4, runs"},
        {make(FindingKind::MissingInclude, "\\x.txt"), "\"\\x.txt\" does not exist"},
        {unreadable, unreadable.text},
    };
    for (const auto& [finding, sentence] : cases) EXPECT_EQ(FindingSentence(finding, "wide"), sentence);
}

// A named variable is one whatever the case of its ASCII letters, but the second byte of a
// double-byte character is never a letter: 0x81 0x61 and 0x81 0x41 are two characters.
TEST_F(IndexTree, NamedVariablesMatchAsciiCaseButNotTrailBytes) {
    Script("Mir200/Envir/QuestDiary/a.txt",
           "[@main]\r\n#ACT\r\nMOV N$Gold 1\r\nMOV n$GOLD 2\r\nMOV N$\x81\x61 1\r\nMOV N$\x81\x41 1\r\n"
           "CALCVAR human Abc + 1\r\nCALCVAR HUMAN abc + 1\r\n");
    const VarIndex index = BuildIndex(Root());
    EXPECT_EQ(Names(index), (std::vector<std::string>{"N$Gold", "N$\x81\x41", "N$\x81\x61", "HUMAN Abc"}));
    for (const Variable& v : index.variables)
        EXPECT_EQ(v.refs.size(), v.name.rfind("N$\x81", 0) == 0 ? 1u : 2u) << v.name;
}

// Enough files for the reading threads, and more variables than 16 bits can number.
TEST_F(IndexTree, ManyFilesAndVariablesKeepEveryListInFileOrder) {
    constexpr int kFiles = 40, kNamed = 70000;
    for (int i = 0; i < kFiles; ++i)
        Script("Mir200/Envir/QuestDiary/q" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt",
               "[@a]\r\n#ACT\r\nMOV P1 " + std::to_string(i) + "\r\nMOV P1 P2\r\n");
    std::string many = "[@a]\r\n#ACT\r\n";
    for (int i = 0; i < kNamed; ++i) many += "MOV N$v" + std::to_string(i) + " 1\r\n";
    Script("Mir200/Envir/QuestDiary/q20.txt", many);
    const VarIndex index = BuildIndex(Root());
    ASSERT_TRUE(index.complete);
    ASSERT_EQ(index.variables.size(), kNamed + 2u);

    const Variable* p1 = index.Find("P1");
    ASSERT_TRUE(p1);
    ASSERT_EQ(p1->refs.size(), 2u * (kFiles - 1));
    for (std::size_t k = 0; k < p1->refs.size(); ++k) {
        const std::uint32_t file = index.FileOf(p1->refs[k]);
        EXPECT_EQ(file, k / 2 + (k / 2 >= 20 ? 1 : 0)) << k;  // q20 holds no P1
        EXPECT_EQ(index.refs[p1->refs[k]].line, 3 + k % 2) << k;
        EXPECT_EQ(index.Text(index.refs[p1->refs[k]].text),
                  k % 2 ? "MOV P1 P2" : "MOV P1 " + std::to_string(file)) << k;
    }
    for (int i : {0, 65534, 65535, 69999}) {
        const Variable* v = index.Find("N$v" + std::to_string(i));
        ASSERT_TRUE(v) << i;
        ASSERT_EQ(v->refs.size(), 1u);
        EXPECT_EQ(index.files[index.FileOf(v->refs[0])].relative, "Mir200/Envir/QuestDiary/q20.txt");
        EXPECT_EQ(index.refs[v->refs[0]].line, 3u + i);
    }
}

// Lines go into blocks that never move, from several threads at once.
TEST(TextStore, WritersFillBlocksOfTheirOwnAndEveryLineReadsBack) {
    TextStore store;
    std::vector<std::pair<std::uint32_t, std::string>> added[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            TextStore::Writer writer(store);
            for (int i = 0; i < 40000; ++i) {  // about 3 MiB each: over a block's end
                const std::string line = std::string(i % 150, static_cast<char>('a' + t)) + std::to_string(i);
                added[t].emplace_back(writer.Add(line), line);
            }
        });
    for (auto& t : threads) t.join();
    for (const auto& list : added)
        for (const auto& [id, line] : list) ASSERT_EQ(store.Get(id), line);
    const std::string longest(0x9000, 'x');  // kept to 0x7FFF bytes
    EXPECT_EQ(store.Get(store.Add(longest)), longest.substr(0, 0x7FFF));
}

// The checked-in fixture server shows every kind of reference, every name position, sections,
// comments, prefixes, case and leading zeros, includes, computed names and duplicate labels. Its
// index, one line per reference, trigger and finding, is kept beside it; the lines are sorted,
// so that the file system's listing order does not matter.
TEST(IndexFixture, EveryReferenceOfTheFixtureServer) {
    REQUIRE_GBK();
    const VarIndex index = BuildIndex(std::string(TOLVANE_INDEX_FIXTURE) + "\\");
    EXPECT_TRUE(index.complete);
    std::vector<std::string> lines;
    auto file = [&](std::uint32_t f) { return tolvane::platform::DecodeFileName(index.files[f].relative); };
    for (const Variable& v : index.variables)
        for (std::uint32_t r : v.refs) {
            const Reference& ref = index.refs[r];
            lines.push_back(file(index.FileOf(r)) + ":" + std::to_string(ref.line) + ":" + std::to_string(ref.column) +
                            " " + std::string(RoleName(ref.role)) + " " + index.commands[ref.command] + " " +
                            tolvane::platform::DecodeScriptText(v.name));
        }
    for (const Trigger& t : index.triggers)
        lines.push_back(file(t.file) + ":" + std::to_string(t.line) + " trigger " + std::to_string(t.number));
    for (const Finding& f : index.findings)
        lines.push_back(tolvane::platform::DecodeFileName(index.PathOf(f)) + ":" + std::to_string(f.line) + " " +
                        std::string(FindingName(f.kind)));
    std::sort(lines.begin(), lines.end());
    std::string actual;
    for (const std::string& l : lines) actual += l + "\n";
    const std::string expected = ReadBytes(fs::path(TOLVANE_INDEX_FIXTURE ".expected"));
    EXPECT_EQ(actual, expected);
    if (actual != expected) WriteBytes(fs::temp_directory_path() / "index-server.actual", actual);
}

}  // namespace

// Which bytes are a script saved as UTF-8: well-formed throughout, with a byte order mark or
// with Chinese characters (three bytes each); GBK whose characters happen to be well-formed
// two-byte UTF-8 (小 is D0 A1) stays GBK.
TEST(Utf8Scripts, WhichFilesAreUtf8) {
    struct Case {
        std::string_view bytes;
        bool mark, utf8;
    } cases[] = {
        {"[@main]\r\n<去/@36级以下>\r\n", false, true},
        {"[@main]\r\n<去/@x>\r\n", false, false},  // one Chinese character: not enough to tell
        {"[@main]\r\n", true, true},
        {"[@\xD0\xA1\xD0\xA1\xD0\xA1\xD0\xA1\xD0\xA1]\r\n", false, false},
        {"[@\xC1\xEC\xBD\xB1]\r\n\xC1\xEC\xBD\xB1\r\n", false, false},  // 领奖 in GBK
        {"\xC1\xEC\xBD\xB1 去去", true, false},                        // a mark before GBK: GBK
        {"去去\xE4\xB8", false, false},                                 // cut in a character
        {"去去\xED\xA0\x80", false, false},                             // a surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(IsUtf8Script(c.bytes, c.mark), c.utf8) << c.bytes;
}

// A UTF-8 script's names are those of the GBK files: one variable, its line shown right.
TEST_F(IndexTree, AUtf8ScriptNamesWhatTheGbkFilesName) {
    Script("Mir200/Envir/Market_Def/a-0.txt", "[@main]\r\n#ACT\r\nMOV S$名字 1\r\nMOV S$名字 2\r\n");
    Script("Mir200/Envir/Market_Def/b-0.txt", "[@main]\r\n#IF\r\nEQUAL S$\xC3\xFB\xD7\xD6 1\r\n");
    const VarIndex index = BuildIndex(Root());
    const Variable* v = index.Find("S$名字");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->refs.size(), 3u);
    EXPECT_EQ(Decoded(index.Text(index.refs[v->refs[0]].text)), "MOV S$名字 1");
    EXPECT_EQ(index.refs[v->refs[0]].column, 5u);
}
