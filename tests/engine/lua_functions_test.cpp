// The Lua variable functions: the name each row gives a literal is the name the same variable
// has in the text scripts, and the families a computed name leaves uncertain.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "index/profiles/profiles.h"
#include "index/readers/lua/lua_functions.h"
#include "index/readers/text/file_scan.h"

namespace {

using namespace tolvane::index;
using namespace tolvane::index::lua;

const Profiles& BuiltIn() {
    static const Profiles p;
    return p;
}
const Letters& Wide() {
    static const Letters l = Letters::For(BuiltIn().Default(), BuiltIn().All());
    return l;
}

std::string NameOf(const NamedVariable& v) {
    return v.ref.kind == FamilyKind::Numbered ? NumberedName(v.ref.letter, v.ref.number) : v.name;
}

// The names the first row of `function` (with `arguments` arguments, 0 any) gives `name`.
std::string Named(std::string_view object, std::string_view function, std::string_view name,
                  std::optional<std::string_view> selector, std::uint8_t argument = 0) {
    std::string out;
    for (const LuaFunction* row : FindLuaFunctions(object, function)) {
        if (argument && row->argument != argument) continue;
        for (const NamedVariable& v : VariablesNamed(*row, name, selector, Wide())) out += (out.empty() ? "" : "|") + NameOf(v);
        break;
    }
    return out;
}

struct NameCase {
    const char* object;
    const char* function;
    const char* name;
    std::optional<const char*> selector;
    const char* want;  // "|" between names; "" for none
    std::uint8_t argument = 0;
};

const NameCase kNames[] = {
    {"", "getplaydef", "N53", {}, "N53"},
    {"", "setplaydef", "n053", {}, "N53"},  // as the text scripts spell it: case and leading zeros do not matter
    {"", "setplaydef", "N$x", {}, "N$x"},
    {"", "getplaydef", "S$\xBB\xFD\xB7\xD6", {}, "S$\xBB\xFD\xB7\xD6"},
    {"", "getplaydef", "T$_player_pk_point", {}, ""},  // no family of the index
    {"", "getplaydef", "U_kb", {}, ""},                // a custom name: not slot U
    {"lib996", "getplaydef", "U12", {}, "U12"},        // lib996's copies of the global ones
    {"", "setsysvar", "G3", {}, "G3"},
    {"", "getsysvarex", "G_OpenDay", {}, "GLOBAL G_OpenDay"},
    {"", "inisysvar", "x", {}, "GLOBAL x"},
    {"", "getplayvar", "\xBB\xFD\xB7\xD6", "HUMAN", "HUMAN \xBB\xFD\xB7\xD6", 3},
    {"", "getplayvar", "x", "human", "HUMAN x", 3},
    {"", "setplayvar", "x", "GUILD", "GUILD x"},
    {"", "iniplayvar", "x", "NATION", "NATION x"},
    {"", "setplayvar", "x", {}, "HUMAN x|GUILD x|NATION x"},  // the scope computed: any
    {"", "getplayvar", "x", {}, "HUMAN x", 2},        // getplayvar(actor, name)
    {"", "iniguildvar", "a|b", {}, "GUILD a|GUILD b"},
    {"", "clearhumcustvar", "*", {}, ""},
    {"", "clearglobalcustvar", "a|b", {}, "GLOBAL a|GLOBAL b"},
    {"", "getflagstatus", "5", {}, "FLAG5"},
    {"", "setflagstatus", "012", {}, "FLAG12"},  // a string of digits is the number to the engine
    {"", "getflagstatus", "F_x", {}, ""},
    {"lib996", "getint", "x", "0", "HUMAN x"},
    {"lib996", "setstr", "x", "1", "GUILD x"},
    {"lib996", "getint", "x", "3", "ITEM x"},  // an item's, a row of its own
    {"", "SetTLInt", "x", "5", "MONSTER x"},
    {"", "GetStr", "x", "2", "MAP x"},
    {"", "SetInt", "x", "4", "NPC x"},
    {"", "GetInt", "x", {}, "HUMAN x|GUILD x|MAP x|ITEM x|NPC x|MONSTER x"},  // the type computed: any
    {"lib996", "settlint", "x", "0", "HUMAN x"},  // time-limited: the row of the others
    {"", "SetSysTLInt", "G_x", {}, "GLOBAL G_x"},
    {"", "getint", "x", "0", ""},        // a method of lib996 alone
    {"lib996", "getsysint", "x", {}, "GLOBAL x"},
    {"", "GetInt", "x", "0", "HUMAN x"},
    {"", "SetSysInt", "G_OpenDay", {}, "GLOBAL G_OpenDay"},
    {"", "synzvar", "G3", "1", "G3", 3},
    {"", "synzvar", "x", "3", "GLOBAL x", 2},
    {"", "readtongkey", "GLOBAL(x)", {}, "GLOBAL x"},
    {"", "updatetongvar", "A4", {}, "A4"},
    {"", "getconst", "<$STR(P1)> <$HUMAN(x)>", {}, "P1|HUMAN x"},
    {"other", "getplaydef", "N1", {}, ""},  // a server's own wrapper of the same name
};

class LuaNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(LuaNames, AsTheTextScriptsNameThem) {
    const NameCase& c = GetParam();
    EXPECT_EQ(Named(c.object, c.function, c.name, c.selector ? std::optional<std::string_view>(*c.selector) : std::nullopt,
                    c.argument),
              c.want)
        << c.object << ":" << c.function << "(" << c.name << ")";
}

INSTANTIATE_TEST_SUITE_P(Rows, LuaNames, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return "case" + std::to_string(info.index); });

// The text reader names the same variables so: one name in the index whichever language uses it.
TEST(LuaNames, SameAsTheTextReader) {
    struct Pair {
        const char* text;
        const char* object;
        const char* function;
        const char* name;
        std::optional<const char*> selector;
    };
    const Pair pairs[] = {
        {"[@a]\n#ACT\nMOV N53 1\n", "", "getplaydef", "N53", {}},
        {"[@a]\n#ACT\nMOV N$x 1\n", "", "setplaydef", "N$x", {}},
        {"[@a]\n#ACT\nVAR Integer HUMAN \xBB\xFD\xB7\xD6\n", "", "getplayvar", "\xBB\xFD\xB7\xD6", "HUMAN"},
        {"[@a]\n#ACT\nVAR Integer GLOBAL x\n", "", "getsysvarex", "x", {}},
        {"[@a]\n#ACT\nVAR Integer GUILD x\n", "", "getguildvar", "x", {}},
        {"[@a]\n#ACT\nMOV G3 1\n", "", "setsysvar", "G3", {}},
        {"[@a]\n#IF\nCHECK [12] 1\n", "", "getflagstatus", "12", {}},
    };
    for (const Pair& p : pairs) {
        FileScan scan;
        ScanScript(p.text, Wide(), scan);
        ASSERT_EQ(scan.refs.size(), 1u) << p.text;
        EXPECT_EQ(Named(p.object, p.function, p.name, p.selector ? std::optional<std::string_view>(*p.selector) : std::nullopt),
                  scan.NameOf(scan.refs[0]))
            << p.text;
    }
}

TEST(LuaNames, FamiliesAComputedNameLeavesUncertain) {
    const Letters& l = Wide();
    auto row = [](std::string_view function, std::uint8_t argument = 0) {
        for (const LuaFunction* r : FindLuaFunctions("", function))
            if (!argument || r->argument == argument) return r;
        return static_cast<const LuaFunction*>(nullptr);
    };
    EXPECT_EQ(ComputedLetters(*row("getplaydef"), "U", {}, l), "U");   // "U"..i
    EXPECT_EQ(ComputedLetters(*row("getplaydef"), "u1", {}, l), "U");  // "u1"..i: U10, U11, …
    EXPECT_EQ(ComputedLetters(*row("getplaydef"), "N$", {}, l), "");  // a named one
    EXPECT_EQ(ComputedLetters(*row("getplaydef"), "U_", {}, l), "");  // no slot's start
    std::string every;
    for (char c : std::string_view("SPDNMUTJZB"))
        if (l.engine[c - 'A']) every.push_back(c);
    EXPECT_EQ(ComputedLetters(*row("setplaydef"), "", {}, l), every);  // a parameter: any player slot
    EXPECT_EQ(ComputedLetters(*row("getsysvar"), "G", {}, l), "G");
    EXPECT_EQ(ComputedLetters(*row("getsysvar"), "P", {}, l), "");
    EXPECT_EQ(ComputedLetters(*row("synzvar", 3), "", "2", l), "A");
    EXPECT_EQ(ComputedLetters(*row("readtongkey"), "GLOBAL(", {}, l), "");
    EXPECT_EQ(ComputedLetters(*row("getplayvar", 3), "", "HUMAN", l), "");  // custom: never said free
    EXPECT_EQ(ComputedLetters(*row("setflagstatus"), "", {}, l), std::string(1, kFlagLetter));
}

}  // namespace
