// Labels across text and Lua on small servers: where the places of Lua files, CALLLUA and the
// server's own entries lead, and which missing or unreached labels are said, each with the case
// that must stay a finding.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "index/labels/labels.h"
#include "index/var_index.h"
#include "test_support.h"

namespace {

using namespace tolvane::index;
using namespace tolvane::testing;

using Files = std::map<std::string, std::string>;

// Lays out a small server on disk and indexes it. The keys of files are relative to Envir:
// "Market_Def/npc.lua" is written below Mirserver/Mir200/Envir, and findings then name it from the
// Mirserver root, as Mir200/Envir/Market_Def/npc.lua. The caller owns tmp and keeps it for as long
// as it works with the index.
VarIndex Server(const TempDir& tmp, const Files& files) {
    for (const auto& [path, text] : files) WriteBytes(tmp / ("Mirserver/Mir200/Envir/" + path), text);
    return BuildIndex((tmp / "Mirserver").string() + "\\");
}

// Keeps the expected lines short by leaving only the last part of a path; one without "/" comes
// back whole, since npos + 1 wraps to 0. The folder is lost, so files of one test need different
// base names, or their lines could not be told apart.
std::string Short(const VarIndex& index, std::uint32_t file) {
    const std::string& path = index.files[file].relative;
    return path.substr(path.rfind('/') + 1);
}

// "file:line target -> label's file:line (reach)" of every place, "-> none" where it finds none.
std::vector<std::string> Reach(const VarIndex& index) {
    const LabelMap labels(index);
    std::vector<std::string> out;
    for (const LabelMap::Place& p : labels.Places()) {
        std::string line = Short(index, p.file) + ":" + std::to_string(labels.Use(p).line) + " " + std::string(labels.Target(p)) + " -> ";
        // A label that was found is used in the other branch as an index into index.labels, so
        // kNone has to be sorted out first.
        if (p.label == LabelMap::kNone) line += "none";
        else line += Short(index, labels.FileOf(p.label)) + ":" + std::to_string(index.labels[p.label].line) + " (" +
                     std::string(LabelMap::ReachName(p.reach)) + ")";
        out.push_back(line);
    }
    return out;
}

// "kind file:line" of every label finding.
std::vector<std::string> LabelFindings(const Files& files) {
    // Each call has a folder of its own, so the rows of a table cannot see one another's files.
    TempDir tmp;
    const VarIndex index = Server(tmp, files);
    std::vector<std::string> out;
    // Findings of other kinds, such as those on variables a case happens to write, are passed
    // over. The order stays that of the index, and the expected lists have to follow it.
    for (const Finding& f : index.findings)
        if (f.kind == FindingKind::MissingLabel || f.kind == FindingKind::UnreachedLabel || f.kind == FindingKind::ComputedLabel)
            out.push_back(std::string(FindingName(f.kind)) + " " + Short(index, *f.file) + ":" + std::to_string(f.line));
    return out;
}

// Functions of this file are global, so a case that needs a global function or a load puts it
// here. It serves as a key for Server and is therefore relative to Envir.
const char* const kTrigger = "Market_Def/QFunction-0.lua";

// A place finds a function in its own file first, then among the global ones: those of the Lua
// trigger file and the files it loads (a path below Mir200 or Envir, with or without ".lua"); an
// NPC's file keeps its functions to itself. CALLLUA and CallLua look in the file they name
// first; callscript finds a text label of its file; #AUTORUN, SETONTIMER and HCALL take a
// global function where the server's text files have no label.
TEST(LuaLabelMap, OwnFileThenTheGlobalFunctions) {
    TempDir tmp;
    // show is defined both in lib.lua, which is global, and in npc.lua. The link in npc.lua must
    // find its own, while CALLLUA gone @show must find neither: a named file that is not there
    // ends the search. npconly exists only in npc.lua, out of the trigger file's reach, and
    // nothing loads dead.lua. One ontimer3 in lib.lua answers both setontimer in Lua and
    // SETONTIMER in text.
    const VarIndex index = Server(tmp, {
        {kTrigger, "require(\"Envir/QuestDiary/lib.lua\")\ninclude(\"QuestDiary/mod\")\n"
                   "function login(actor)\n  delaygoto(actor, 1, \"tick\")\n  delaygoto(actor, 1, \"libfn\")\n"
                   "  delaygoto(actor, 1, \"npconly\")\n  setontimer(actor, 3, 1)\n  callscript(actor, \"t\", \"@lab\")\nend\n"
                   "function tick() end\n"},
        {"QuestDiary/lib.lua", "function libfn() end\nfunction ontimer3(actor) end\nfunction show() end\n"},
        {"QuestDiary/mod.lua", "function modfn() end\n"},
        {"QuestDiary/dead.lua", "function deadfn() end\n"},
        {"Market_Def/npc.lua", "function show(actor)\n  say(actor, \"<a/@show> <b/@libfn> <c/@modfn> <d/@deadfn>\")\nend\n"
                               "function npconly() end\n"},
        {"Market_Def/npc.txt", "[@main]\r\n#ACT\r\nCALLLUA npc @show\r\nCALLLUA npc @libfn,1\r\nCALLLUA npc @nothing\r\n"
                               "CALLLUA gone @show\r\nSETONTIMER 3 1\r\nHCALL someone @modfn\r\n"},
        {"Market_Def/t.txt", "[@lab]\r\n"},
        {"Robot_def/AutoRunRobot.txt", "#AUTORUN NPC SEC 10 @modfn\r\n"},
    });
    // The order is compared too: file by file, with lines rising in each. For "CALLLUA npc
    // @libfn,1" the part from the comma on is cut off; npc.lua has no libfn, so lib.lua:1 is taken
    // and the reach is global instead of call. SETONTIMER asks for @OnTimer3 and gets ontimer3, so
    // names match whatever their case.
    EXPECT_EQ(Reach(index), (std::vector<std::string>{
                                "QFunction-0.lua:4 @tick -> QFunction-0.lua:10 (file)",
                                "QFunction-0.lua:5 @libfn -> lib.lua:1 (global)",
                                "QFunction-0.lua:6 @npconly -> none",
                                "QFunction-0.lua:7 @ontimer3 -> lib.lua:2 (global)",
                                "QFunction-0.lua:8 @lab -> t.txt:1 (call)",
                                "npc.lua:2 @show -> npc.lua:1 (file)",
                                "npc.lua:2 @libfn -> lib.lua:1 (global)",
                                "npc.lua:2 @modfn -> mod.lua:1 (global)",
                                "npc.lua:2 @deadfn -> none",
                                "npc.txt:3 @show -> npc.lua:1 (call)",
                                "npc.txt:4 @libfn -> lib.lua:1 (global)",
                                "npc.txt:5 @nothing -> none",
                                "npc.txt:6 @show -> none",
                                "npc.txt:7 @OnTimer3 -> lib.lua:2 (global)",
                                "npc.txt:8 @modfn -> mod.lua:1 (global)",
                                "AutoRunRobot.txt:1 @modfn -> mod.lua:1 (global)",
                            }));
}

// Where a load's path is made at run time, which files run globally is not known: every Lua
// file outside Market_def counts, an NPC's there still keeps its own.
TEST(LuaLabelMap, ALoadMadeAtRunTimeMakesEveryLibraryGlobal) {
    TempDir tmp;
    const VarIndex index = Server(tmp, {
        {kTrigger, "for _, name in ipairs(list) do require(\"QuestDiary/\" .. name) end\n"
                   "function login(actor) delaygoto(actor, 1, \"somefn\") delaygoto(actor, 1, \"npcfn\") end\n"},
        {"QuestDiary/any.lua", "function somefn() end\n"},
        {"Market_Def/npc.lua", "function npcfn() end\n"},
    });
    EXPECT_EQ(Reach(index), (std::vector<std::string>{"QFunction-0.lua:2 @somefn -> any.lua:1 (global)",
                                                      "QFunction-0.lua:2 @npcfn -> none"}));
}

TEST(LuaLabelFindings, SaidWhereSureAndNotWhereAFunctionMayBeThere) {
    struct Case {
        const char* what;
        Files files;
        // An empty list asks for silence from all three kinds LabelFindings keeps, computed labels
        // included; that is how the last row shows that "step" .. n is no finding.
        std::vector<std::string> expected;
    } cases[] = {
        {"a jump to a function no file has is said; one another NPC's file keeps is not (its reach is the "
         "engine's way as far as it is known); @exit needs none",
         {{kTrigger, "function login(actor)\n  delaygoto(actor, 1, \"nowhere\")\n  delaygoto(actor, 1, \"kept\")\n"
                     "  delaygoto(actor, 2, \"nowhere\")\nend\n"},
          {"Market_Def/npc.lua", "function main(actor) say(actor, \"<Button|link=@exit>\") end\nfunction kept() end\n"}},
         {"missing-label QFunction-0.lua:2"}},
        {"links: to nothing said; to a text label's name, to a name the file uses for a table, to a table's function, not",
         {{"Market_Def/npc.lua",
           "local Panel = {}\nfunction main(actor)\n  say(actor, \"<a/@gone> <b/@Panel> <c/@textlabel> <d/@T.f>\")\nend\n"},
          {"Market_Def/other.txt", "[@main]\r\n<x/@textlabel>\r\n[@textlabel]\r\n"}},
         {"missing-label npc.lua:3"}},
        {"a timer with no ontimerN is said; functions made under computed names may be it",
         {{kTrigger, "function login(actor)\n  setontimer(actor, 4, 1)\n  setontimerex(7, 1)\nend\n"
                     "for n = 7, 9 do _G[\"ontimerex\" .. n] = function() end end\n"}},
         {"missing-label QFunction-0.lua:2"}},
        {"CALLLUA: a function neither its file nor the global ones have, and a file that is not there (one of its "
         "name in a folder of Market_def may be the one)",
         {{"Market_Def/npc.lua", "function show(actor) end\n"},
          {"Market_Def/more/sub.lua", "function show(actor) end\n"},
          {"Market_Def/npc.txt",
           "[@main]\r\n#ACT\r\nCALLLUA npc @show\r\nCALLLUA npc @shown\r\nCALLLUA nofile @show\r\nCALLLUA sub @show\r\n"}},
         {"missing-label npc.txt:4", "missing-label npc.txt:5"}},
        {"callscript reaches its text label, and one its file lacks is said",
         {{kTrigger, "function login(actor)\n  callscript(actor, \"t\", \"@lab\")\n  callscript(actor, \"t\", \"@nolab\")\nend\n"},
          {"Market_Def/t.txt", "[@lab]\r\n#ACT\r\nMOV P1 1\r\n"}},
         {"missing-label QFunction-0.lua:3"}},
        {"#AUTORUN: a global Lua function, one of a file nothing loads (not sure), and nothing at all",
         {{kTrigger, "include(\"QuestDiary/g.lua\")\n"},
          {"QuestDiary/g.lua", "function daily() end\n"},
          {"QuestDiary/unloaded.lua", "function weekly() end\n"},
          {"Robot_def/AutoRunRobot.txt", "#AUTORUN NPC SEC 10 @daily\r\n#AUTORUN NPC SEC 10 @weekly\r\n#AUTORUN NPC SEC 10 @never\r\n"}},
         {"missing-label AutoRunRobot.txt:3"}},
        {"no Lua function is unreached, nor a text label a Lua link names; a text label nothing names is",
         {{kTrigger, "function helper() end\nfunction login(actor) sendmsg(actor, \"<go/@fromlua>\") end\n"},
          {"Market_Def/a-0.txt", "[@main]\r\n[@fromlua]\r\n[@alone]\r\n"}},
         {"unreached-label a-0.txt:3"}},
        {"a target made at run time is no finding; a Lua file nothing runs is not judged",
         {{kTrigger, "function login(actor) delaygoto(actor, 1, \"step\" .. n) delaygoto(actor, 1, f) end\n"},
          {"QuestDiary/unloaded.lua", "function x(actor) delaygoto(actor, 1, \"nowhere\") end\n"}},
         {}},
    };
    // A failing row does not stop those after it, and what tells which one it was.
    for (const Case& c : cases) EXPECT_EQ(LabelFindings(c.files), c.expected) << c.what;
}

TEST(LuaLabelFindings, SentencesSayWhereTheFunctionWasLookedFor) {
    TempDir tmp;
    const VarIndex index = Server(tmp, {
        {kTrigger, "function login(actor)\n  delaygoto(actor, 1, \"nowhere\")\n  delaygoto(actor, 1, \"nowhere\")\nend\n"},
        {"Market_Def/npc.lua", "function show(actor) end\n"},
        {"Market_Def/other.lua", "function shown(actor) end\n"},
        {"Market_Def/npc.txt", "[@main]\r\n#ACT\r\nCALLLUA npc @shown\r\nCALLLUA nofile @show\r\n"},
    });
    std::vector<std::string> sentences;
    for (const Finding& f : index.findings)
        if (f.kind == FindingKind::MissingLabel) sentences.push_back(FindingSentence(f, index.engine));
    EXPECT_EQ(sentences, (std::vector<std::string>{
                             "delaygoto @nowhere: no function nowhere in this file or among the global Lua functions, and no "
                             "file has a label of that name (2 places in this file)",
                             "CALLLUA @shown in [@main]: no function shown in Mir200/Envir/Market_Def/npc.lua or among the "
                             "global Lua functions; Mir200/Envir/Market_Def/other.lua has one, out of its reach",
                             "CALLLUA @show in [@main]: there is no Mir200/Envir/Market_Def/nofile.lua",
                         }));
}

}  // namespace
