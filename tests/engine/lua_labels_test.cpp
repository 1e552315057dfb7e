// The labels of a Lua file: its global functions, and each place that names one as a target,
// "form command target line:column", a computed one marked "~", a run with the file it names;
// the files it loads and the globals it makes under computed names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/profiles/profiles.h"
#include "index/readers/lua/lua_reader.h"

namespace {

using namespace tolvane::index;

// Escaped bytes keep the text GBK whatever the encoding of this source. As a literal of its own it
// joins its neighbours, and its end also ends the hex escape, which would otherwise take in any
// hex digits that follow.
#define GUAIWU "\xB9\xD6\xCE\xEF"  // 怪物 (GBK)
// Two bytes, and columns count bytes: in the first row below the quote is byte 12, "<" is 13,
// these are 14 and 15 and "/" is 16, so the link is expected at 1:17.
#define QU "\xC8\xA5"              // 去

// The two statics are made on the first call and shared by later ones; letters is built from
// profiles, which must come first. Names in a scan become text only through its own Name(), so the
// helpers below take the whole scan and not just a list from it.
FileScan Read(const std::string& lua) {
    static const Profiles profiles;
    static const Letters letters = Letters::For(profiles.Default(), profiles.All());
    FileScan scan;
    ReadLua(lua, letters, scan);
    return scan;
}

std::vector<std::string> Labels(const FileScan& scan) {
    std::vector<std::string> out;
    for (const FoundLabel& l : scan.labels) out.push_back(std::string(scan.Name(l.name)) + " " + std::to_string(l.line));
    return out;
}

std::vector<std::string> Places(const FileScan& scan) {
    std::vector<std::string> out;
    // The path is looked up only when it is not kNoPath. "(text)" sets a run into a text file's
    // label, as callscript makes, apart from CallLua, which names a Lua file.
    for (const FoundLabelUse& u : scan.labelUses)
        out.push_back(std::string(LabelFormName(u.form)) + " " + scan.commands[u.command] + " " + (u.computed ? "~" : "") +
                      std::string(scan.Name(u.target)) + (u.path != FoundLabelUse::kNoPath ? " in " + std::string(scan.Name(u.path)) : "") +
                      (u.runsText ? " (text)" : "") + " " + std::to_string(u.line) + ":" + std::to_string(u.column));
    return out;
}

TEST(LuaLabels, GlobalFunctionsAreLabels) {
    const FileScan scan = Read(
        "function show(actor) end\n"
        "local function helper() end\n"
        "function T.f() end\nfunction T:g() end\n"
        "later = function(actor) end\n"
        "local kept; kept = function() end\n"
        "local cfg = { key = function() end }\n"
        "_G.viaG = function() end\n_G[\"quoted\"] = function() end\n"
        "--[[ function dead() end ]]\n"
        "function Show2(actor) function inner() end end\n");
    EXPECT_EQ(Labels(scan), (std::vector<std::string>{"[@show] 1", "[@later] 5", "[@viaG] 8", "[@quoted] 9",
                                                      "[@Show2] 11", "[@inner] 11"}));
    for (const FoundLabel& l : scan.labels) {
        EXPECT_EQ(l.marks, "@");
        EXPECT_FALSE(l.trigger) << "a Lua item trigger is counted once, as the reader's own";
        EXPECT_EQ(l.firstLine, 0u) << "a function defined again is no duplicate label";
    }
}

// A quoted target's column is the first byte after its quote: in delaygoto(actor, 100, "tick,1")
// the quote is byte 23, so tick is at 24, and the reader adds its "@". A name is computed only if
// it is still open where the run-time part begins: "@near," .. x is settled by its comma, "n" .. i
// is not. A timer's argument is taken as a number, so 05 gives ontimer5.
TEST(LuaLabels, EveryPlaceThatNamesAFunction) {
    struct Case {
        const char* what;
        std::string lua;
        std::vector<std::string> places;
    } cases[] = {
        {"links in strings, a long one over lines; none in a comment",
         "say(actor, \"<" QU "/@show> <Button|x=1|link=@buy_it,2>\")\nlocal m = [[\n  <Text|link=@far>]]\n-- \"<x/@no>\"\n",
         {"link text @show 1:17", "button text @buy_it 1:41", "button text @far 3:14"}},
        {"a link whose name the string leaves to what is joined to it is only its start",
         "say(actor, \"<Text|link=@page_\" .. i .. \">\")\n", {"button text ~@page_ 1:24"}},
        {"the engine's calls: the part before the first \",\", \"@\" optional; lib996's copies",
         "delaygoto(actor, 100, \"tick,1\")\ndelaymsggoto(actor, 1, \"@msg,2\")\ngrobaldelaygoto(1000, \"all\")\n"
         "gotolabel(actor, 1, \"@near,\" .. x)\ncallfunbynpc(actor, 9, 0, \"npcfn\", \"\")\n"
         "setenvirontimer(\"m\", 1, 1, \"@maptick\")\nlib996:delaygoto(actor, 1, \"viaLib\")\n"
         "lib996.delaygoto(lib996, actor, 1, \"viaSelf\")\ndelaygoto(actor, 1, string.format(\"fmt,%s\", x))\n",
         {"jump delaygoto @tick 1:24", "jump delaymsggoto @msg 2:25", "jump grobaldelaygoto @all 3:24",
          "jump gotolabel @near 4:22", "jump callfunbynpc @npcfn 5:28", "jump setenvirontimer @maptick 6:29",
          "jump delaygoto @viaLib 7:29", "jump delaygoto @viaSelf 8:37", "jump delaygoto @fmt 9:36"}},
        {"names made at run time are computed, with what is written of them",
         "delaygoto(actor, 1, \"n\" .. i)\ndelaygoto(actor, 1, v)\ndelaygoto(actor, 1, string.format(\"%s,1\", f))\n",
         {"jump delaygoto ~@n 1:22", "jump delaygoto ~v 2:21", "jump delaygoto ~@ 3:21"}},
        {"timers: ontimerN and ontimerexN; a computed number",
         "setontimer(actor, 05, 3)\nsetontimerex(2, 3)\nsetontimer(actor, \"1\" .. n, 1)\n",
         {"timer setontimer @ontimer5 1:19", "timer setontimerex @ontimerex2 2:14", "timer setontimer ~\"1\" .. n 3:19"}},
        {"a file's function or label: CallLua, callscript; a file made at run time leaves a jump",
         "callscriptex(actor, \"CallLua\", \"npcfile\", \"@fn,1\")\ncallscriptex(actor, \"calllua\", \"npcfile\", \"bare\")\n"
         "callscript(actor, \"" GUAIWU "\", \"@label\")\ncallscriptex(actor, \"CallLua\", f, \"@some\")\n",
         {"run callscriptex CallLua @fn in npcfile 1:44", "run callscriptex CallLua @bare in npcfile 2:44",
          "run callscript @label in " GUAIWU " (text) 3:28", "jump callscriptex CallLua @some 4:36"}},
        {"a text command's label argument through callscriptex, and an \"@\" argument of another",
         "callscriptex(actor, \"PLAYDICE\", 3, \"@yao\")\ncallscriptex(actor, \"SENDDELAYMSG\", \"t\", 1, 2, 3, \"@d\")\n"
         "callscriptex(actor, \"MOV\", \"S1\", \"@kept\")\ncallscriptex(actor, \"CHECKCONTAINSTEXT\", \"@no\")\n",
         {"jump callscriptex PLAYDICE @yao 1:37", "jump callscriptex SENDDELAYMSG @d 2:52", "value callscriptex MOV @kept 3:35"}},
        {"not these: a method of another table, a call that is not one, a number",
         "T.delaygoto(actor, 1, \"a\")\nlocal delaygoto = 1\ndelaygoto(actor, 1, 5)\nfunction delaygoto(actor, ms, f) end\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Places(Read(c.lua)), c.places) << c.what;
    // The range is a member of the scan Read returns by value, and binding to a member keeps the
    // whole scan alive for the loop. A function returning a reference into it would not do so
    // before C++23.
    for (const FoundLabelUse& u : Read(cases[0].lua).labelUses) EXPECT_TRUE(u.lua);
}

TEST(LuaLabels, LoadsAndGlobalsMadeAtRunTime) {
    const FileScan scan = Read(
        "require(\"Envir/QuestDiary/a.lua\")\ninclude \"QuestDiary/b\"\nlocal safeRequire = include(\"QuestDiary/safe.lua\")\n"
        "safeRequire(\"QuestDiary/c.lua\")\nfunction loader(p) return dofile(p) end\n"
        "safeRequire(\"Lua/Npc/\" .. key .. \".lua\")\nrelease_print(\"Player.lua\")\nrelease_print(\"at \" .. n)\n"
        "for k in pairs(T) do _G[\"moneychange\" .. k] = function() end end\nrawset(_G, name, f)\n");
    std::vector<std::string> loads;
    for (const FoundLoad& l : scan.loads) loads.push_back((l.computed ? "~" : "") + l.path + " " + std::to_string(l.line));
    EXPECT_EQ(loads, (std::vector<std::string>{"Envir/QuestDiary/a.lua 1", "QuestDiary/b 2", "QuestDiary/safe.lua 3",
                                               "QuestDiary/c.lua 4", "~\"Lua/Npc/\" .. key .. \".lua\" 6", "Player.lua 7"}));
    EXPECT_EQ(scan.madeFunctions, (std::vector<std::string>{"MONEYCHANGE", ""}));
}

TEST(LuaLabels, ALinkToANameTheFileUsesOtherwise) {
    // Only names that a link also targets are kept, in capitals: say and actor are used here as
    // well but no link names them, and nowhere occurs in its link alone.
    const FileScan scan = Read("local Mod = {}\nsay(actor, \"<a/@Mod> <b/@nowhere>\")\n");
    EXPECT_EQ(scan.namesUsed, (std::vector<std::string>{"MOD"}));
}

}  // namespace
