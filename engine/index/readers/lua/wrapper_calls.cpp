#include "index/readers/lua/scanner.h"

#include <algorithm>

namespace tolvane::index::lua {

std::uint32_t Scanner::PassedOn(const Arg& arg, std::string& prefix, std::string& suffix) const {
    if (frames_.empty() || frames_.back().name.empty()) return 0;
    const Frame& f = frames_.back();
    std::size_t j = arg.first;
    prefix.clear();
    suffix.clear();
    if (j + 2 < arg.end && lex_.tokens[j].kind == TokenKind::String && Is(j + 1, "..")) {
        prefix = std::string(lex_.Value(lex_.tokens[j]));
        j += 2;
    }
    if (!IsName(j)) return 0;
    const auto p = std::find(f.parameters.begin(), f.parameters.end(), Text(j));
    if (p == f.parameters.end()) return 0;
    ++j;
    if (j + 2 == arg.end && Is(j, "..") && lex_.tokens[j + 1].kind == TokenKind::String) {
        suffix = std::string(lex_.Value(lex_.tokens[j + 1]));
        j += 2;
    }
    if (j != arg.end) return 0;
    return static_cast<std::uint32_t>(p - f.parameters.begin() + 1);
}

// A wrapper: the innermost function gives one of its parameters to the engine's call at
// `row` as its name, bare or between literals.
void Scanner::Wrapped(const LuaFunction& row, const Arg& arg, std::optional<std::string_view> selector, const std::string& written) {
    if (!gather_ || tables_) return;
    if (row.selector && !selector) return;  // what it names depends on another argument
    Wrapper w;
    w.parameter = PassedOn(arg, w.prefix, w.suffix);
    if (w.parameter == 0) return;
    w.row = &row;
    if (selector) w.selector = std::string(*selector);
    const Token& first = lex_.tokens[arg.first];
    const std::string& name = frames_.back().name;
    w.how = "function " + name + " passes " +
            std::string(Cut(s_.substr(first.begin, lex_.tokens[arg.end - 1].end - first.begin), kMaxWritten)) + " to " + written;
    gather_->wrappers.Add(name, std::move(w));
}

// A call of a wrapper (see Wrapped): a literal at its parameter is a name the engine gets. A
// method call T:f(x) passes T as the self of function T:f, and x as its next parameter; inside
// a method of T, self:f(x) is T:f(x).
void Scanner::WrapperCall(std::string_view object, std::string_view name, std::size_t next, bool method) {
    if (!tables_ || tables_->wrappers.empty()) return;
    if (object == "self" && !frames_.empty() && frames_.back().method) object = frames_.back().table;
    const std::string called = object.empty() ? std::string(name) : std::string(object) + "." + std::string(name);
    const std::vector<Wrapper>* wrappers = tables_->wrappers.Of(called);
    if (!wrappers || !Is(next, "(")) return;
    std::vector<Arg> args;
    if (!Arguments(next, args)) return;
    std::vector<std::string> named;
    for (const Wrapper& w : *wrappers) {
        const std::uint32_t at = method ? w.parameter - 1 : w.parameter;
        if (at == 0 || at > args.size()) continue;  // the wrapper's self, or not given
        const Arg& arg = args[at - 1];
        std::optional<std::string_view> selector;
        if (w.selector) selector = *w.selector;
        if (deepen_ && w.depth == 1) {
            // A function that passes its own parameter on to this wrapper wraps it too.
            Wrapper outer;
            outer.parameter = PassedOn(arg, outer.prefix, outer.suffix);
            if (outer.parameter != 0) {
                outer.prefix = w.prefix + outer.prefix;
                outer.suffix += w.suffix;
                outer.row = w.row;
                outer.selector = w.selector;
                outer.depth = 2;
                const Token& first = lex_.tokens[arg.first];
                const std::string& function = frames_.back().name;
                outer.how = "function " + function + " passes " +
                            std::string(Cut(s_.substr(first.begin, lex_.tokens[arg.end - 1].end - first.begin), kMaxWritten)) +
                            " to " + called + ", " + w.how;
                gather_->deeper.Add(function, std::move(outer));
                continue;
            }
        }
        auto add = [&](std::string_view value, const Literal& place, const std::string& how) {
            const std::string full = w.prefix + std::string(value) + w.suffix;
            for (NamedVariable& v : VariablesNamed(*w.row, full, selector, letters_))
                if (!Seen(v, named, w.row->role)) Add(std::move(v), w.row->role, place, how);
        };
        if (const auto lit = LiteralOf(arg)) {
            add(lit->value, *lit, called + " via " + w.how);
            continue;
        }
        // A field of a name table: its values, as a direct call takes them. Anything else is
        // computed inside the wrapper already.
        const Token& first = lex_.tokens[arg.first];
        for (const FieldUse& f : FieldsOf(arg)) {
            // The entry's own place names what the engine gets when nothing is put around it.
            if (gather_ && w.prefix.empty() && w.suffix.empty()) gather_->Use(f, *w.row, selector);
            else if (gather_) gather_->Reads(f);
            for (const TableEntry* e : TablesOf(f).EntriesOf(f)) {
                if (f.element != 0 && !e->list) continue;
                for (std::size_t n = 0; n < e->values.size(); ++n)
                    if (f.element == 0 || f.element == kAnyElement || f.element == n + 1)
                        add(e->values[n], Literal{e->values[n], first.line, first.column},
                            called + " via " + w.how + ", " + e->places[n].how);
            }
        }
    }
}

}  // namespace tolvane::index::lua
