#include "index/readers/lua/scanner.h"

#include <algorithm>

#include "core/ascii.h"
#include "index/readers/text/commands.h"
#include "index/readers/text/flags.h"

namespace tolvane::index::lua {

// A call of a variable function that starts at name token `i`: f(…), lib996:f(…),
// lib996.f(…), f "…", f {…}.
void Scanner::Call(std::size_t i) {
    if (i > 0 && (Is(i - 1, ".") || Is(i - 1, ":") || Is(i - 1, "function"))) return;
    std::string_view object, name = Text(i);
    std::size_t next = i + 1;
    bool method = false;
    if ((Is(next, ".") || Is(next, ":")) && IsName(next + 1)) {
        object = name;
        method = Is(next, ":");
        name = Text(next + 1);
        next += 2;
        if (Is(next, ".") || Is(next, ":")) return;  // a deeper chain: none of the engine's
    }
    // Most names are not variable functions: looked at before the arguments are.
    const std::vector<const LuaFunction*> rows = FindLuaFunctions(object, name);
    if (rows.empty()) return WrapperCall(object, name, next, method);
    std::vector<Arg> args;
    if (next >= lex_.tokens.size()) return;
    if (lex_.tokens[next].kind == TokenKind::String) {
        args.push_back({next, next + 1});
    } else if (Is(next, "(")) {
        if (!Arguments(next, args)) return;
    } else {
        return;  // not a call of it (a table {…} holds no name argument either)
    }
    // lib996.f(lib996, …): its self written out.
    if (!object.empty() && !method && !args.empty() && args[0].end == args[0].first + 1 && Text(args[0].first) == object)
        args.erase(args.begin());
    const std::string written = object.empty() ? std::string(name) : std::string(object) + ":" + std::string(name);
    for (const LuaFunction* row : rows) {
        if (row->arguments && args.size() != row->arguments) continue;
        if (row->argument > args.size()) continue;
        std::optional<std::string_view> selector;
        if (row->selector && row->selector <= args.size()) {
            const Arg& at = args[row->selector - 1];
            if (const auto lit = LiteralOf(at)) selector = lit->value;
            else if (at.end == at.first + 1 && lex_.tokens[at.first].kind == TokenKind::Number) selector = Text(at.first);
        }
        if (row->names == LuaNames::TextCommand) {
            TextCommand(*row, args, written);
            continue;
        }
        const Arg& arg = args[row->argument - 1];
        if (const auto lit = LiteralOf(arg)) {
            for (NamedVariable& v : VariablesNamed(*row, lit->value, selector, letters_))
                Add(std::move(v), row->role, *lit, written);
        } else if (const auto fields = FieldsOf(arg); !fields.empty() && Resolve(fields, *row, selector, arg, written)) {
        } else if (LoopNames(*row, arg, selector, written)) {
        } else if (!Plain(arg)) {
            if (Writes(row->role) || row->role == Role::Unknown) CustomWrites(*row, selector);
            // Inside a wrapper it stays computed: a call of it may give anything.
            Wrapped(*row, arg, selector, written);
            Computed(ComputedLetters(*row, PrefixOf(arg), selector, letters_), arg, row->role, written);
        }
        noField_ = false;
    }
}

// The custom families a name computed at run time at `row` may write.
void Scanner::CustomWrites(const LuaFunction& row, std::optional<std::string_view> selector) {
    for (const NamedVariable& v : VariablesNamed(row, "x", selector, letters_)) {
        if (v.ref.kind == FamilyKind::Numbered || v.ref.kind == FamilyKind::NamedNumber || v.ref.kind == FamilyKind::NamedString)
            continue;
        std::vector<FamilyKind>& kinds = out_.computedCustomWrites;
        if (std::find(kinds.begin(), kinds.end(), v.ref.kind) == kinds.end()) kinds.push_back(v.ref.kind);
    }
}

// The arguments between "(" at `open` and its ")"; false when the file ends first.
bool Scanner::Arguments(std::size_t open, std::vector<Arg>& args) { return CallArguments(s_, lex_.tokens, open, args); }

// The name an argument gives when the file is read: a string, a whole number in decimals (a
// flag's, or what a wrapper puts text around: "U" .. 5 is "U5"), or a local constant of either.
std::optional<Literal> Scanner::LiteralOf(const Arg& a) const {
    if (a.end != a.first + 1) return std::nullopt;
    const Token& t = lex_.tokens[a.first];
    if (t.kind == TokenKind::String) return Literal{lex_.Value(t), t.line, t.valueColumn};
    if (t.kind == TokenKind::Number) {
        if (!Decimal(a.first)) return std::nullopt;
        return Literal{Text(a.first), t.line, t.column};
    }
    if (t.kind == TokenKind::Name) {
        const auto it = constants_.find(Text(a.first));
        if (it == constants_.end()) return std::nullopt;
        const Token& c = lex_.tokens[it->second];
        return Literal{c.kind == TokenKind::String ? lex_.Value(c) : Text(it->second), t.line, t.column};
    }
    return std::nullopt;
}

bool Scanner::Decimal(std::size_t i) const {
    const std::string_view n = Text(i);
    return lex_.tokens[i].kind == TokenKind::Number && !n.empty() && n.size() <= 9 &&
           n.find_first_not_of("0123456789") == std::string_view::npos;
}

// A number, nil, true or false: no name, nothing computed.
bool Scanner::Plain(const Arg& a) const {
    if (a.end != a.first + 1) return false;
    const Token& t = lex_.tokens[a.first];
    if (t.kind == TokenKind::Number) return true;
    const std::string_view text = Text(a.first);
    return t.kind == TokenKind::Keyword && (text == "nil" || text == "true" || text == "false");
}

// The literal start of a computed name: "U" of "U"..i.
std::string_view Scanner::PrefixOf(const Arg& a) const {
    if (a.end < a.first + 2 || !Is(a.first + 1, "..")) return {};
    if (const auto lit = LiteralOf({a.first, a.first + 1})) return lit->value;
    return {};
}

// callscriptex(actor, "CMD", a1, …): the text command's arguments, where its table says.
void Scanner::TextCommand(const LuaFunction& row, const std::vector<Arg>& args, const std::string& written) {
    const auto word = LiteralOf(args[row.argument - 1]);
    if (!word) return;
    std::string upper(word->value);
    for (std::size_t k = 0; k < upper.size(); ++k) {
        if (IsLead(upper[k])) ++k;
        else upper[k] = AsciiUpper(upper[k]);
    }
    const CommandRule* rule = FindCommand(upper);
    const std::string label = written + " " + upper;
    if (!rule && letters_.flags && row.argument < args.size()) {
        // SET [12] 1, CHECK [12] 1, RESET [200] 20, as a text script writes them.
        const auto first = LiteralOf(args[row.argument]);
        const auto second = row.argument + 1 < args.size() ? LiteralOf(args[row.argument + 1]) : std::nullopt;
        if (const auto f = first ? FlagCommand(upper, first->value, second ? second->value : std::string_view()) : std::nullopt) {
            const Role role = row.role == Role::Read ? Role::Read : f->role;
            for (std::uint32_t n = f->first; n < f->first + f->count; ++n) {
                NamedVariable v;
                v.ref.kind = FamilyKind::Numbered;
                v.ref.letter = kFlagLetter;
                v.ref.number = n;
                v.ref.startsRun = f->run;
                if (!f->computed) Add(std::move(v), role, *first, label);
            }
            if (f->computed) Computed(std::string(1, kFlagLetter), args[row.argument], role, label);
            return;
        }
    }
    for (std::size_t a = row.argument; a < args.size(); ++a) {
        const std::size_t position = a - row.argument + 1;
        const auto lit = LiteralOf(args[a]);
        if (!rule) {
            // A command nothing here knows: as the text reader takes one, by the engine's letters.
            NamedVariable v;
            if (lit && ParseToken(lit->value, letters_.engine, letters_.named, v.ref, v.name))
                Add(std::move(v), Role::Unknown, *lit, label);
            continue;
        }
        const ArgRule* at = RuleAt(*rule, position);
        if (!at) continue;
        const Role role = row.role == Role::Read ? Role::Read : RoleOf(at->use);
        if (at->kindAndName && lit && a + 1 < args.size()) {
            for (std::string_view kind : {"HUMAN", "GUILD", "GLOBAL"}) {
                if (!EqualsIgnoringAsciiCase(lit->value, kind)) continue;
                if (const auto name = LiteralOf(args[a + 1]); name && !name->value.empty()) {
                    NamedVariable v;
                    v.ref.kind = kind == "HUMAN" ? FamilyKind::Human : kind == "GUILD" ? FamilyKind::Guild : FamilyKind::Global;
                    v.name = std::string(kind) + " " + std::string(name->value);
                    Add(std::move(v), role, *lit, label);
                }
                ++a;
                break;
            }
            continue;
        }
        if (at->use != ArgUse::Read && at->use != ArgUse::Write && at->use != ArgUse::ReadWrite &&
            at->use != ArgUse::Declare)
            continue;
        if (lit) {
            NamedVariable v;
            if (ParseToken(lit->value, letters_.any, true, v.ref, v.name)) Add(std::move(v), role, *lit, label);
        } else if (!Plain(args[a])) {
            Computed(SlotLetters(PrefixOf(args[a]), kEveryLetter, letters_), args[a], role, label);
        }
    }
}

}  // namespace tolvane::index::lua
