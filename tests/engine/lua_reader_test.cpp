// The Lua reader: each row a file and the places it gives, "line:column role name", a computed
// one marked "~", in the order found.
#include <gtest/gtest.h>

#include <string>

#include "index/profiles/profiles.h"
#include "index/readers/lua/lexer.h"
#include "index/readers/lua/lua_reader.h"
#include "index/readers/lua/data_rows.h"
#include "index/readers/lua/name_tables.h"

namespace {

using namespace tolvane::index;

const Letters& Wide() {
    static const Profiles profiles;
    static const Letters l = Letters::For(profiles.Default(), profiles.All());
    return l;
}

std::string Places(const FileScan& scan) {
    std::string out;
    for (const FoundRef& r : scan.refs) {
        if (!out.empty()) out += "; ";
        out += std::to_string(r.line) + ":" + std::to_string(r.column) + " " + std::string(RoleName(r.role)) + " " +
               (r.computed ? "~" : "") + scan.NameOf(r);
    }
    return out;
}

struct Case {
    const char* what;
    std::string lua;
    std::string places;
};

const Case kCases[] = {
    {"a literal in each call form",
     "getplaydef(actor, \"N53\")\nsetplaydef(actor,'N$x',1)\nlib996:getplaydef(actor, \"U1\")\nsetsysvar(\"G3\", 1)",
     "1:20 read N53; 2:19 write N$x; 3:27 read U1; 4:12 write G3"},
    {"a call with one string and no parentheses", "getsysvar \"A7\"", "1:12 read A7"},
    {"a file that ends at its for", "getsysvar(\"A8\")\nfor", "1:12 read A8"},
    {"lib996 with its self written out", "lib996.getplaydef(lib996, actor, \"U2\")", "1:35 read U2"},
    {"custom scopes", "getplayvar(actor, \"HUMAN\", \"\xBB\xFD\xB7\xD6\")\niniplayvar(actor, 0, \"GUILD\", \"g\")",
     "1:29 read HUMAN \xBB\xFD\xB7\xD6; 2:32 declare GUILD g"},
    {"lib996's type selector", "lib996:setint(0, actor, \"x\", 1)\nlib996:setint(3, item, \"y\", 1)",
     "1:26 write HUMAN x; 2:25 write ITEM y"},
    {"flags by number, by a local given one, by a string of digits",
     "setflagstatus(actor, 12, 1)\nlocal f = 7\ngetflagstatus(actor, f)\nif getflagstatus(actor, \"0300\") == 1 then end",
     "1:22 write FLAG12; 3:22 read FLAG7; 4:26 read FLAG300"},
    {"a flag computed", "setflagstatus(actor, k + 1, 1)", "1:22 write ~FLAG<k + 1>"},
    {"flags of text commands run from Lua",
     "callscriptex(actor, \"SET\", \"[5]\", 1)\ncallscriptex(actor, \"reset\", \"[8]\", 2)\ncallscriptex(actor, \"SET\", \"P5\", 1)",
     "1:29 write FLAG5; 2:31 write FLAG8; 2:31 write FLAG9; 3:29 unknown P5"},  // SET P5: no flag
    {"a name after escapes", "getplaydef(actor, \"N$\xDF\\\x84\")", "1:20 read N$\xDF\x84"},
    {"a local constant", "local v = \"N53\"\nfunction f(actor)\n  return getplaydef(actor, v)\nend",
     "3:28 read N53"},
    {"a local given twice is no constant",
     "local v = \"N53\"\nlocal v = \"N54\"\ngetplaydef(actor, v)",
     "3:19 read ~S<v>; 3:19 read ~P<v>; 3:19 read ~D<v>; 3:19 read ~N<v>; 3:19 read ~M<v>; 3:19 read ~U<v>; 3:19 read ~T<v>; "
     "3:19 read ~J<v>; 3:19 read ~Z<v>; 3:19 read ~B<v>"},
    {"a local assigned again is no constant", "local v = \"G1\"\nv = \"G2\"\ngetsysvar(v)", "3:11 read ~A<v>; 3:11 read ~G<v>; 3:11 read ~I<v>"},
    {"a parameter of the same name is no constant", "local v = \"G1\"\nfunction f(v) return getsysvar(v) end",
     "2:32 read ~A<v>; 2:32 read ~G<v>; 2:32 read ~I<v>"},
    {"a local whose string goes on is no constant", "local v = \"U\" .. n\nsetplaydef(actor, v, 1)",
     "2:19 write ~S<v>; 2:19 write ~P<v>; 2:19 write ~D<v>; 2:19 write ~N<v>; 2:19 write ~M<v>; 2:19 write ~U<v>; "
     "2:19 write ~T<v>; 2:19 write ~J<v>; 2:19 write ~Z<v>; 2:19 write ~B<v>"},
    {"a table key is no assignment", "local v = \"U9\"\nlocal t = { v = 1 }\ngetplaydef(actor, v)", "3:19 read U9"},
    {"a concatenation keeps its literal start", "for i = 0, n do setplaydef(actor, \"U\" .. i, 0) end",
     "1:35 write ~U<\"U\" .. i>"},
    // A loop with its bounds written out names its numbers; one that reads every number of a
    // family's range (U0-U499 here) leaves it computed: which it needs is not known.
    {"a loop's numbers", "for i = 0, 2 do setplaydef(actor, \"U2\" .. i, 0) end\nfor k = 1, 3, 2 do getflagstatus(actor, k) end",
     "1:35 write U20; 1:35 write U21; 1:35 write U22; 2:41 read FLAG1; 2:41 read FLAG3"},
    {"a loop that reads a whole family", "for i = 0, 499 do getplaydef(actor, \"U\" .. i) end",
     "1:37 read ~U<\"U\" .. i>"},
    {"a loop variable given another value is not the loop's",
     "for i = 0, 2 do i = i + 1 getplaydef(actor, \"U\" .. i) end", "1:45 read ~U<\"U\" .. i>"},
    {"a field is computed", "getsysvar(VarCfg.x)", "1:11 read ~A<VarCfg.x>; 1:11 read ~G<VarCfg.x>; 1:11 read ~I<VarCfg.x>"},
    {"a custom name computed leaves nothing uncertain", "getplayvar(actor, \"HUMAN\", name)", ""},
    {"numbers, nil and missing arguments name nothing", "getplaydef(actor, 5)\ngetplaydef(actor)\ngetsysvar(nil)", ""},
    {"definitions and other objects are no calls",
     "function getplaydef(a, n) end\nlocal function setsysvar(n) end\nlualib:getplaydef(a, \"N1\")\nx.y.getsysvar(\"G1\")", ""},
    {"a function inside the arguments keeps its commas",
     "setplaydef(actor, \"N1\", (function() local a, b = 1, 2 return a end)())", "1:20 write N1"},
    {"a text command run from Lua, its roles the text table's (SAVEVAR without a value reads)", "callscriptex(actor, \"MOV\", \"P5\", 1)\ncallscriptex(actor, \"SAVEVAR\", \"HUMAN\", \"x\")",
     "1:29 write P5; 2:33 read HUMAN x"},
    {"names in comments and dead strings do not count", "-- getplaydef(actor, \"N1\")\n--[[ setsysvar(\"G1\") ]]\nx = \"getsysvar('G2')\"",
     ""},
    {"a list of names", "iniguildvar(g, 0, \"a|b\")", "1:20 declare GUILD a; 1:20 declare GUILD b"},
};

class LuaReaderPlaces : public ::testing::TestWithParam<Case> {};

TEST_P(LuaReaderPlaces, AsFound) {
    const Case& c = GetParam();
    FileScan scan;
    ASSERT_TRUE(ReadLua(c.lua, Wide(), scan));
    EXPECT_EQ(Places(scan), c.places) << c.what;
    EXPECT_EQ(scan.stopWhy, tolvane::SaidWhy::None) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Calls, LuaReaderPlaces, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// A loop that writes every number of a family's range: each a place, and the loop said.
TEST(LuaReader, LoopThatWritesAWholeFamily) {
    FileScan scan;
    ASSERT_TRUE(ReadLua("function reset(actor)\n  for i = 0, 499 do setplaydef(actor, \"U\" .. i, 0) end\n"
                        "  for f = 1, 1024 do setflagstatus(actor, f, 0) end\n  for i = 0, 9 do setplaydef(actor, \"U\" .. i, 0) end\nend",
                        Wide(), scan));
    EXPECT_EQ(scan.refs.size(), 500u + 1024u + 10u);
    std::string loops;
    for (const FoundLoopWrite& l : scan.loopWrites)
        loops += (loops.empty() ? "" : " ") + NumberedName(l.letter, l.first) + "-" + NumberedName(l.letter, l.last) + "@" +
                 std::to_string(l.line);
    EXPECT_EQ(loops, "U0-U499@2 FLAG1-FLAG1024@3");  // U0-U9 is no whole family
    EXPECT_EQ(scan.commands[scan.refs[0].command], "setplaydef for i = 0, 499");
}

// A file the engine cannot load is read up to its stop, which the scan says.
TEST(LuaReader, FileTheEngineCannotLoad) {
    FileScan scan;
    ASSERT_TRUE(ReadLua("getplaydef(actor, \"N1\")\nx = [[a [[b]]\ngetplaydef(actor, \"N2\")", Wide(), scan));
    EXPECT_EQ(Places(scan), "1:20 read N1");
    EXPECT_EQ(scan.stopLine, 2u);
    EXPECT_EQ(scan.stopWhy, tolvane::SaidWhy::LuaNestedLongBracket);

    scan.Clear();
    ASSERT_TRUE(ReadLua("\x1bLuaQ\x00\x01", Wide(), scan));
    EXPECT_TRUE(scan.refs.empty());
    EXPECT_EQ(scan.stopLine, 1u);
}

// The global functions the engine runs as item triggers: "number@line" each.
TEST(LuaReader, ItemTriggers) {
    struct Row {
        const char* lua;
        const char* triggers;
    } rows[] = {
        {"function stdmodefunc35(actor, item)\n  return true\nend", "35@1"},
        {"\nstdmodefunc7 = function(actor) end\n_G.stdmodefunc8 = f\n_G[\"stdmodefunc9\"] = f", "7@2 8@3 9@4"},
        {"function StdModeFunc12(actor) end", "12@1"},  // not the engine's spelling: counted all the same
        {"local function stdmodefunc1() end\nlocal stdmodefunc2 = 1\nfunction T.stdmodefunc3() end\n"
         "function T:stdmodefunc4() end\nt.stdmodefunc5 = f\nfunction stdmodefuncx() end\n-- function stdmodefunc6()",
         ""},
        {"_G[\"stdmodefunc\" .. k] = function() end", ""},  // made at run time: not known
    };
    for (const Row& row : rows) {
        FileScan scan;
        ASSERT_TRUE(ReadLua(row.lua, Wide(), scan));
        std::string found;
        for (const FoundTrigger& t : scan.triggers)
            found += (found.empty() ? "" : " ") + std::to_string(t.number) + "@" + std::to_string(t.line);
        EXPECT_EQ(found, row.triggers) << row.lua;
    }
    FileScan scan;
    ASSERT_TRUE(ReadLua("x = 1\n  function stdmodefunc35(actor)", Wide(), scan));
    ASSERT_EQ(scan.triggers.size(), 1u);
    EXPECT_EQ(scan.Text(scan.triggers[0].text), "function stdmodefunc35(actor)");
}

// A description of the engine's functions for editors gives nothing: its stubs would be item
// triggers the server never has.
TEST(LuaReader, DescriptionsOfTheEngineGiveNothing) {
    std::string stubs;
    for (int n = 1; n <= 60; ++n) stubs += "function stdmodefunc" + std::to_string(n) + "(actor, item) end\n";
    std::string scripts = stubs;
    for (int n = 1; n <= 4; ++n) scripts += "function f" + std::to_string(n) + "(a) setplaydef(a, \"P1\", 1) end\n";
    struct Row {
        std::string lua;
        std::size_t refs, triggers;
    } rows[] = {
        {"---@meta\nfunction stdmodefunc1(actor, item) end\ngetplaydef(actor, \"N1\")", 0, 0},
        {stubs + "getplaydef(actor, \"N1\")\n", 0, 0},
        {scripts, 4, 60},  // 60 of 64 bodies empty: under 95 %, a script
    };
    for (const Row& row : rows) {
        FileScan scan;
        ASSERT_TRUE(ReadLua(row.lua, Wide(), scan));
        EXPECT_EQ(scan.refs.size(), row.refs) << row.lua.substr(0, 40);
        EXPECT_EQ(scan.triggers.size(), row.triggers) << row.lua.substr(0, 40);
    }
}

// The line a place keeps is its line trimmed, with the blanks before it counted.
TEST(LuaReader, KeepsTheLine) {
    FileScan scan;
    ASSERT_TRUE(ReadLua("if x then\n\t  setplaydef(actor, \"N7\", 1)  \nend", Wide(), scan));
    ASSERT_EQ(scan.refs.size(), 1u);
    EXPECT_EQ(scan.Text(scan.refs[0].text), "setplaydef(actor, \"N7\", 1)");
    EXPECT_EQ(scan.refs[0].lead, 3u);
    EXPECT_EQ(scan.commands[scan.refs[0].command], "setplaydef");
}

// The entries of name tables a file defines ("T.K=v" each, a list's values joined by "|") and
// the tables it leaves open ("open T"), malformed ones among them: each ends.
TEST(LuaNameTables, EntriesAFileDefines) {
    const struct {
        const char* lua;
        const char* found;
    } cases[] = {
        {"V = { A = \"U1\", [\"B\"] = \"U2\", L = {\"J1\", \"J2\"}, N = 10, S = { X = \"U3\" } }",
         "V.A=U1 V.B=U2 V.L=J1|J2 V.N=10"},  // a whole number is a literal too (a flag's)
        {"V.A = \"U1\"\nV[\"B\"] = 'U2'\nV.C = \"U\" .. i\nV.D = \"a\", \"b\"", "V.A=U1 V.B=U2"},
        {"local t = { K = \"P1\" }\nX = { t = { K = \"P2\" } }", "t.K=P1"},  // a key inside a table is no table
        {"V = V or {}\nW[k] = \"U9\"\nrawset(R, \"K\", \"U1\")\nsetmetatable(M, {})\ntable.insert(I, \"x\")",
         "open V open W open R open M open I"},
        {"V = { [k] = \"U1\" }", "open V"},
        {"T = { a ) }", ""},
        {"T = { K = \"U1\", ]", "T.K=U1"},
        {"T = {", ""},
        {"T.", ""},
        {"--[[ V.A = \"U40\" ]]", ""},
    };
    for (const auto& c : cases) {
        const lua::LuaLex lex = lua::Lex(c.lua);
        const lua::TableDefinitions d = lua::TableEntries(c.lua, lex);
        std::string found;
        for (const lua::TableEntry& e : d.entries) {
            std::string values;
            for (const std::string& v : e.values) values += (values.empty() ? "" : "|") + v;
            found += (found.empty() ? "" : " ") + e.table + "." + e.key + "=" + values;
        }
        for (const std::string& t : d.open) found += (found.empty() ? "" : " ") + ("open " + t);
        EXPECT_EQ(found, c.found) << c.lua;
    }
}

// The rows a file of data rows gives ("field=value" each, a list's values joined by "|",
// "other field" for a field given something else), and the shapes that are none.
TEST(LuaDataRows, TheRowsAFileGives) {
    const struct {
        const char* lua;
        const char* found;
    } cases[] = {
        {"local config = {\n [1] = { var = \"U1\", n = 5, l = {\"U2\", \"U3\"}, t = {{1}} },\n"
         " [\"k\"] = { [\"var\"] = \"U4\", f = x },\n}\nreturn config",
         "var=U1 n=5 l=U2|U3 var=U4 other t other f"},
        {"local config = { { var = \"U1\" } }\nfunction config.f() end\nreturn config;", "var=U1"},  // returned after a function
        {"local config = { { var = \"U1\" } }", ""},                     // returned nowhere: no loader gets it
        {"local config = { { var = \"U1\" }, 5 }\nreturn config", ""},  // a row that is no table
        {"local config = { { var = \"U1\" } }\nreturn other", ""},
        {"local config = { { var = \"U1\" }", ""},                       // the file ends first
        {"getplaydef(actor, \"U1\")\nlocal config = { { var = \"U1\" } }\nreturn config", ""},  // a script first
    };
    for (const auto& c : cases) {
        const lua::LuaLex lex = lua::Lex(c.lua);
        const lua::TableDefinitions d = lua::RowEntries(c.lua, lex, "Envir/QuestDiary/cfgcsv/cfg_x.lua");
        std::string found;
        for (const lua::TableEntry& e : d.entries) {
            EXPECT_EQ(e.table, lua::RowsTable("QuestDiary/cfgcsv/CFG_X")) << c.lua;
            std::string values;
            for (const std::string& v : e.values) values += (values.empty() ? "" : "|") + v;
            found += (found.empty() ? "" : " ") + e.key + "=" + values;
        }
        for (const auto& [table, key] : d.others) found += (found.empty() ? "" : " ") + ("other " + key);
        EXPECT_EQ(found, c.found) << c.lua;
    }
}

}  // namespace
