// Jumps that lead nowhere and labels nothing reaches: what must be said and what must not, each
// case a small server of its own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "index/labels/labels.h"
#include "index/profiles/profiles.h"
#include "index/var_index.h"
#include "test_support.h"

namespace {

using namespace tolvane::index;
using namespace tolvane::testing;

// These are macros so that adjacent string literals join into one script text, as in "GOTO @"
// LINGJIANG "\r\n". Ending the literal there also ends the last hex escape, which would otherwise
// swallow a following character that is a hex digit.
#define LINGJIANG "\xC1\xEC\xBD\xB1"  // 领奖 (GBK)
#define QUXIAO "\xC8\xA1\xCF\xFB"     // 取消

// "kind file:line" of every label finding of a server made of `files` (below Mir200/Envir).
std::vector<std::string> LabelFindings(const std::map<std::string, std::string>& files) {
    // Each call gets a directory of its own, so no case can find labels, callers or an NPC list
    // left by another.
    TempDir tmp;
    // Keys are paths below Envir with forward slashes; the folder matters, since the same text is
    // judged differently in Market_def and in a QuestDiary file that no NPC calls.
    for (const auto& [path, text] : files) WriteBytes(tmp / ("Mirserver/Mir200/Envir/" + path), text);
    // The index has to live until the loop ends, because a finding gives its path only through
    // PathOf of the index that holds it.
    const VarIndex index = BuildIndex((tmp / "Mirserver").string() + "\\");
    std::vector<std::string> out;
    // The scripts also read and write variables, so findings of other kinds are dropped here and
    // cannot upset a case about labels.
    for (const Finding& f : index.findings)
        if (f.kind == FindingKind::MissingLabel || f.kind == FindingKind::UnreachedLabel || f.kind == FindingKind::ComputedLabel) {
            std::string path = index.PathOf(f);
            // Keeps what follows the last slash: "Mir200/Envir/Market_def/a-0.txt" gives
            // "a-0.txt". With no slash, npos + 1 wraps to 0 and the whole path stays. Folders are
            // lost, so files of one case need different names.
            out.push_back(std::string(FindingName(f.kind)) + " " + path.substr(path.rfind('/') + 1) + ":" + std::to_string(f.line));
        }
    // Nothing is sorted, so the order of an expected list is itself checked: it must follow the
    // order of the index's findings.
    return out;
}

TEST(LabelFindings, SaidWhereTrueAndNotWhereTheServerOrTheScriptsTakeCare) {
    struct Case {
        // Printed when the case fails; it is the only thing that tells which server of the table
        // went wrong.
        const char* what;
        // A case needs an NPC file that #CALLs a QuestDiary file, directly or through others,
        // before that file's jumps and labels are judged; leave the caller out and the case passes
        // with no findings whatever the file says.
        std::map<std::string, std::string> files;
        // The full list, not a sample: an empty one means that no finding of the three label kinds
        // may appear in any file of the case.
        std::vector<std::string> expected;
    } cases[] = {
        {"a jump to a label no file has, and a label nothing reaches",
         {{"Market_def/a-0.txt", "[@main]\r\n#ACT\r\nGOTO @" LINGJIANG "\r\n[@old]\r\n#ACT\r\nMOV P1 1\r\n"}},
         {"missing-label a-0.txt:3", "unreached-label a-0.txt:4"}},
        {"@exit and the merchant's functions need no label; a merchant list names functions",
         {{"Market_def/b-0.txt", "(@buy @sell @nosuch)\r\n[@main]\r\n<go/@exit> <buy/@buy> <no/@" QUXIAO ">\r\n"}}, {}},
        {"a label reached only from the file that #CALLs its file, and through the chain above it",
         {{"Market_def/c-0.txt", "[@main]\r\n#ACT\r\n#CALL [\\lib.txt] @lib\r\n[@back]\r\n"},
          {"QuestDiary/lib.txt", "[@lib]\r\n<back/@back>\r\n#ACT\r\n#CALL [\\deep.txt] @deep\r\n"},
          {"QuestDiary/deep.txt", "[@deep]\r\n<home/@main>\r\n"}},
         {}},
        {"a label named by a link kept in a variable is reached; the link itself is not judged",
         {{"Market_def/d-0.txt", "[@main]\r\n#ACT\r\nMOV S$x @kept\r\nMOV S1 <go/@elsewhere>\r\n[@kept]\r\n"}}, {}},
        {"a computed jump: said once per file, and the labels it may reach are not unreached",
         {{"Market_def/e-0.txt",
           "[@main]\r\n#ACT\r\nGOTO @task<$STR(N1)>\r\nGOTO @task<$STR(N2)>\r\n[@task1]\r\n[@other]\r\n"}},
         {"computed-label e-0.txt:3", "unreached-label e-0.txt:6"}},
        {"a label in another { } block of the file, and one a block's first lines jump to",
         {{"QuestDiary/blocks.txt",
           "[@one]\r\n{\r\n#ACT\r\nGOTO @next\r\n[@next]\r\n}\r\n[@two]\r\n{\r\n#ACT\r\nGOTO @next\r\n[@next]\r\n}\r\n"},
          {"Market_def/f-0.txt", "[@main]\r\n#ACT\r\n#CALL [\\blocks.txt] @one\r\n#CALL [\\blocks.txt] @two\r\n"}},
         {}},
        {"labels the server enters: an NPC's start, item triggers, events, results of its dialogs",
         {{"Market_def/QFunction-0.txt", "[@StdModeFunc3]\r\n[@anything]\r\n"},
          {"Market_def/g-0.txt", "[@main]\r\n[~@repair]\r\n[@PlayDie]\r\n[@StdModeFunc9]\r\n"}},
         {}},
        {"a #CALL of a label its file lacks, said at the #CALL",
         {{"Market_def/h-0.txt", "[@main]\r\n#ACT\r\n#CALL [\\lib2.txt] @nosuch\r\n"}, {"QuestDiary/lib2.txt", "[@lib]\r\n"}},
         {"missing-label h-0.txt:3", "unreached-label lib2.txt:1"}},
        {"a file no chain of #CALLs from an NPC brings in is not judged; a file that #CALLs a missing one keeps its labels",
         {{"QuestDiary/orphan.txt", "[@x]\r\nGOTO @nowhere\r\n#CALL [\\child.txt] @c\r\n"},
          {"QuestDiary/child.txt", "[@c]\r\nGOTO @nowhere\r\n[@unused]\r\n"},
          {"Market_def/i-0.txt", "[@main]\r\n#ACT\r\n#CALL [\\gone.txt] @g\r\n[@reachedfromgone]\r\n"}},
         {}},
        {"a link with arguments, 996 parameters, a label taking every target that begins with it",
         {{"Market_def/j-0.txt",
           "[@main]\r\n<go/@x(2,C13)> <belt/@belt(w)> <Button|link=@y#n=3> <make/@Item_" LINGJIANG ">\r\n"
           "[@x]\r\n[@belt(w)]\r\n[@y]\r\n[@Item_]\r\n"}},
         {}},
        {"a jump to the label a #CALL of a missing file names is said, the #CALL is not",
         {{"Market_def/l-0.txt", "[@main]\r\n#ACT\r\n#CALL [\\gone.txt] @x\r\nGOTO @x\r\n"}}, {"missing-label l-0.txt:4"}},
        {"a jump to a variable's value that only MOVs of written targets give leads there: the other labels are "
         "judged, a target no file defines is missing at its MOV",
         {{"Market_def/v-0.txt", "[@main]\r\n#ACT\r\nMOV S$back @shop\r\nGOTO <$STR(S$back)>\r\n[@shop]\r\n[@lonely]\r\n"},
          {"Market_def/w-0.txt", "[@main]\r\n#ACT\r\nMOV S$back @nowhere\r\n"}},
         {"unreached-label v-0.txt:6", "missing-label w-0.txt:3"}},
        {"a value that anything else may write, or a name computed in its family, keeps the jump computed",
         {{"Market_def/x-0.txt", "[@main]\r\n#ACT\r\nMOV S$back @shop\r\nGOTO <$STR(S$back)>\r\n[@shop]\r\n[@lonely]\r\n"},
          {"Market_def/y-0.txt", "[@main]\r\n#ACT\r\nGETLISTSTRING list.txt 1 S$back\r\n"},
          {"Market_def/z-0.txt", "[@main]\r\n#ACT\r\nMOV S12 @shop\r\nGOTO <$STR(S12)>\r\nMOV S<$STR(N1)> x\r\n[@shop]\r\n[@alone]\r\n"}},
         {"computed-label x-0.txt:4", "computed-label z-0.txt:4"}},
        {"a castle's guard rules, a merchant function of the file's own list, <$UNMASTER_FORCE>'s label and a forged "
         "item's results need nothing; a link to a name in no list still does",
         {{"Market_def/g-0.txt", "(@special)\r\n[@main]\r\n<a/@guardrule_pkattack> <b/@special> <c/@nolist>\r\n"
                                 "[@UnMaster_Force]\r\n[@FoundryOK]\r\n[@FoundryFail]\r\n"}},
         {"missing-label g-0.txt:3"}},
        {"scripts saved as UTF-8, with a byte order mark or without, have their labels and links as the GBK files do",
         {{"Market_def/u-0.txt", "[@main]\r\n<去/@36级以下>\r\n#ACT\r\n#CALL [\\lib8.txt] @lib\r\n[@36级以下]\r\n<师/@战士导师>\r\n"},
          {"QuestDiary/lib8.txt", "\xEF\xBB\xBF[@lib]\r\n[@战士导师]\r\n"},
          {"Market_def/t-0.txt", "[@main]\r\n#ACT\r\n#CALL [\\lib8.txt] @lib\r\n<\xCA\xA6/@\xD5\xBD\xCA\xBF\xB5\xBC\xCA\xA6>\r\n"}},
         {}},
        {"a progress bar's labels and a main-screen button's link run in the item-trigger file; a bar's label no file "
         "has is missing",
         {{"Market_def/QFunction-0.txt", "[@bar_done]\r\n[@bar_stop]\r\n[@btn]\r\n"},
          {"Market_def/p-0.txt", "[@main]\r\n#ACT\r\nSHOWPROGRESSBARDLG 1 @bar_done x 1 @bar_stop\r\nMOV S$btn <Button|link=@btn>\r\n"
                                 "ADDBUTTON 101 1 <$STR(S$btn)>\r\nSHOWPROGRESSBARDLG 1 @bar_none x 1 @bar_stop\r\n"}},
         {"missing-label p-0.txt:6"}},
        {"a dialog that shows a line of a data file may link to any label its file reaches; one that shows text the "
         "scripts spell does not",
         {{"Market_def/d2-0.txt", "[@main]\r\n#ACT\r\nGETRANDOMTEXT ..\\QuestDiary\\rows.txt S$row\r\n#SAY\r\n<$STR(S$row)>\r\n[@fromdata]\r\n"},
          {"Market_def/d3-0.txt", "[@main]\r\n#ACT\r\nMOV S$t hello\r\n#SAY\r\n<$STR(S$t)>\r\n[@lonely]\r\n"}},
         {"unreached-label d3-0.txt:6"}},
        {"a link kept in a variable in a #CALLed file needs no label in the callers",
         {{"QuestDiary/head2.txt", "[@head]\r\n#ACT\r\nMOV S$k <go/@back2>\r\n"},
          {"Market_def/m-0.txt", "[@main]\r\n#ACT\r\n#CALL [\\head2.txt] @head\r\n[@back2]\r\n"},
          {"Market_def/n-0.txt", "[@main]\r\n#ACT\r\n#CALL [\\head2.txt] @head\r\n"}},
         {}},
        {"the same missing target in a file is said once, at its first place",
         {{"Market_def/k-0.txt", "[@main]\r\n<a/@gone> <b/@gone>\r\n#ACT\r\nGOTO @gone\r\n"}}, {"missing-label k-0.txt:2"}},
    };
    // EXPECT rather than ASSERT, so one failing server does not hide the results of those after
    // it.
    for (const Case& c : cases) EXPECT_EQ(LabelFindings(c.files), c.expected) << c.what;
}

TEST(LabelFindings, SentencesNameTheJumpAndWhereItWasLookedFor) {
    TempDir tmp;
    // This #CALL brings lib.txt into an NPC's reach. Without it the links of lib.txt would not be
    // judged and the test would have no sentence to compare.
    WriteBytes(tmp / "Mirserver/Mir200/Envir/Market_def/a-0.txt", "[@main]\r\n#ACT\r\n#CALL [\\lib.txt] @lib\r\n");
    // The same missing target twice on one line, which must give one sentence with "(2 places in
    // this file)" and not two findings.
    WriteBytes(tmp / "Mirserver/Mir200/Envir/QuestDiary/lib.txt", "[@lib]\r\n<go/@far> <go/@far>\r\n");
    // Has the wanted label but no #CALL to lib.txt, so it can be offered only as a place out of
    // reach. Its own link finds [@far] in its own file and adds no finding.
    WriteBytes(tmp / "Mirserver/Mir200/Envir/Market_def/b-0.txt", "[@main]\r\n<go/@far>\r\n[@far]\r\n");
    const VarIndex index = BuildIndex((tmp / "Mirserver").string() + "\\");
    std::vector<std::string> sentences;
    for (const Finding& f : index.findings)
        if (f.kind == FindingKind::MissingLabel) sentences.push_back(FindingSentence(f, index.engine));
    // Comparing the whole vector also checks that there is just one missing label. The file in the
    // first brackets is the caller that was searched, not the file that holds the link.
    EXPECT_EQ(sentences, (std::vector<std::string>{
                             "link @far in [@lib]: no [@far] in this file or the files #CALL joins to it "
                             "(Mir200/Envir/Market_def/a-0.txt) (2 places in this file); "
                             "Mir200/Envir/Market_def/b-0.txt has one, out of its reach"}));
}

// A jump in a file that several NPCs #CALL leads to the label of its name in each of them: none
// of those is unreached, and a caller that #CALLs the jump's section without the label is told
// at its #CALL; one that #CALLs another section of the file is not. A command that runs a label
// of QManage.txt needs it in no caller when QManage.txt has it.
TEST(LabelFindings, AJumpOfACalledFileLeadsBackIntoEveryCaller) {
    TempDir tmp;
    const std::string envir = "Mirserver/Mir200/Envir/";
    WriteBytes(tmp / (envir + "QuestDiary/head.txt"),
               "[@head]\r\n#ACT\r\nGOTO @back\r\nGMEXECUTE ask @quiz\r\n[@other]\r\n");
    // Gives GMEXECUTE's @quiz a label outside the callers, so c-1.txt, which has no [@quiz], is
    // told of @back alone.
    WriteBytes(tmp / (envir + "MapQuest_def/QManage.txt"), "[@quiz]\r\n");
    // Two callers alike, each with both labels. If the jump were tied to the first caller it fits,
    // the [@back] of the other would turn up as unreached.
    for (const char* npc : {"a", "b"})
        WriteBytes(tmp / (envir + "Market_def/" + npc + "-1.txt"),
                   "[@main]\r\n#ACT\r\n#CALL [\\head.txt] @head\r\n[@back]\r\n[@quiz]\r\n");
    // The one caller that runs the jump's section without having its label; the test's single
    // finding belongs to this file.
    WriteBytes(tmp / (envir + "Market_def/c-1.txt"), "[@main]\r\n#ACT\r\n#CALL [\\head.txt] @head\r\n");
    WriteBytes(tmp / (envir + "Market_def/d-1.txt"), "[@main]\r\n#ACT\r\n#CALL [\\head.txt] @other\r\n");
    const VarIndex index = BuildIndex((tmp / "Mirserver").string() + "\\");
    const LabelMap labels(index);
    for (const char* npc : {"[@back]"}) {
        // The name is given as typed, with brackets and mark, and Definitions returns the labels
        // of that name across the whole index.
        const std::vector<std::uint32_t> backs = labels.Definitions(npc);
        // One definition each from a-1.txt and b-1.txt. ASSERT stops here because the loop below
        // would pass without checking anything if the list were empty.
        ASSERT_EQ(backs.size(), 2u);
        // The single GOTO in head.txt must be listed under both definitions: one place leads to
        // several labels, and each of them sees it.
        for (const std::uint32_t l : backs) EXPECT_EQ(labels.PlacesOf(l).size(), 1u);
    }
    std::vector<std::string> said;
    // Unreached labels are collected along with missing ones, so the comparison also proves that
    // no [@back], [@quiz] or [@other] is called unreached.
    for (const Finding& f : index.findings)
        if (f.kind == FindingKind::MissingLabel || f.kind == FindingKind::UnreachedLabel)
            said.push_back(std::string(FindingName(f.kind)) + " " + index.PathOf(f).substr(index.PathOf(f).rfind('/') + 1) + ":" +
                           std::to_string(f.line) + " " + FindingSentence(f, index.engine));
    EXPECT_EQ(said, (std::vector<std::string>{
                        "missing-label c-1.txt:3 #CALL in [@main]: Mir200/Envir/QuestDiary/head.txt, which it calls, "
                        "jumps to @back at line 3, and no [@back] is in this file or the files #CALL joins to it"}));
}

// A finding in an NPC file that the NPC list does not name, or names only on a commented line,
// says the server never runs the file; one in a file it names, or one a file #CALLs, does not.
TEST(LabelFindings, AFileTheNpcListDoesNotRunIsSaidSo) {
    TempDir tmp;
    const std::string envir = "Mirserver/Mir200/Envir/";
    // An entry names its script by its first two fields joined with "-": "a 0" is a-0.txt, and
    // "Town\d 3" is d-3.txt in the folder Town. The leading ";" comments out the entry for b, and
    // c has none.
    WriteBytes(tmp / (envir + "Merchant.txt"), "a 0 100 100 Aname 0 1\r\n;b 0 100 100 Bname 0 1\r\nTown\\d 3 1 1 Dname 0 1\r\n");
    // All four files have the same body, so their sentences can differ only in what is said about
    // the NPC list.
    for (const char* npc : {"a-0", "b-0", "c-0", "Town/d-3"})
        WriteBytes(tmp / (envir + "Market_def/" + npc + ".txt"), "[@main]\r\n#ACT\r\nGOTO @nowhere\r\n");
    const VarIndex index = BuildIndex((tmp / "Mirserver").string() + "\\");
    std::vector<std::string> said;
    for (const Finding& f : index.findings)
        if (f.kind == FindingKind::MissingLabel) {
            const std::string path = index.PathOf(f);
            // 11 is the length of "Market_def/". Cutting there and not at the last slash keeps the
            // subfolder, so "Town/d-3.txt" shows that an entry with a folder was matched.
            said.push_back(path.substr(path.find("Market_def/") + 11) + ": " + FindingSentence(f, index.engine));
        }
    const std::string gone = "GOTO @nowhere in [@main]: no [@nowhere] in this file";
    // Town comes before a-0 because a capital letter sorts before a small one in byte order.
    EXPECT_EQ(said, (std::vector<std::string>{
                        "Town/d-3.txt: " + gone, "a-0.txt: " + gone,
                        "b-0.txt: " + gone + "; the server never runs this file: Merchant.txt names it only on a commented line",
                        "c-0.txt: " + gone + "; the server never runs this file: Merchant.txt does not name it"}));
}

// A re-index sees a jump's value written anew in another file, though no label changed there.
TEST(LabelFindings, AReindexFollowsTheWritesOfAJumpsValue) {
    TempDir tmp;
    const std::string envir = "Mirserver/Mir200/Envir/Market_def/";
    // While the MOV is the only write of S$back, the GOTO is known to lead to [@shop], which
    // leaves [@lonely] as an unreached label.
    WriteBytes(tmp / (envir + "v-0.txt"), "[@main]\r\n#ACT\r\nMOV S$back @shop\r\nGOTO <$STR(S$back)>\r\n[@shop]\r\n[@lonely]\r\n");
    WriteBytes(tmp / (envir + "y-0.txt"), "[@main]\r\n#ACT\r\nMOV P1 1\r\n");
    const std::string root = (tmp / "Mirserver").string() + "\\";
    IndexOptions keep;
    // Set for the first build because its index is handed on as the previous one below.
    keep.reindexable = true;
    const VarIndex before = BuildIndex(root, keep);
    // Gives kinds without places: what the test watches is one finding being replaced by another,
    // not where they stand.
    auto kinds = [](const VarIndex& index) {
        std::vector<std::string> out;
        for (const Finding& f : index.findings)
            if (f.kind == FindingKind::UnreachedLabel || f.kind == FindingKind::ComputedLabel) out.push_back(std::string(FindingName(f.kind)));
        return out;
    };
    EXPECT_EQ(kinds(before), std::vector<std::string>{"unreached-label"});
    // Adds a write of S$back whose value comes from a list file, and leaves the label line and the
    // other lines as they were. The jump that depends on it is in v-0.txt, which is not touched.
    WriteBytes(tmp / (envir + "y-0.txt"), "[@main]\r\n#ACT\r\nMOV P1 1\r\nGETLISTSTRING list.txt 1 S$back\r\n");
    IndexOptions again = keep;
    // A plain pointer to the earlier index, so that index must still exist while the new one is
    // built.
    again.previous = &before;
    const VarIndex after = BuildIndex(root, again);
    // Only y-0.txt was read again, so the changed finding in v-0.txt has to come from what the
    // earlier index kept of that file.
    EXPECT_EQ(after.filesRead, 1u);
    // The jump's value can no longer be told, so it is computed; as it might then reach [@lonely],
    // that label's finding goes away.
    EXPECT_EQ(kinds(after), std::vector<std::string>{"computed-label"});
}

// A missing label that its file has as a section written without marks says so; a section of
// another name, or none, says nothing of it.
TEST(LabelFindings, ALabelWrittenWithoutItsMarksIsSaidSo) {
    TempDir tmp;
    // Two missing targets and two unmarked sections: [q421] matches @Q421 apart from letter case,
    // while [goods] matches neither and must not be mentioned for @other.
    WriteBytes(tmp / "Mirserver/Mir200/Envir/Market_def/a-0.txt",
               "[@main]\r\n#ACT\r\nGOTO @Q421\r\nGOTO @other\r\n[q421]\r\n#SAY\r\nx\r\n[goods]\r\n");
    const VarIndex index = BuildIndex((tmp / "Mirserver").string() + "\\");
    std::vector<std::string> sentences;
    for (const Finding& f : index.findings)
        if (f.kind == FindingKind::MissingLabel) sentences.push_back(FindingSentence(f, index.engine));
    // The hint spells the section as the jump does, [Q421], though the file has [q421].
    EXPECT_EQ(sentences, (std::vector<std::string>{
                             "GOTO @Q421 in [@main]: no [@Q421] in this file; [Q421] is written without its marks, so it is no label",
                             "GOTO @other in [@main]: no [@other] in this file"}));
}

// A label in the place's reach one character away from its target is named: a slip. Not when a
// digit or a Chinese numeral differs (another label of a set), nor for names of two characters.
TEST(LabelFindings, ATargetOneCharacterAwayFromALabelNamesIt) {
    TempDir tmp;
    // Five links, each one character off a label below: one short (@unmaste), one too long
    // (@rewardx), a digit changed (@Q421 and [@Q422]), a numeral changed, and a two-character name
    // (@ab and [@ac]). Only the first two are slips worth naming.
    WriteBytes(tmp / "Mirserver/Mir200/Envir/Market_def/a-0.txt",
               "[@main]\r\n<a/@unmaste> <b/@rewardx> <c/@Q421> <d/@\xD2\xBB\xB2\xE3go> <e/@ab>\r\n"
               "[@unmaster]\r\n[@reward]\r\n[@Q422]\r\n[@\xB6\xFE\xB2\xE3go]\r\n[@ac]\r\n");
    const VarIndex index = BuildIndex((tmp / "Mirserver").string() + "\\");
    std::vector<std::string> nearest;
    // When no label is near, the nearest name is empty and the entry ends in the blank, as in
    // "@Q421 ".
    for (const Finding& f : index.findings)
        if (f.kind == FindingKind::MissingLabel) nearest.push_back(f.subject + " " + f.nearest);
    // The fourth subject is in UTF-8 although the script holds it as GBK bytes: findings carry
    // names already converted.
    EXPECT_EQ(nearest, (std::vector<std::string>{"@unmaste [@unmaster]", "@rewardx [@reward]", "@Q421 ",
                                                 "@\xE4\xB8\x80\xE5\xB1\x82go ", "@ab "}));
}

// A user's profile adds targets the server handles and labels it enters.
TEST(LabelFindings, TheProfileSaysWhatTheServerTakesCareOf) {
    Profiles profiles;
    std::vector<tolvane::Said> errors;
    // A profile with a base and two additions: "#" in a target stands for digits, and "*" for
    // whatever follows the name's start.
    profiles.Load("[mine]\nbase = wide\nhandled = @warp#\nentered = [@OnEvent*]\n", "engines.ini", errors);
    // Stops the test before the pointer from Find("mine") is used, which would not be there to
    // follow had the profile failed to load.
    ASSERT_TRUE(errors.empty());
    const ServerLabels& labels = profiles.Find("mine")->ServerLabelsOf();
    // Marks and name are passed apart, the name in capitals, while the profile writes "@warp#" in
    // small letters. WARP12 fits; WARP on the next line does not, so "#" needs at least one digit.
    EXPECT_TRUE(labels.Handles("@", "WARP12"));
    EXPECT_FALSE(labels.Handles("@", "WARP"));
    // The profile's own lines do not mention exit, so this checks that its additions join what it
    // builds on and do not replace it.
    EXPECT_TRUE(labels.Handles("@@", "EXIT"));
    EXPECT_TRUE(labels.Enters("@", "ONEVENTANY"));
    // The additions stay with the profile that makes them; the base it was built from must not
    // gain them.
    EXPECT_FALSE(profiles.Find("wide")->ServerLabelsOf().Enters("@", "ONEVENTANY"));
    // "main" lacks the "@" that marks a target, so the line must be reported as an error.
    profiles.Load("[bad]\nhandled = main\n", "engines.ini", errors);
    // The list was empty after the first Load, so the one error counted here comes from the
    // second.
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
