#include "index/readers/lua/lua_functions.h"

#include <unordered_map>

#include "core/ascii.h"

namespace tolvane::index::lua {

namespace {

constexpr std::string_view kPlayerLetters = "SPDNMUTJZB";
constexpr std::string_view kGlobalLetters = "AGI";

using enum LuaNames;
constexpr Role R = Role::Read, W = Role::Write, D = Role::Declare;

// The 996 engine's functions. Custom variables declared in Lua and in text (VAR Integer HUMAN x)
// are taken to be one, as the slots are: a name counts wherever it is used.
std::vector<LuaFunction> MakeTable() {
    std::vector<LuaFunction> t = {
        {"getplaydef", 2, R, PlayerSlot},
        {"setplaydef", 2, W, PlayerSlot},
        {"getsysvar", 1, R, GlobalSlot},
        {"setsysvar", 1, W, GlobalSlot},
        {"inisysvar", 2, D, GlobalCustom},
        {"initsysvar", 2, D, GlobalCustom},  // so the manual writes it in places
        {"getsysvarex", 1, R, GlobalCustom},
        {"setsysvarex", 1, W, GlobalCustom},
        {"iniplayvar", 4, D, ScopedCustom, 3},
        {"getplayvar", 3, R, ScopedCustom, 2},
        {"getplayvar", 2, R, HumanCustom, 0, 2},  // getplayvar(actor, name): HUMAN
        {"setplayvar", 3, W, ScopedCustom, 2},
        {"iniguildvar", 3, D, GuildCustom, 0, 0, true},
        {"getguildvar", 2, R, GuildCustom},
        {"setguildvar", 2, W, GuildCustom},
        {"getflagstatus", 2, R, PersonalFlag},
        {"setflagstatus", 2, W, PersonalFlag},
        {"clearhumcustvar", 2, W, HumanCustom, 0, 0, true},
        {"clearglobalcustvar", 1, W, GlobalCustom, 0, 0, true},
        {"clearguildcustvar", 2, W, GuildCustom, 0, 0, true},
        {"sorthumvar", 1, R, HumanCustom},
        {"humvarrank", 2, R, HumanCustom},
        {"synzvar", 2, R, Synced, 1},  // the other server's variable
        {"synzvar", 3, W, Synced, 1},  // this one's
        {"updatetongvar", 1, R, GlobalSlotOrWrapped},
        {"readtongkey", 4, W, GlobalSlotOrWrapped},
        // The text command's word; its arguments are the command's, their roles its own.
        {"callscriptex", 2, Role::Unknown, TextCommand},
        {"callcheckscriptex", 2, R, TextCommand},
        {"getconst", 2, R, Interpolated},
        {"parsetext", 1, R, Interpolated},
        {"say", 2, R, Interpolated},
    };
    // lib996's own, by object type: get and set of numbers and strings, kept or temporary.
    // Time-limited ones (tl) take the rows of the others: whether the engine keeps them apart is
    // not documented, and one row never shows free a name either uses.
    for (std::string_view f :
         {"lib996:getint", "lib996:getstr", "lib996:gettempint", "lib996:gettempstr", "lib996:gettlint", "lib996:gettlstr"})
        t.push_back({f, 3, R, ObjectCustom, 1});
    for (std::string_view f :
         {"lib996:setint", "lib996:setstr", "lib996:settempint", "lib996:settempstr", "lib996:settlint", "lib996:settlstr"})
        t.push_back({f, 3, W, ObjectCustom, 1});
    for (std::string_view f : {"lib996:getsysint", "lib996:getsysstr", "lib996:getsystempint", "lib996:getsystempstr"})
        t.push_back({f, 1, R, GlobalCustom});
    for (std::string_view f : {"lib996:setsysint", "lib996:setsysstr", "lib996:setsystempint", "lib996:setsystempstr"})
        t.push_back({f, 1, W, GlobalCustom});
    // The newest engine's, the same by their CamelCase names (its type codes are taken to be
    // lib996's: they are not documented).
    for (std::string_view f : {"GetInt", "GetStr", "GetTempInt", "GetTempStr", "GetTLInt", "GetTLStr", "GetKeyValue"})
        t.push_back({f, 3, R, ObjectCustom, 1});
    for (std::string_view f : {"SetInt", "SetStr", "SetTempInt", "SetTempStr", "SetTLInt", "SetTLStr", "SetKeyValue"})
        t.push_back({f, 3, W, ObjectCustom, 1});
    for (std::string_view f : {"GetSysInt", "GetSysStr", "GetSysTempInt", "GetSysTempStr", "GetSysTLInt", "GetSysTLStr"})
        t.push_back({f, 1, R, GlobalCustom});
    for (std::string_view f : {"SetSysInt", "SetSysStr", "SetSysTempInt", "SetSysTempStr", "SetSysTLInt", "SetSysTLStr"})
        t.push_back({f, 1, W, GlobalCustom});
    return t;
}

void AddCustom(FamilyKind kind, std::string_view name, std::vector<NamedVariable>& out) {
    if (name.empty()) return;
    NamedVariable v;
    v.ref.kind = kind;
    v.name = FamilyOf(kind, 0) + " " + std::string(name);
    out.push_back(std::move(v));
}

void AddSlot(std::string_view name, const Letters& letters, std::vector<NamedVariable>& out) {
    NamedVariable v;
    if (ParseToken(name, letters.any, true, v.ref, v.name)) out.push_back(std::move(v));
}

std::optional<long> Number(std::optional<std::string_view> s) {
    if (!s || s->empty() || s->size() > 6) return std::nullopt;
    long n = 0;
    for (char c : *s) {
        if (!IsDigit(c)) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// <$STR(X)>, <$HUMAN(x)>, <$GUILD(x)>, <$GLOBAL(x)> in a text, as the text scripts read them.
void Interpolations(std::string_view text, const Letters& letters, std::vector<NamedVariable>& out) {
    for (std::size_t d = text.find('$'); d != std::string_view::npos; d = text.find('$', d + 1)) {
        const std::string_view rest = text.substr(d + 1);
        auto starts = [&](std::string_view word) {
            return rest.size() >= word.size() && EqualsIgnoringAsciiCase(rest.substr(0, word.size()), word);
        };
        std::optional<FamilyKind> kind;
        std::size_t skip = 0;
        if (starts("STR(")) skip = 4;
        else if (starts("HUMAN(")) skip = 6, kind = FamilyKind::Human;
        else if (starts("GUILD(")) skip = 6, kind = FamilyKind::Guild;
        else if (starts("GLOBAL(")) skip = 7, kind = FamilyKind::Global;
        else continue;
        const std::size_t close = rest.find(')', skip);
        if (close == std::string_view::npos) continue;
        const std::string_view inner = rest.substr(skip, close - skip);
        if (kind) AddCustom(*kind, inner, out);
        else AddSlot(inner, letters, out);
    }
}

}  // namespace

const std::vector<LuaFunction>& AllLuaFunctions() {
    static const std::vector<LuaFunction> table = MakeTable();
    return table;
}

std::vector<const LuaFunction*> FindLuaFunctions(std::string_view object, std::string_view name) {
    // Every name token of a file is looked up: by a hash of the name, lib996's methods apart.
    struct Rows {
        std::unordered_map<std::string_view, std::vector<const LuaFunction*>> global, methods;
    };
    static const Rows rows = [] {
        Rows r;
        for (const LuaFunction& row : AllLuaFunctions()) {
            if (row.name.starts_with("lib996:")) r.methods[row.name.substr(7)].push_back(&row);
            else r.global[row.name].push_back(&row);
        }
        return r;
    }();
    std::vector<const LuaFunction*> out;
    if (!object.empty() && object != "lib996") return out;
    if (const auto it = rows.global.find(name); it != rows.global.end()) out = it->second;
    if (!object.empty())
        if (const auto it = rows.methods.find(name); it != rows.methods.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    return out;
}

std::vector<NamedVariable> VariablesNamed(const LuaFunction& row, std::string_view name,
                                          std::optional<std::string_view> selector, const Letters& letters) {
    std::vector<NamedVariable> out;
    std::vector<std::string_view> names;
    if (row.list) {
        if (name == "*") return out;  // all of the kind: no one name
        for (std::size_t start = 0;;) {
            const std::size_t bar = name.find('|', start);
            names.push_back(name.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
    } else {
        names.push_back(name);
    }
    for (std::string_view n : names) {
        switch (row.names) {
            case PlayerSlot:
            case GlobalSlot: AddSlot(n, letters, out); break;
            case GlobalCustom: AddCustom(FamilyKind::Global, n, out); break;
            case HumanCustom: AddCustom(FamilyKind::Human, n, out); break;
            case GuildCustom: AddCustom(FamilyKind::Guild, n, out); break;
            case ScopedCustom:
                // A scope not written out may be any of them.
                if (!selector || EqualsIgnoringAsciiCase(*selector, "HUMAN")) AddCustom(FamilyKind::Human, n, out);
                if (!selector || EqualsIgnoringAsciiCase(*selector, "GUILD")) AddCustom(FamilyKind::Guild, n, out);
                if (!selector || EqualsIgnoringAsciiCase(*selector, "NATION")) AddCustom(FamilyKind::Nation, n, out);
                break;
            case ObjectCustom: {
                // The object's type: 0 a player, 1 a guild, 2 a map, 3 an item, 4 an NPC, 5 a
                // monster; one not written out may be any of them.
                static constexpr FamilyKind kObjects[] = {FamilyKind::Human, FamilyKind::Guild, FamilyKind::Map,
                                                          FamilyKind::Item,  FamilyKind::Npc,   FamilyKind::Monster};
                const auto type = Number(selector);
                for (long k = 0; k < 6; ++k)
                    if (!type || *type == k) AddCustom(kObjects[k], n, out);
                break;
            }
            case Synced: {
                const auto type = Number(selector);
                if (!type || *type == 1 || *type == 2) AddSlot(n, letters, out);
                if (!type || *type == 3) AddCustom(FamilyKind::Global, n, out);
                if (!type || *type == 4) AddCustom(FamilyKind::Guild, n, out);
                break;
            }
            case GlobalSlotOrWrapped:
                if (n.size() > 8 && EqualsIgnoringAsciiCase(n.substr(0, 7), "GLOBAL(") && n.back() == ')')
                    AddCustom(FamilyKind::Global, n.substr(7, n.size() - 8), out);
                else
                    AddSlot(n, letters, out);
                break;
            case Interpolated: Interpolations(n, letters, out); break;
            case PersonalFlag: {
                // A number, or a string of one (the engine takes "12" as 12).
                std::string_view digits = n;
                while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
                const auto number = Number(digits);
                if (!letters.flags || !number) break;
                NamedVariable v;
                v.ref.kind = FamilyKind::Numbered;
                v.ref.letter = kFlagLetter;
                v.ref.number = static_cast<std::uint32_t>(*number);
                out.push_back(std::move(v));
                break;
            }
            case TextCommand: break;
        }
    }
    return out;
}

std::string SlotLetters(std::string_view prefix, std::string_view candidates, const Letters& letters) {
    std::string out;
    if (prefix.empty()) {
        for (char c : candidates)
            if (letters.engine[c - 'A']) out.push_back(c);
        return out;
    }
    const char letter = AsciiUpper(prefix[0]);
    if (candidates.find(letter) == std::string_view::npos || !letters.any[letter - 'A']) return out;
    for (char c : prefix.substr(1))
        if (!IsDigit(c)) return out;
    out.push_back(letter);
    return out;
}

std::string ComputedLetters(const LuaFunction& row, std::string_view prefix, std::optional<std::string_view> selector,
                            const Letters& letters) {
    switch (row.names) {
        case PlayerSlot: return SlotLetters(prefix, kPlayerLetters, letters);
        case GlobalSlot:
        case GlobalSlotOrWrapped: return SlotLetters(prefix, kGlobalLetters, letters);  // "GLOBAL(" is no slot's start
        case Synced: {
            const auto type = Number(selector);
            if (!type) return SlotLetters(prefix, "GA", letters);
            if (*type == 1) return SlotLetters(prefix, "G", letters);
            if (*type == 2) return SlotLetters(prefix, "A", letters);
            return {};
        }
        case PersonalFlag: return letters.flags ? std::string(1, kFlagLetter) : std::string();
        default: return {};
    }
}

}  // namespace tolvane::index::lua
