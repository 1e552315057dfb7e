// Lua scripts in the index, on the fixture server tests/fixtures/lua-server (GBK): their
// places beside the text scripts' under one name, a computed name's family uncertain, and a
// file the engine cannot load said so.
#include <gtest/gtest.h>

#include <string>

#include "cli_run.h"
#include "index/var_index.h"
#include "platform/platform.h"

namespace {

using namespace tolvane::index;
using tolvane::testing::Cli;
using tolvane::testing::Quoted;

const VarIndex& LuaServer() {
    static const VarIndex index = BuildIndex(std::string(TOLVANE_LUA_FIXTURE) + "\\");
    return index;
}

// "file:line role" of every place of a variable, the file's name alone.
std::string PlacesOf(const VarIndex& index, std::string_view typed) {
    const Variable* v = index.Find(typed);
    if (!v) return "unused";
    std::string out;
    for (std::uint32_t r : v->refs) {
        std::string file = tolvane::platform::DecodeFileName(index.files[index.FileOf(r)].relative);
        file = file.substr(file.rfind('/') + 1);
        out += (out.empty() ? "" : "; ") + file + ":" + std::to_string(index.refs[r].line) + " " +
               std::string(RoleName(index.refs[r].role));
    }
    return out;
}

TEST(LuaIndex, PlacesUnderTheNamesTheTextScriptsUse) {
    REQUIRE_GBK();
    const VarIndex& index = LuaServer();
    struct Row {
        const char* name;
        const char* places;
    } rows[] = {
        {"P12", "QFunction-0.lua:7 write; QFunction-0.txt:4 write"},
        {"HUMAN \xE7\xA7\xAF\xE5\x88\x86", "QFunction-0.lua:12 read; QFunction-0.txt:3 declare; \xE7\xAD\xBE\xE5\x88\xB0.LUA:5 write"},
        {"N$\xE7\x99\xBB\xE5\xBD\x95\xE6\xAC\xA1\xE6\x95\xB0", "QFunction-0.lua:5 read; QFunction-0.lua:6 write"},  // a local constant
        {"G3", "QFunction-0.lua:8 write; QFunction-0.lua:8 read"},
        {"HUMAN \xE7\xAD\xBE\xE5\x88\xB0\xE5\xA4\xA9\xE6\x95\xB0", "\xE7\xAD\xBE\xE5\x88\xB0.LUA:6 write"},  // lib996:setint(0, …)
        {"P13", "unused"},  // inside a long comment
        {"P14", "\xE5\x9D\x8F\xE6\x96\x87\xE4\xBB\xB6.lua:1 write"},
        {"P15", "unused"},  // after the place the engine's lexer stops
        {"P30", "Util.lua:2 write"},  // a Lua library in another folder of Envir
        {"P31", "unused"},            // a text file there is no script
    };
    for (const Row& row : rows) EXPECT_EQ(PlacesOf(index, row.name), row.places) << row.name;
}

// A Lua item trigger counts beside the text ones, whichever file defines it.
TEST(LuaIndex, ItemTriggers) {
    const VarIndex& index = LuaServer();
    std::string found;
    for (const Trigger& t : index.triggers)
        found += (found.empty() ? "" : " ") + std::to_string(t.number) + "@" + index.files[t.file].relative + ":" +
                 std::to_string(t.line);
    EXPECT_EQ(found, "1@Mir200/Envir/Market_Def/QFunction-0.txt:1 35@Mir200/Envir/Market_Def/QFunction-0.lua:11");
}

// A computed name makes its families uncertain (getsysvar(VarCfg.G_old): A, G and I); a loop
// with its bounds written out names its numbers ("U2" .. i for i = 0, 6: U20 to U26).
TEST(LuaIndex, ComputedNameMakesItsFamilyUncertain) {
    REQUIRE_GBK();
    const VarIndex& index = LuaServer();
    EXPECT_TRUE(HasComputedNames(index, "G"));
    EXPECT_FALSE(HasComputedNames(index, "U"));
    EXPECT_FALSE(HasComputedNames(index, "P"));
    EXPECT_FALSE(HasComputedNames(index, "N"));
    EXPECT_EQ(PlacesOf(index, "U20"), "\xE7\xAD\xBE\xE5\x88\xB0.LUA:3 write");  // 签到.LUA
    EXPECT_EQ(PlacesOf(index, "U26"), "\xE7\xAD\xBE\xE5\x88\xB0.LUA:3 write");
    EXPECT_EQ(PlacesOf(index, "U27"), "unused");
}

// Fields of name tables other files define give their values as names, at the place of the
// use, and each entry is a declaring place of its own.
TEST(LuaIndex, NameTableFields) {
    REQUIRE_GBK();
    const VarIndex& index = LuaServer();
    const std::string uses = "\xE7\x94\xA8\xE8\xA1\xA8.lua";  // 用表.lua
    const std::string wraps = "\xE5\x8C\x85\xE8\xA3\x85.lua";  // 包装.lua: through a wrapper
    struct Row {
        const char* name;
        std::string places;
    } rows[] = {
        // VarCfg.U_level, a local given it and a local alias of the table; both copies count.
        {"U13", "VarCfg.lua:3 declare; " + uses + ":4 write; " + uses + ":9 read; " + uses + ":10 read"},
        {"U14", "VarCfg.lua:3 declare; " + uses + ":4 write; " + uses + ":9 read; " + uses + ":10 read"},
        {"G4", "VarCfg.lua:4 declare; " + wraps + ":3 read; " + uses + ":5 write; " + uses + ":5 read"},  // VarCfg["G_开区天数"]
        {"J12", "VarCfg.lua:5 declare; " + uses + ":7 read"},                   // J_reward[n]: any element
        {"J13", "VarCfg.lua:5 declare; " + uses + ":6 write; " + uses + ":7 read"},  // J_reward[2]
        {"U30", "VarCfg.lua:6 declare; " + uses + ":8 read"},                   // "F_首充_" .. n
        {"U31", "VarCfg.lua:7 declare; " + uses + ":8 read"},
        {"P21", "VarCfg.lua:9 declare; " + uses + ":11 write"},                 // for k, v in pairs(Names)
        {"U50", "VarCfg.lua:9 declare; " + uses + ":11 write"},
        {"U60", "VarCfg.lua:10 declare"},  // an entry no call uses is still taken
        {"G40", "unused"},                 // defined inside a comment
    };
    for (const Row& row : rows) EXPECT_EQ(PlacesOf(index, row.name), row.places) << row.name;
    // A field no table defines stays computed; an entry used nowhere is no never-read finding.
    std::string computed;
    for (const Finding& f : index.findings) {
        if (f.kind == FindingKind::ComputedName && f.line == 12)
            computed = f.subject + " " + f.families + (f.noField ? " nil" : "");
        EXPECT_FALSE(f.kind == FindingKind::NeverRead && f.subject == "U60");
    }
    EXPECT_EQ(computed, "<VarCfg.G_old> AGI nil");
    const auto where = Cli("where J13 " + Quoted(TOLVANE_LUA_FIXTURE));
    EXPECT_NE(where.out.find(":6:23: write setplaydef via VarCfg.J_reward[2] = \"J13\": setplaydef(actor, VarCfg.J_reward[2], 1)\n"),
              std::string::npos)
        << where.out;
    EXPECT_NE(where.out.find("VarCfg.lua:5:28: declare VarCfg: VarCfg.J_reward = {\"J12\", \"J13\"}\n"), std::string::npos)
        << where.out;
}

// A function of the server's own that passes a parameter on as the name: a literal, or a name
// table's field, at its calls is the name the engine gets, with the text around it there.
TEST(LuaIndex, Wrappers) {
    REQUIRE_GBK();
    const VarIndex& index = LuaServer();
    const std::string wraps = "\xE5\x8C\x85\xE8\xA3\x85.lua";  // 包装.lua
    EXPECT_EQ(PlacesOf(index, "HUMAN N\xE6\x9C\x89\xE9\xB9\xA4\xE5\x98\xB4\xE9\x94\x84"), wraps + ":1 read; " + wraps + ":1 write");  // "N" .. name, read and written
    EXPECT_EQ(PlacesOf(index, "A40"), wraps + ":2 read");  // Lib:getv, a method: its self not counted
    // A name table's field at a wrapper's call; its entry declares the variable the wrapper names.
    EXPECT_EQ(PlacesOf(index, "HUMAN \xE5\xA3\xB0\xE6\x9C\x9B"), "VarCfg.lua:11 declare; " + wraps + ":5 read");  // 声望
    const auto where = Cli("where A40 " + Quoted(TOLVANE_LUA_FIXTURE));
    EXPECT_NE(where.out.find(":2:11: read Lib.getv via function Lib.getv passes var to getsysvar: Lib:getv(\"A40\")\n"),
              std::string::npos)
        << where.out;
}

// Two levels: a function that passes its parameter on to a wrapper, bare or with text around
// it, is a wrapper too, and its calls are the places; a third level is not followed. A method
// T:f takes its self first: T.f(T, x) and T:f(x) pass x alike, T.f(x) passes x as the self.
TEST(LuaIndex, WrappersOfWrappers) {
    REQUIRE_GBK();
    const VarIndex& index = LuaServer();
    const std::string wraps = "\xE5\x8C\x85\xE8\xA3\x85.lua";  // 包装.lua
    struct Row {
        const char* name;
        std::string places;
    } rows[] = {
        {"HUMAN NF_\xE5\xBC\x80\xE7\xAE\xB1", wraps + ":6 read; " + wraps + ":6 write"},  // setflagint: "F_" .. key to setint
        {"A41", wraps + ":7 read"},   // self:getv("A" .. n) inside Lib:getA
        {"A42", wraps + ":8 read"},   // Lib.getv(Lib, "A42")
        {"A43", "unused"},            // Lib.getv("A43"): the self
        {"HUMAN Nz", "unused"},       // deeper: a wrapper of a wrapper of a wrapper
        {"HUMAN NF_z", "unused"},
    };
    for (const Row& row : rows) EXPECT_EQ(PlacesOf(index, row.name), row.places) << row.name;
    const auto where = Cli("where A41 " + Quoted(TOLVANE_LUA_FIXTURE));
    EXPECT_NE(where.out.find(":7:11: read Lib.getA via function Lib.getA passes \"A\" .. n to Lib.getv, function Lib.getv passes "
                             "var to getsysvar: Lib:getA(\"41\")\n"),
              std::string::npos)
        << where.out;
}

// The personal flags: a text script's CHECK, SET and RESET and Lua's getflagstatus and
// setflagstatus name one FLAG row; a name table's number is a flag's where a flag function
// takes the field.
TEST(LuaIndex, PersonalFlags) {
    REQUIRE_GBK();
    const VarIndex& index = LuaServer();
    const std::string flags = "\xE6\xA0\x87\xE8\xAF\x86.lua";  // 标识.lua
    struct Row {
        const char* name;
        std::string places;
    } rows[] = {
        {"FLAG7", "QFunction-0.txt:6 read; " + flags + ":2 write"},
        {"[7]", "QFunction-0.txt:6 read; " + flags + ":2 write"},  // as the text scripts write it
        {"FLAG9", "VarCfg.lua:12 declare; " + flags + ":3 read"},   // VarCfg.F_box = 9
        {"FLAG11", "VarCfg.lua:13 declare"},  // a number of VarCfg, whose numbers are flags elsewhere
        {"FLAG10", "unused"},                 // a number of a table no flag function takes
        {"FLAG20", "QFunction-0.txt:8 write"},                      // RESET [20] 3: 20, 21 and 22
        {"FLAG21", "QFunction-0.txt:8 write; " + flags + ":4 write"},
        {"FLAG22", "QFunction-0.txt:8 write"},
        {"FLAG23", "unused"},
    };
    for (const Row& row : rows) EXPECT_EQ(PlacesOf(index, row.name), row.places) << row.name;
    const std::string dir = Quoted(TOLVANE_LUA_FIXTURE);
    const auto freeFlags = Cli("free FLAG --count 8 --engine 996 --json " + dir);
    EXPECT_NE(freeFlags.out.find("\"family\":\"FLAG\""), std::string::npos) << freeFlags.out;
    EXPECT_NE(freeFlags.out.find("\"low\":1,\"high\":800,\"source\":\"documented\""), std::string::npos) << freeFlags.out;
    EXPECT_NE(freeFlags.out.find("\"free\":[[1,6],[8,8],[10,10]],\"uncertain\":false"), std::string::npos) << freeFlags.out;
    const auto where = Cli("where flag9 " + dir);
    EXPECT_NE(where.out.find(":3:25: read getflagstatus via VarCfg.F_box = 9: if getflagstatus(actor, VarCfg.F_box) == 1 then\n"),
              std::string::npos)
        << where.out;
    // An engine without the family: its flags are not indexed, and free says so.
    const auto classic = Cli("free FLAG --engine classic " + dir);
    EXPECT_EQ(classic.code, 2) << classic.out;
    EXPECT_NE(classic.err.find("'FLAG' is not a numbered family of the classic engine"), std::string::npos) << classic.err;
}

// A file of data rows (cfgcsv/cfg_Task.lua) loaded by another: a field of a row, of a row
// picked by a key made at run time or of each row a loop takes, names every value its rows give
// the field, list elements too; a script's own table of rows likewise. A parameter may be any
// table: its field stays computed.
TEST(LuaIndex, DataRows) {
    REQUIRE_GBK();
    const VarIndex& index = LuaServer();
    const std::string task = "\xE4\xBB\xBB\xE5\x8A\xA1.lua";  // 任务.lua
    struct Row {
        const char* name;
        std::string places;
    } rows[] = {
        {"U70", task + ":7 write; " + task + ":12 read"},  // local cfg = config[i]; config[i].var
        {"U73", task + ":7 write; " + task + ":12 read"},  // ["var"] = "U73"
        {"U72", task + ":8 read"},                       // cfg.record[2]
        {"U75", task + ":8 read"},
        {"U71", "unused"},
        {"FLAG31", task + ":10 read"},  // for _, row in ipairs(config): row.flag
        {"FLAG32", task + ":10 read"},
        {"U80", task + ":13 read"},     // the file's own rows
        {"U81", task + ":13 read"},
        {"U90", task + ":14 read"},     // a file whose rows it returns after a function of its own
    };
    for (const Row& row : rows) EXPECT_EQ(PlacesOf(index, row.name), row.places) << row.name;
    std::string computed;
    for (const Finding& f : index.findings)
        if (f.kind == FindingKind::ComputedName && tolvane::platform::DecodeFileName(index.PathOf(f)).ends_with(task))
            computed += f.subject + " ";
    EXPECT_EQ(computed, "<c.var> ");
    const auto where = Cli("where U73 " + Quoted(TOLVANE_LUA_FIXTURE));
    EXPECT_NE(where.out.find(":7:23: write setplaydef via cfg_Task.lua row [2].var = \"U73\": setplaydef(actor, cfg.var, 1)\n"),
              std::string::npos)
        << where.out;
}

// A loop that writes every number of a family's range is a finding of its own: whatever a new
// feature takes there, it overwrites; one that reads them all leaves the family uncertain.
TEST(LuaIndex, LoopOverAWholeFamily) {
    REQUIRE_GBK();
    const VarIndex& index = LuaServer();
    const std::string clear = "\xE6\xB8\x85\xE9\x9B\xB6.lua";  // 清零.lua
    EXPECT_EQ(PlacesOf(index, "Z0"), clear + ":3 write");
    EXPECT_EQ(PlacesOf(index, "Z499"), clear + ":3 write");
    EXPECT_TRUE(HasComputedNames(index, "Z"));  // the reading loop
    std::string said;
    for (const Finding& f : index.findings)
        if (f.kind == FindingKind::FamilyOverwritten) {
            const std::string path = tolvane::platform::DecodeFileName(index.PathOf(f));  // as the system names it
            said += path.substr(path.rfind('/') + 1) + ":" + std::to_string(f.line) + " " + FindingSentence(f, "wide");
        }
    EXPECT_EQ(said, clear + ":3 Z0\xE2\x80\x93Z499: a loop writes every one of them, so whatever number a new feature takes "
                            "there is overwritten");
    const auto check = Cli("check --only family-overwritten --engine 996 " + Quoted(TOLVANE_LUA_FIXTURE));
    EXPECT_NE(check.out.find(":3: family-overwritten: Z0\xE2\x80\x93Z499: a loop writes every one of them"), std::string::npos)
        << check.out;
}

// index says how many Lua files it read and which it left out, and why: an editor's
// description of the engine's functions (its stubs are no triggers), LuaFuncList.txt (a list of
// functions, not walked as a text script).
TEST(LuaIndex, SummaryOfTheLuaFiles) {
    const std::string dir = Quoted(TOLVANE_LUA_FIXTURE);
    const auto text = Cli("index " + dir);
    EXPECT_NE(text.out.find("\nLua: 14 files read (2 files of data rows, 1 the engine cannot load); left out: 1 description "
                            "of the engine's functions, 1 LuaFuncList.txt (a list of functions, no script)\n"),
              std::string::npos)
        << text.out;
    const auto json = Cli("index --json " + dir);
    EXPECT_NE(json.out.find("\"lua\":{\"read\":14,\"dataRows\":2,\"unloadable\":1,\"descriptions\":1,\"compiled\":0,"
                            "\"lists\":1}"),
              std::string::npos)
        << json.out.substr(0, 300);
    for (const IndexedFile& f : LuaServer().files) EXPECT_FALSE(f.relative.ends_with("LuaFuncList.txt")) << f.relative;
}

TEST(LuaIndex, FileTheEngineCannotLoad) {
    REQUIRE_GBK();
    const VarIndex& index = LuaServer();
    EXPECT_FALSE(index.complete);
    std::size_t found = 0;
    for (const Finding& f : index.findings) {
        if (f.kind != FindingKind::Unreadable) continue;
        ++found;
        EXPECT_EQ(f.line, 2u);
        EXPECT_NE(f.text.find("the engine cannot load it (unfinished string at line 2)"), std::string::npos) << f.text;
    }
    EXPECT_EQ(found, 1u);
}

TEST(LuaIndex, WhereAndFree) {
    REQUIRE_GBK();
    const std::string dir = Quoted(TOLVANE_LUA_FIXTURE);
    // The unloadable file makes the index incomplete: exit status 1, the answers printed.
    const auto where = Cli("where P12 P13 " + dir);
    EXPECT_EQ(where.code, 1) << where.err;
    EXPECT_NE(where.out.find("QFunction-0.lua:7:24: write setplaydef: setplaydef(actor, \"P12\", 1)\n"), std::string::npos)
        << where.out;
    EXPECT_NE(where.out.find("P13: not used\n"), std::string::npos) << where.out;
    const auto freeP = Cli("free P --count 15 --engine 996 --json " + dir);
    EXPECT_NE(freeP.out.find("\"free\":[[0,11],[13,13],[15,16]],\"uncertain\":false"), std::string::npos) << freeP.out;
    const auto freeU = Cli("free U --count 25 --engine 996 --json " + dir);
    EXPECT_NE(freeU.out.find("\"free\":[[0,12],[15,19],[27,29],[32,35]],\"uncertain\":false"), std::string::npos) << freeU.out;
    const auto freeG = Cli("free G --count 1 --engine 996 --json " + dir);
    EXPECT_NE(freeG.out.find("\"uncertain\":true"), std::string::npos) << freeG.out;
}

// An NPC's Lua functions are labels its links lead to, a global function of the trigger file one
// its delaygoto does, and the text stub's CALLLUA runs the NPC's main, not the stub's [@main]:
// labels --json lists each place under its function, and where answers for a function.
TEST(LuaIndex, LabelsAcrossTextAndLua) {
    REQUIRE_GBK();
    const std::string dir = Quoted(TOLVANE_LUA_FIXTURE);
    const auto labels = Cli("labels --json " + dir);
    for (const char* expected : {
             "{\"name\":\"[@main]\",\"file\":\"Mir200/Envir/Market_Def/npc.lua\",\"line\":2,\"marks\":\"@\",\"block\":0,"
             "\"refs\":[{\"file\":\"Mir200/Envir/Market_Def/npc-0.txt\",\"line\":3,\"column\":13,\"command\":\"CALLLUA\","
             "\"form\":\"run\",\"target\":\"@main\",\"resolved\":\"call\"}]}",
             "{\"name\":\"[@reward]\",\"file\":\"Mir200/Envir/Market_Def/npc.lua\",\"line\":5,\"marks\":\"@\",\"block\":0,"
             "\"refs\":[{\"file\":\"Mir200/Envir/Market_Def/npc.lua\",\"line\":3,\"column\":25,\"command\":\"text\","
             "\"form\":\"link\",\"target\":\"@reward\",\"resolved\":\"file\"}]}",
             "\"refs\":[{\"file\":\"Mir200/Envir/Market_Def/npc.lua\",\"line\":6,\"column\":29,\"command\":\"delaygoto\","
             "\"form\":\"jump\",\"target\":\"@tick\",\"resolved\":\"global\"}]}",
             "{\"name\":\"[@main]\",\"file\":\"Mir200/Envir/Market_Def/npc-0.txt\",\"line\":1,\"marks\":\"@\",\"block\":0,\"refs\":[]}",
             "{\"file\":\"Mir200/Envir/Market_Def/npc-0.txt\",\"line\":4,\"column\":13,\"command\":\"CALLLUA\",\"form\":\"run\","
             "\"target\":\"@gone\",\"resolved\":\"none\"}",
         })
        EXPECT_NE(labels.out.find(expected), std::string::npos) << expected << "\n" << labels.out;
    const auto where = Cli("where @tick " + dir);
    EXPECT_NE(where.out.find("QFunction-0.lua:16: label [@tick]\n"), std::string::npos) << where.out;
    EXPECT_NE(where.out.find("npc.lua:6:29: jump delaygoto: delaygoto(actor, 1000, \"tick,1\")\n"), std::string::npos) << where.out;
    // No Lua function is unreached; a missing one is said where no file may have it.
    const auto check = Cli("check --only missing-label,unreached-label " + dir);
    EXPECT_NE(check.out.find("npc-0.txt:4: missing-label: CALLLUA @gone in [@main]: no function gone in "
                             "Mir200/Envir/Market_Def/npc.lua or among the global Lua functions\n"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("npc.lua:7: missing-label: delaygoto @tock:"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("unreached-label"), std::string::npos) << check.out;
}

}  // namespace
