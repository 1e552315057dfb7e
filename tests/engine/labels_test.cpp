// Labels and the places that lead to them: every form a line can take, and where each place
// leads through blocks, files and #CALLs.
#include <gtest/gtest.h>

#include <algorithm>

#include "index/readers/text/file_scan.h"
#include "index/labels/labels.h"
#include "index/profiles/profiles.h"
#include "index/var_index.h"
#include "test_support.h"

namespace {

using namespace tolvane::index;
using namespace tolvane::testing;

#define LINGJIANG "\xC1\xEC\xBD\xB1"  // 领奖 (GBK)

// "form WORD target line:column" for every place of `script` that leads to a label.
std::vector<std::string> Uses(const std::string& script) {
    static const Profiles profiles;
    FileScan scan;
    ScanScript(script, Letters::For(profiles.Default(), profiles.All()), scan);
    std::vector<std::string> out;
    for (const FoundLabelUse& u : scan.labelUses)
        out.push_back(std::string(LabelFormName(u.form)) + " " + scan.commands[u.command] + " " +
                      std::string(scan.Name(u.target)) + (u.computed ? " (computed)" : "") +
                      (u.path != FoundLabelUse::kNoPath ? " in " + std::string(scan.Name(u.path)) : "") + " " +
                      std::to_string(u.line) + ":" + std::to_string(u.column));
    return out;
}

TEST(LabelUses, EveryFormOfALine) {
    struct Case {
        const char* behaviour;
        std::string script;
        std::vector<std::string> expected;
    } cases[] = {
        {"dialog links, markup and arguments",
         "[@main]\r\n<go/@a> <{[x]=FCO=70}/@B> <in/@@InPutString8> <x/@c(2,C13,30)> <<$STR(S1)>/@d>\r\n",
         {"link text @a 2:5", "link text @B 2:23", "link text @@InPutString8 2:31", "link text @c(2,C13,30) 2:50",
          "link text @d 2:76"}},
        {"a blank name leads nowhere on purpose; a link needs its <",
         "[@main]\r\n<x/@> <y/@\xA1\xA1> a/@b\r\n", {}},
        {"996 tags, GBK names",
         "[@main]\r\n<Button|x=10|link=@" LINGJIANG "|size=18> <Text|link=@t>\r\n",
         {"button text @" LINGJIANG " 2:19", "button text @t 2:45"}},
        {"command arguments by the table; ~ only at a label place",
         "[@main]\r\n#ACT\r\nGOTO @a\r\nDELAYGOTO 10 ~b\r\nPLAYDICE 2 @c\r\nMOV S1 ~notalabel\r\nSENDDELAYMSG t 1 2 3 @d\r\n",
         {"jump GOTO @a 3:6", "jump DELAYGOTO ~b 4:14", "jump PLAYDICE @c 5:12", "jump SENDDELAYMSG @d 7:22"}},
        {"a label kept in a variable or compared, and computed targets",
         "[@main]\r\n#IF\r\nEQUAL <$STR(S$x)> @a\r\n#ACT\r\nMOV S$x @b\r\nGOTO <$STR(S$x)>\r\nGOTO @<$STR(S1)>\r\n",
         {"value EQUAL @a 3:19", "value MOV @b 5:9", "jump GOTO <$STR(S$x)> (computed) 6:6",
          "jump GOTO @<$STR(S1)> (computed) 7:6"}},
        {"#CALL, #AUTORUN, a merchant list, SETONTIMER; CALLLUA file @fn runs a Lua function, without its file none",
         "(@buy @sell  @@InPutString)\r\n[@main]\r\n#CALL [\\a\\b.txt] @x\r\n#AUTORUN NPC RUNONDAY 12:00 @run\r\n#ACT\r\n"
         "SETONTIMER 3 60\r\nCALLLUA @f\r\ncalllua npc @show,1\r\n",
         {"list text @buy 1:2", "list text @sell 1:7", "list text @@InPutString 1:14", "call #CALL @x in \\a\\b.txt 3:18",
          "jump #AUTORUN @run 4:29", "timer SETONTIMER @OnTimer3 6:12", "run CALLLUA @show in npc 8:13"}},
        {"a #CALL in the dialog-text place right under a label", "[@main]\r\n#CALL [b.txt] @x\r\n",
         {"call #CALL @x in b.txt 2:15"}},
        {"a link's name runs to its \">\", blanks inside and none after; with no \">\" it ends at a blank",
         "[@main]\r\n<go/@one two\xA1\xA1 > <x/@a b\r\n#ACT\r\nGOTO @c d\r\n",
         {"link text @one two 2:5", "link text @a 2:21", "jump GOTO @c 4:6"}},
        {"a brace link, also in a string a MOV keeps; a \"{\" that is a character's second byte opens none",
         "[@main]\r\n{go/@a&1} x\x81{/@no}\r\n#ACT\r\nMOV S1 {take/@b}\r\n",
         {"link text @a&1 2:5", "link text @b 4:14"}},
        {"a link over \"^\" lines; a lone \"<\" in text, a section line or a line of its own joins nothing",
         "[@main]\r\n<tip|hint\r\n^more\r\n^<b>/@multi>\r\nlevel<50\r\n/@no>\r\n<x|y\r\n#SAY\r\n^/@z>\r\n"
         "<p|q\r\n\r\n^/@w>\r\n",
         {"link text @multi 4:6"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Uses(c.script), c.expected) << c.behaviour;
}

// Resolution in a small server: own block first, then the file, the caller, the called file;
// #CALL in the called file; @@ falls back to @; names are case-blind; #AUTORUN and SETONTIMER
// where the server runs them; a computed target and a cycle of calls end nowhere, nothing hangs.
TEST(LabelMap, PlacesLeadThroughBlocksFilesAndCalls) {
    TempDir tmp;
    const std::string envir = "Mirserver/Mir200/Envir/";
    WriteBytes(tmp / (envir + "QuestDiary/npc.txt"),
               "[@main]\r\n<go/@sub> <back/@MAIN> <x/@@pick> <ask/@shared>\r\n#ACT\r\nGOTO <$STR(S$x)>\r\n"
               "#CALL [\\lib.txt] @lib\r\n{\r\n[@sub]\r\n<in/@sub>\r\n}\r\n{\r\n[@sub]\r\n}\r\n[@pick]\r\n");
    WriteBytes(tmp / (envir + "QuestDiary/lib.txt"),
               "[@lib]\r\n<back/@main> <sib/@other> <none/@exit>\r\n#ACT\r\nGOTO @lib\r\n#CALL [\\npc.txt] @main\r\n");
    WriteBytes(tmp / (envir + "QuestDiary/other.txt"), "[@other]\r\n[@shared]\r\n");
    WriteBytes(tmp / (envir + "QuestDiary/npc2.txt"), "[@main]\r\n#CALL [\\lib.txt] @lib\r\n#CALL [\\other.txt] @other\r\n");
    WriteBytes(tmp / (envir + "Robot_def/AutoRunRobot.txt"), "#AUTORUN NPC RUNONDAY 12:00 @daily\r\n");
    WriteBytes(tmp / (envir + "Robot_def/RobotManage.txt"), "[@daily]\r\n");
    WriteBytes(tmp / (envir + "MapQuest_def/QManage.txt"), "[@Login]\r\n#ACT\r\nSETONTIMER 1 60\r\n[@OnTimer1]\r\n");
    const VarIndex index = BuildIndex((tmp / "Mirserver").string() + "\\");
    const LabelMap labels(index);
    std::vector<std::string> got;
    for (const LabelMap::Place& p : labels.Places()) {
        const LabelUse& u = labels.Use(p);
        std::string file = index.files[p.file].relative;
        file = file.substr(file.rfind('/') + 1);
        std::string to = "none";
        if (p.label != LabelMap::kNone) {
            const std::string& f = index.files[labels.FileOf(p.label)].relative;
            to = f.substr(f.rfind('/') + 1) + ":" + std::to_string(index.labels[p.label].line);
        }
        got.push_back(file + ":" + std::to_string(u.line) + " " + std::string(labels.Target(p)) + " -> " + to + " " +
                      std::string(LabelMap::ReachName(p.reach)));
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{
                       "AutoRunRobot.txt:1 @daily -> RobotManage.txt:1 server",
                       "QManage.txt:3 @OnTimer1 -> QManage.txt:4 server",
                       "lib.txt:2 @exit -> none none",
                       "lib.txt:2 @main -> npc.txt:1 caller",
                       "lib.txt:2 @other -> other.txt:1 sibling",
                       "lib.txt:4 @lib -> lib.txt:1 block",
                       "lib.txt:5 @main -> npc.txt:1 call",
                       "npc.txt:2 @@pick -> npc.txt:13 block",
                       "npc.txt:2 @MAIN -> npc.txt:1 block",
                       "npc.txt:2 @shared -> none none",
                       "npc.txt:2 @sub -> npc.txt:7 file",
                       "npc.txt:4 <$STR(S$x)> -> none none",
                       "npc.txt:5 @lib -> lib.txt:1 call",
                       "npc.txt:8 @sub -> npc.txt:7 block",
                       "npc2.txt:2 @lib -> lib.txt:1 call",
                       "npc2.txt:3 @other -> other.txt:1 call",
                   }));
    // Typed names: brackets, marks and letter case.
    ASSERT_EQ(labels.Definitions("[@SUB]").size(), 2u);
    EXPECT_EQ(labels.Definitions("@@pick").size(), 0u);
    EXPECT_EQ(labels.Definitions("@pick").size(), 1u);
    EXPECT_EQ(labels.PlacesOf(labels.Definitions("@sub")[0]).size(), 2u);
    EXPECT_FALSE(LabelMap::Parse("main"));
    EXPECT_FALSE(LabelMap::Parse("@"));
}

// A target's arguments after "&" and a link's words after a blank are cut off only where the
// whole name is no label; HCALL runs a label of QManage.txt. What finds no label stays a finding.
TEST(LabelMap, ArgumentsAndQManageCallsFindTheirLabels) {
    TempDir tmp;
    const std::string envir = "Mirserver/Mir200/Envir/";
    WriteBytes(tmp / (envir + "Market_def/npc.txt"),
               "[@main]\r\n<a/@take&1&2> <b/@one two> <c/@one more> <d/@gone&1>\r\n#ACT\r\nGOTO @take&3\r\n"
               "HCALL <$USERNAME> @quest\r\nHCALL <$USERNAME> @nowhere\r\n[@take]\r\n[@take&1&2]\r\n[@one two]\r\n[@one]\r\n");
    WriteBytes(tmp / (envir + "MapQuest_def/QManage.txt"), "[@quest]\r\n");
    const VarIndex index = BuildIndex((tmp / "Mirserver").string() + "\\");
    const LabelMap labels(index);
    std::vector<std::string> got;
    for (const LabelMap::Place& p : labels.Places()) {
        std::string to = "none";
        if (p.label != LabelMap::kNone) to = std::string(index.LabelName(p.label));
        got.push_back(std::string(labels.Target(p)) + " -> " + to);
    }
    EXPECT_EQ(got, (std::vector<std::string>{
                       "@take&1&2 -> [@take&1&2]",
                       "@one two -> [@one two]",
                       "@one more -> [@one]",
                       "@gone&1 -> none",
                       "@take&3 -> [@take]",
                       "@quest -> [@quest]",
                       "@nowhere -> none",
                   }));
}

// A link a command line keeps in a variable leads where a dialog that shows the variable finds
// its label; one that no showing file can reach leads nowhere.
TEST(LabelMap, AKeptLinkLeadsWhereTheVariableIsShown) {
    TempDir tmp;
    const std::string envir = "Mirserver/Mir200/Envir/Market_def/";
    WriteBytes(tmp / (envir + "a.txt"), "[@main]\r\n#ACT\r\nMOV S$gift {take/@gift&1} <b/@none>\r\n");
    WriteBytes(tmp / (envir + "b.txt"), "[@main]\r\n#SAY\r\n<$STR(S$gift)>\r\n[@gift]\r\n");
    WriteBytes(tmp / (envir + "c.txt"), "[@none]\r\n");
    const VarIndex index = BuildIndex((tmp / "Mirserver").string() + "\\");
    const LabelMap labels(index);
    std::vector<std::string> got;
    for (const LabelMap::Place& p : labels.Places()) {
        const std::string& f = p.label == LabelMap::kNone ? std::string("-") : index.files[labels.FileOf(p.label)].relative;
        got.push_back(std::string(labels.Target(p)) + " -> " + f.substr(f.rfind('/') + 1) + " " +
                      std::string(LabelMap::ReachName(p.reach)));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"@gift&1 -> b.txt shown", "@none -> - none"}));
}

// A target made at run time may lead to the labels its place can reach, those whose name
// begins with its fixed start (case-blind); a computed #CALL to those of the called file.
// GMEXECUTE's argument without "@" names a player, not a label.
TEST(LabelMap, ComputedTargetsMayReachWhatTheirPlaceReaches) {
    TempDir tmp;
    const std::string q = "Mirserver/Mir200/Envir/QuestDiary/";
    WriteBytes(tmp / (q + "a.txt"), "[@main]\r\n#ACT\r\nGOTO @task<$STR(N1)>\r\n#CALL [\\b.txt] @b\r\n[@TASK1]\r\n[@other]\r\n");
    WriteBytes(tmp / (q + "b.txt"), "[@b]\r\n[@Task2]\r\n");
    WriteBytes(tmp / (q + "c.txt"), "[@task3]\r\n");
    WriteBytes(tmp / (q + "d.txt"), "[@main]\r\n#ACT\r\nGOTO <$STR(S$x)>\r\n[@" LINGJIANG "]\r\n");
    WriteBytes(tmp / (q + "g.txt"), "[@main]\r\n#ACT\r\nGMEXECUTE ClearBag <$USERNAME>\r\n");
    WriteBytes(tmp / (q + "e.txt"), "[@main]\r\n#CALL [\\f.txt] @<$STR(S1)>\r\n");
    WriteBytes(tmp / (q + "f.txt"), "[@y]\r\n");
    const VarIndex index = BuildIndex((tmp / "Mirserver").string() + "\\");
    const LabelMap labels(index);
    std::vector<std::string> reached;
    for (std::uint32_t l = 0; l < labels.LabelCount(); ++l)
        if (labels.ComputedMayReach(l)) {
            const std::string& f = index.files[labels.FileOf(l)].relative;
            reached.push_back(f.substr(f.rfind('/') + 1) + " " + std::string(index.LabelName(l)));
        }
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(reached, (std::vector<std::string>{"a.txt [@TASK1]", "b.txt [@Task2]", "d.txt [@main]",
                                                 "d.txt [@" LINGJIANG "]", "f.txt [@y]"}));
    // A name not yet given: a.txt's GOTO could reach "task9" there, not in c.txt.
    const auto fileOf = [&](const char* name) {
        for (std::uint32_t f = 0; f < index.files.size(); ++f)
            if (index.files[f].relative.ends_with(name)) return f;
        return LabelMap::kNone;
    };
    EXPECT_TRUE(labels.ComputedMayReach(fileOf("/a.txt"), "task9"));
    EXPECT_FALSE(labels.ComputedMayReach(fileOf("/a.txt"), "done"));
    EXPECT_FALSE(labels.ComputedMayReach(fileOf("/c.txt"), "task9"));
}

// Input that could crash or loop: a link line of 1 MB, 100,000 labels and places in one file
// in a GOTO cycle, #CALLs into a missing file and a folder. (Its time is the benchmark's.)
TEST(LabelMap, LargeAndBrokenInputStaysLinear) {
    TempDir tmp;
    const std::string q = "Mirserver/Mir200/Envir/QuestDiary/";
    std::string line = "[@main]\r\n";
    while (line.size() < (1u << 20)) line += "<go/@main>";
    line += "\r\n";
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "[@l" + std::to_string(i) + "]\r\n#ACT\r\nGOTO @l" + std::to_string((i + 1) % 100000) + "\r\n";
    WriteBytes(tmp / (q + "long.txt"), line);
    WriteBytes(tmp / (q + "many.txt"), many + "#CALL [\\gone\\x.txt] @x\r\n");
    std::filesystem::create_directories(tmp / (q + "dir.txt"));
    WriteBytes(tmp / (q + "calls.txt"), "[@a]\r\n#CALL [\\dir.txt] @a\r\n");
    const VarIndex index = BuildIndex((tmp / "Mirserver").string() + "\\");
    const LabelMap labels(index);
    std::size_t resolved = 0;
    for (const LabelMap::Place& p : labels.Places()) resolved += p.label != LabelMap::kNone;
    EXPECT_EQ(labels.LabelCount(), 100002u);
    EXPECT_GE(resolved, 100000u + (1u << 20) / 10);
}

}  // namespace
