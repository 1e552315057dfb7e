/*
 * Builds Lua source as strings and writes it below a given folder until a byte target is reached.
 * WriteLuaScripts drives one LuaGen: the name table comes first, because it also records the
 * entries that later function bodies refer to, then the wrapper library, the trigger file and as
 * many feature files as the target needs. Bodies are strings of random statements, some using
 * variables and the rest not. Every draw comes from the caller's Rng, so the order of calls is
 * part of what fixes the output.
 */
#include "gen_lua.h"

#include <string>
#include <vector>

namespace tolvane::gen {

namespace {

// Letters of the player's and the server's numbered families, with the highest number used.
struct Slot {
    char letter;
    // An exclusive bound, since numbers come from Below(top): T runs from T0 to T99.
    int top;
    // Chooses the accessors: getsysvar and setsysvar without an actor when true, getplaydef and
    // setplaydef with one when false.
    bool global;
};
// Pick gives each letter the same chance, whatever its range. Statement tests for G and A by
// letter, so a change to the global flags must be made there as well.
const std::vector<Slot> kSlots = {{'U', 300, false}, {'J', 300, false}, {'T', 100, false}, {'N', 300, false},
                                  {'S', 200, false}, {'G', 500, true},  {'A', 300, true}};

const std::vector<std::string> kWords = {"sign", "day", "vip", "boss", "gift", "box", "rank", "pass", "fuben", "task",
                                         "shop", "buy", "kill", "map", "ring", "wing", "soul", "level", "first", "login"};

struct Entry {
    std::string key, value;  // VarCfg.key = "value"
    bool global;
    // The Lua value is then a table of three names, which a use must index.
    bool list;
};

class LuaGen {
public:
    // Custom names come from a list of the server's own, as a real server reuses its names.
    explicit LuaGen(Rng& rng) : rng_(rng) {
        // Drawn before any text is built, so changing the count shifts all later output.
        for (int i = 0; i < 240; ++i) customs_.push_back(HanWord(rng_, 2, 4));
    }

    // The name table: most entries in one constructor, some given as statements after it.
    std::string NameTable() {
        std::string t = "-- " + HanWord(rng_, 2, 4) + "\r\nVarCfg = {\r\n";
        // Written without a draw, so this line is the same for every seed. It is recorded as well,
        // so feature code can refer to it.
        entries_.push_back({"U_first", "U1", false, false});
        t += "    U_first = \"U1\",\r\n";
        for (int i = 0; i < 400; ++i) {
            const Slot& s = rng_.Pick(kSlots);
            // The trailing loop number keeps keys apart even when letter and word repeat, as in
            // U_vip_17 and U_vip_42.
            Entry e{std::string(1, s.letter) + "_" + rng_.Pick(kWords) + "_" + Num(i), "", s.global, rng_.Chance(8)};
            if (e.list) {
                // Leaves room for the two numbers that follow: with a top of 100, first is at most
                // 96 and the last name 98.
                const int first = rng_.Below(s.top - 3);
                e.value = std::string(1, s.letter) + Num(first);
                t += "    " + e.key + " = {\"" + e.value + "\", \"" + s.letter + Num(first + 1) + "\", \"" + s.letter +
                     Num(first + 2) + "\"},\r\n";
            } else {
                e.value = std::string(1, s.letter) + Num(rng_.Below(s.top));
                // The bracketed form lets a key hold Chinese text, which a plain Lua name may not.
                if (rng_.Chance(15))
                    t += "    [\"" + std::string(1, s.letter) + "_" + HanWord(rng_, 2, 4) + Num(i) + "\"] = \"" + e.value +
                         "\", -- " + HanWord(rng_, 2, 6) + "\r\n";
                else
                    t += "    " + e.key + " = \"" + e.value + "\",\r\n";
            }
            // Moved only now, because the text above still reads the key and value.
            entries_.push_back(std::move(e));
        }
        t += "}\r\n\r\n";
        for (int i = 0; i < 60; ++i) {
            const Slot& s = rng_.Pick(kSlots);
            // The numbering restarts at 0, but "more" is not in kWords, so these keys cannot
            // repeat one from the constructor.
            Entry e{std::string(1, s.letter) + "_more_" + Num(i), std::string(1, s.letter) + Num(rng_.Below(s.top)), s.global, false};
            t += "VarCfg." + e.key + " = \"" + e.value + "\"\r\n";
            entries_.push_back(std::move(e));
        }
        return t;
    }

    // Functions of the server's own that pass a name on to the engine's.
    static std::string Library() {
        // setint and getint put "N" before the name at run time, so the full variable name never
        // stands in the calling code. The Player functions pass it on unchanged; they are declared
        // with a colon, so calls need the colon too.
        return "-- common functions\r\n"
               "Player = {}\r\n\r\n"
               "function setint(actor, name, v)\r\n    setplayvar(actor, \"HUMAN\", \"N\" .. name, v)\r\nend\r\n\r\n"
               "function getint(actor, name)\r\n    return getplayvar(actor, \"HUMAN\", \"N\" .. name)\r\nend\r\n\r\n"
               "function Player:getvar(actor, name)\r\n    return getplaydef(actor, name)\r\nend\r\n\r\n"
               "function Player:setvar(actor, name, v)\r\n    setplaydef(actor, name, v)\r\nend\r\n";
    }

    // The item-trigger file: what it loads, and trigger functions written and generated.
    std::string Triggers() {
        std::string t = "require(\"Envir/Extension/common.lua\")\r\ninclude(\"Market_Def/VarCfg.lua\")\r\n\r\n";
        for (int n = 1; n <= 40; ++n) {
            // Leaves gaps in the numbering, with about 24 of the 40 functions written.
            if (!rng_.Chance(60)) continue;
            t += "function stdmodefunc" + Num(n) + "(actor, item)\r\n" + Body(4) + "    return true\r\nend\r\n\r\n";
        }
        // Functions 41 and 42 continue past the loop's last number and exist only through a name
        // joined at run time.
        t += "local gifts = {[41] = \"" + HanWord(rng_, 2, 3) + "\", [42] = \"" + HanWord(rng_, 2, 3) + "\"}\r\n"
             "for k, name in pairs(gifts) do\r\n"
             "    _G[\"stdmodefunc\" .. k] = function(actor, item)\r\n"
             "        giveitem(actor, name, 1)\r\n    end\r\nend\r\n";
        return t;
    }

    // A feature file: functions that read and write variables, links between them, dialog.
    std::string Feature(int id) {
        std::string t = "-- " + HanWord(rng_, 3, 8) + "\r\n--[[\r\n  " + HanWord(rng_, 10, 30) + "\r\n]]\r\n";
        // Statement emits uses of cfg and KEY, and Lua locals are visible only after their
        // declaration, so both must precede the functions.
        t += "local cfg = VarCfg\r\nlocal KEY = \"" + SlotName() + "\"\r\n\r\n";
        const int functions = 12 + rng_.Below(10);
        for (int f = 0; f < functions; ++f) {
            const std::string name = "f" + Num(id) + "_" + Num(f);
            t += "function " + name + "(actor)\r\n" + Body(8 + rng_.Below(16));
            // Each function links to the next, f3_0 to @f3_1 for id 3, and the last has no link.
            if (f + 1 < functions)
                t += "    say(actor, \"<" + HanWord(rng_, 2, 4) + "/@f" + Num(id) + "_" + Num(f + 1) + "> <" +
                     HanWord(rng_, 2, 2) + "/@exit>\")\r\n";
            t += "end\r\n\r\n";
        }
        return t;
    }

private:
    std::string SlotName() {
        const Slot& s = rng_.Pick(kSlots);
        return std::string(1, s.letter) + Num(rng_.Below(s.top));
    }

    // Needs NameTable to have run, since an empty list would end in Below(0). The reference lasts
    // only until entries_ grows.
    const Entry& PickEntry() { return entries_[static_cast<std::size_t>(rng_.Below(static_cast<int>(entries_.size())))]; }

    // One statement of a function's body: a third of them touch a variable, as on real servers,
    // where most of a feature's lines give items, send messages and check conditions.
    std::string Statement() {
        const int kind = rng_.Below(100);
        // The same draw is passed on, so the limits in Other continue from 34: its first case,
        // below 50, has 16 chances in 100.
        if (kind >= 34) return Other(kind);
        // Drawn before the cases are told apart, so even those that ignore the entry use up its
        // draws.
        const Entry& e = PickEntry();
        // Lua counts from 1, hence 1 to 3 for the three names of a list, as in cfg.U_vip_17[2].
        const std::string field = e.list ? "cfg." + e.key + "[" + Num(1 + rng_.Below(3)) + "]" : "VarCfg." + e.key;
        const std::string get = e.global ? "getsysvar(" + field + ")" : "getplaydef(actor, " + field + ")";
        if (kind < 9) return "    local v = " + get + "\r\n";
        if (kind < 14)
            return e.global ? "    setsysvar(" + field + ", " + Num(rng_.Below(100)) + ")\r\n"
                            : "    setplaydef(actor, " + field + ", " + get + " + 1)\r\n";
        if (kind < 19) {
            const std::string n = SlotName();
            // SlotName returns bare text, so the first letter has to tell whether the variable is
            // global.
            return n[0] == 'G' || n[0] == 'A' ? "    setsysvar(\"" + n + "\", 1)\r\n"
                                              : "    if getplaydef(actor, \"" + n + "\") > 0 then\r\n        setplaydef(actor, \"" + n +
                                                    "\", 0)\r\n    end\r\n";
        }
        if (kind < 22) return "    setint(actor, \"" + Custom() + "\", " + Num(rng_.Below(10)) + ")\r\n";
        if (kind < 24) return "    local n = getint(actor, \"" + Custom() + "\")\r\n";
        if (kind < 26) return "    Player:setvar(actor, \"" + SlotName() + "\", 1)\r\n";
        if (kind < 30)
            return "    setplayvar(actor, \"HUMAN\", \"" + Custom() + "\", getplayvar(actor, \"HUMAN\", \"" + Custom() +
                   "\") + 1)\r\n";
        if (kind < 32) return "    local k = getplaydef(actor, KEY)\r\n";
        // Only the letter is written out; the loop joins on the numbers, reading for example N1 to
        // N5.
        if (kind < 33) return "    for i = 1, 5 do\r\n        getplaydef(actor, \"" + std::string(1, rng_.Pick(kSlots).letter) + "\" .. i)\r\n    end\r\n";
        // The table key itself is computed here, so the text shows only its beginning, such as
        // "U_vip_".
        return "    local r = getplaydef(actor, cfg[\"U_" + rng_.Pick(kWords) + "_\" .. n])\r\n";
    }

    // A statement that touches no variable.
    std::string Other(int kind) {
        if (kind < 50) return "    giveitem(actor, \"" + HanWord(rng_, 2, 4) + "\", " + Num(1 + rng_.Below(5)) + ")\r\n";
        if (kind < 64)
            return "    sendmsg(actor, 1, '{\"Msg\":\"" + HanWord(rng_, 4, 12) + "\",\"FColor\":" + Num(rng_.Below(255)) + "}')\r\n";
        // A call inside a comment. U numbers stay below 300, so no generated code uses U999.
        if (kind < 72) return "    -- " + HanWord(rng_, 3, 10) + " setplaydef(actor, \"U999\", 1)\r\n";
        if (kind < 84)
            return "    local items = {{\"" + HanWord(rng_, 2, 3) + "\", " + Num(rng_.Below(100)) + "}, {\"" + HanWord(rng_, 2, 3) +
                   "\", " + Num(rng_.Below(100)) + "}}\r\n    for _, it in ipairs(items) do\r\n        giveitem(actor, it[1], it[2])\r\n    end\r\n";
        // The return closes its own else block, so Lua accepts further statements after the end.
        return "    if checkitem(actor, \"" + HanWord(rng_, 2, 3) + "\", 1) then\r\n        takeitem(actor, \"" +
               HanWord(rng_, 2, 3) + "\", 1)\r\n    else\r\n        return\r\n    end\r\n";
    }

    std::string Body(int statements) {
        std::string b;
        for (int i = 0; i < statements; ++i) b += Statement();
        return b;
    }

    const std::string& Custom() { return rng_.Pick(customs_); }

    Rng& rng_;
    std::vector<Entry> entries_;
    std::vector<std::string> customs_;
};

}  // namespace

// The target is tested before each feature file, so the total can pass it by part of one file.
// With a target of 0 the three fixed files are still written. The server generator passes a
// quarter of its text size, which makes Lua about a fifth of the whole.
std::uintmax_t WriteLuaScripts(Rng& rng, const std::filesystem::path& envir, std::uintmax_t bytes) {
    LuaGen gen(rng);
    std::uintmax_t written = 0;
    auto write = [&](const std::filesystem::path& p, const std::string& text) {
        Write(p, text);
        // Reached only after a successful write, since Write ends the program on failure.
        written += text.size();
    };
    write(envir / "Market_Def" / "VarCfg.lua", gen.NameTable());
    write(envir / "Extension" / "common.lua", LuaGen::Library());
    write(envir / "Market_Def" / "QFunction-0.lua", gen.Triggers());
    // Files spread over 16 folders while names keep the full id: 17 goes to
    // Feature1/feature17.lua.
    for (int id = 0; written < bytes; ++id)
        write(envir / "Market_Def" / ("Feature" + Num(id % 16)) / ("feature" + Num(id) + ".lua"), gen.Feature(id));
    return written;
}

}  // namespace tolvane::gen
