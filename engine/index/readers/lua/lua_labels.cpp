#include "index/readers/lua/lua_labels.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/ascii.h"
#include "index/readers/lua/label_functions.h"
#include "index/readers/text/label_forms.h"

namespace tolvane::index::lua {

namespace {

constexpr std::size_t kMaxWritten = 120;  // of a computed target's expression

bool EndsWithLua(std::string_view s) {
    return s.size() >= 4 && EqualsIgnoringAsciiCase(s.substr(s.size() - 4), ".lua");
}

// A target as a place gives it.
struct Named {
    std::string target;  // marks and name ("@fn"), or the expression as written when computed
    bool computed = false;
    std::uint32_t line = 0, column = 0;
};

class LabelReader {
public:
    LabelReader(std::string_view source, const LuaLex& lex, FileScan& out) : s_(source), lex_(lex), t_(lex.tokens), out_(out) {}

    void Run() {
        Lines();
        Bindings();
        std::vector<char> open;  // the brackets around a token
        for (std::size_t i = 0; i < t_.size(); ++i) {
            const Token& t = t_[i];
            if (t.kind == TokenKind::String) {
                Links(i);
            } else if (t.kind == TokenKind::Operator) {
                const std::string_view op = Text(i);
                if (op == "(" || op == "[" || op == "{") open.push_back(op[0]);
                else if ((op == ")" || op == "]" || op == "}") && !open.empty()) open.pop_back();
            } else if (t.kind == TokenKind::Keyword) {
                if (Text(i) == "function") Defined(i);
            } else if (t.kind == TokenKind::Name) {
                Call(i);
                Assigned(i, !open.empty() && open.back() == '{');
            }
        }
        std::stable_sort(labels_.begin(), labels_.end(), [](const FoundLabel& a, const FoundLabel& b) { return a.line < b.line; });
        for (FoundLabel& l : labels_) out_.labels.push_back(std::move(l));
    }

private:
    // ---- tokens ----

    std::string_view Text(std::size_t i) const { return TextOf(s_, t_[i]); }
    bool Is(std::size_t i, std::string_view text) const {
        return i < t_.size() && t_[i].kind != TokenKind::String && Text(i) == text;
    }
    bool IsName(std::size_t i) const { return i < t_.size() && t_[i].kind == TokenKind::Name; }
    bool IsString(std::size_t i) const { return i < t_.size() && t_[i].kind == TokenKind::String; }

    // Where each line starts, its breaks counted as the lexer counts them.
    void Lines() { starts_ = LineStarts(s_); }
    // The line and column (1-based, in bytes) of a byte of the source.
    std::pair<std::uint32_t, std::uint32_t> PlaceOf(std::size_t at) const {
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), static_cast<std::uint32_t>(at));
        const auto line = static_cast<std::uint32_t>(it - starts_.begin());
        return {line, static_cast<std::uint32_t>(at - starts_[line - 1] + 1)};
    }

    // The names bound as locals, parameters or loop variables anywhere in the file: such a name
    // given a function is no global one. And the functions of the file's own that load files.
    void Bindings() {
        for (std::string_view l : kLoaders) loaders_.insert(l);
        for (std::size_t i = 0; i < t_.size(); ++i) {
            if (t_[i].kind == TokenKind::Keyword) {
                const std::string_view k = Text(i);
                if (k == "local") {
                    std::size_t j = Is(i + 1, "function") ? i + 2 : i + 1;
                    for (; IsName(j); j += 2) {
                        locals_.insert(Text(j));
                        if (!Is(j + 1, ",")) break;
                    }
                } else if (k == "function") {
                    std::size_t j = i + 1;
                    while (j < t_.size() && !Is(j, "(") && j < i + 8) ++j;
                    if (!Is(j, "(")) continue;
                    for (++j; j < t_.size() && !Is(j, ")"); ++j)
                        if (IsName(j)) locals_.insert(Text(j)), parameters_.insert(Text(j));
                } else if (k == "for") {
                    for (std::size_t j = i + 1; IsName(j); j += 2) {
                        locals_.insert(Text(j));
                        if (!Is(j + 1, ",")) break;
                    }
                }
                continue;
            }
            if (IsName(i)) names_.insert(Text(i));
            // f("x.lua"), f "x.lua": a loader.
            if (IsName(i) && !(i > 0 && (Is(i - 1, ".") || Is(i - 1, ":")))) {
                const std::size_t arg = Is(i + 1, "(") ? i + 2 : i + 1;
                if (IsString(arg) && EndsWithLua(lex_.Value(t_[arg])) && (arg == i + 1 || Is(arg + 1, ")")))
                    loaders_.insert(Text(i));
            }
        }
    }

    // The arguments between "(" at `open` and its ")"; false when the file ends first.
    bool Arguments(std::size_t open, std::vector<Arg>& args) const { return CallArguments(s_, t_, open, args); }

    // An argument as written, on one line and cut.
    std::string Written(const Arg& a) const {
        const Token& first = t_[a.first];
        std::string out(s_.substr(first.begin, t_[a.end - 1].end - first.begin));
        for (char& c : out)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        if (out.size() > kMaxWritten) {
            std::size_t cut = 0;
            while (cut < kMaxWritten) cut += static_cast<unsigned char>(out[cut]) >= 0x81 ? 2 : 1;
            out.resize(std::min(cut, out.size()));
        }
        return out;
    }

    std::optional<std::string_view> LiteralOf(const Arg& a) const {
        if (a.end != a.first + 1 || !IsString(a.first)) return std::nullopt;
        return lex_.Value(t_[a.first]);
    }

    // The function an argument names: its part before the first ",", "@" optional. A string
    // that starts the name and is joined to more ("fn_" .. n) gives the name's fixed start,
    // computed; one that holds the "," the name ends at ("fn," .. n), string.format("fn,%s", …)
    // likewise, the name itself.
    std::optional<Named> NameOf(const Arg& a) const {
        const Token& first = t_[a.first];
        Named n;
        n.line = first.line;
        n.column = first.kind == TokenKind::String ? first.valueColumn : first.column;
        std::optional<std::string_view> literal;
        bool joined = false;
        if (IsString(a.first)) {
            literal = lex_.Value(first);
            joined = a.end > a.first + 1;
            if (joined && !Is(a.first + 1, "..")) return Computed(a);
        } else if (a.end >= a.first + 5 && Is(a.first, "string") && Is(a.first + 1, ".") && Is(a.first + 2, "format") &&
                   Is(a.first + 3, "(") && IsString(a.first + 4)) {
            literal = lex_.Value(t_[a.first + 4]);
            joined = true;
            if (literal->substr(0, literal->find(',')).find('%') != std::string_view::npos) {
                n.target = "@" + std::string(literal->substr(0, literal->find('%')));
                n.computed = true;
                return n;
            }
            n.column = t_[a.first + 4].valueColumn;
        } else if (a.end == a.first + 1 && first.kind == TokenKind::Number) {
            return std::nullopt;
        } else if (a.end == a.first + 1 && first.kind == TokenKind::Keyword) {
            return std::nullopt;  // nil, true, false
        } else {
            return Computed(a);
        }
        const std::size_t comma = literal->find(',');
        std::string_view name = literal->substr(0, comma);
        n.target = name.empty() || name[0] == '@' || name[0] == '~' ? std::string(name) : "@" + std::string(name);
        // "fn_" .. n: only the name's start is written.
        n.computed = joined && comma == std::string_view::npos;
        if (IsBlankTarget(n.target)) {
            if (n.computed) return Computed(a);  // "@" .. name
            return std::nullopt;
        }
        return n;
    }

    Named Computed(const Arg& a) const {
        Named n;
        n.line = t_[a.first].line;
        n.column = t_[a.first].column;
        n.target = Written(a);
        n.computed = true;
        return n;
    }

    // ---- places ----

    std::uint32_t Command(std::string_view word) {
        for (std::size_t c = 0; c < out_.commands.size(); ++c)
            if (out_.commands[c] == word) return static_cast<std::uint32_t>(c);
        out_.commands.emplace_back(word);
        out_.commandRows.push_back(-1);
        return static_cast<std::uint32_t>(out_.commands.size() - 1);
    }

    void Place(const Named& n, LabelForm form, std::string_view word, std::optional<std::string_view> path = std::nullopt,
               bool runsText = false) {
        FoundLabelUse use;
        use.line = n.line;
        use.column = n.column;
        use.target = out_.AddName(n.target);
        if (path) use.path = out_.AddName(*path);
        use.command = Command(word);
        use.form = form;
        use.computed = n.computed;
        use.lua = true;
        use.runsText = runsText;
        out_.labelUses.push_back(use);
    }

    // The links in a string: "<去/@fn>", "<Button|link=@fn,1>", each at the place of its target
    // in the source.
    void Links(std::size_t i) {
        const std::string_view value = lex_.Value(t_[i]);
        if (value.find('<') == std::string_view::npos && value.find('{') == std::string_view::npos) return;
        const Token& t = t_[i];
        const std::string_view raw = s_.substr(t.begin, t.end - t.begin);
        std::size_t from = 0, seek = 0;
        while (from <= value.size()) {
            const std::size_t end = std::min(value.find('\n', from), value.size());
            const std::string_view line = value.substr(from, end - from);
            found_.clear();
            FindLinks(line, found_);
            for (const LineTarget& f : found_) {
                Named n;
                const std::string_view target = f.target.substr(0, f.target.find(','));
                n.target = std::string(target);
                n.computed = IsComputedTarget(target);
                // A target that runs to the end of a string joined to more is only its start.
                if (end == value.size() && f.at + f.target.size() == line.size() && Is(i + 1, "..")) n.computed = true;
                const std::size_t at = raw.find(f.target, seek);
                if (at == std::string_view::npos) {
                    n.line = t.line;
                    n.column = t.column;
                } else {
                    seek = at + f.target.size();
                    std::tie(n.line, n.column) = PlaceOf(t.begin + at);
                }
                Place(n, f.form, "text");
                NameUsed(target);
            }
            from = end + 1;
        }
    }

    // A link's name that the file uses as a name of its own, a table's or a local's.
    void NameUsed(std::string_view target) {
        const std::string_view name = TargetName(target);
        if (name.empty() || !names_.count(name)) return;
        std::string upper = AsciiUpper(name);
        if (std::find(out_.namesUsed.begin(), out_.namesUsed.end(), upper) == out_.namesUsed.end())
            out_.namesUsed.push_back(std::move(upper));
    }

    // A call that starts at name token `i`: f(…), f "…", lib996:f(…), lib996.f(lib996, …).
    void Call(std::size_t i) {
        if (i > 0 && (Is(i - 1, ".") || Is(i - 1, ":") || Is(i - 1, "function"))) return;
        std::string_view name = Text(i);
        std::size_t next = i + 1;
        bool self = false;
        if ((Is(next, ".") || Is(next, ":")) && IsName(next + 1)) {
            if (name != "lib996") return;
            self = Is(next, ".");
            name = Text(next + 1);
            next += 2;
        }
        const LabelFunction* row = nullptr;
        for (const LabelFunction& f : kLabelFunctions)
            if (f.name == name) row = &f;
        const bool loader = loaders_.count(name) != 0;
        if (!row && !loader) return;
        std::vector<Arg> args;
        if (IsString(next)) args.push_back({next, next + 1});
        else if (!Is(next, "(") || !Arguments(next, args)) return;
        if (self && !args.empty() && args[0].end == args[0].first + 1 && Text(args[0].first) == "lib996") args.erase(args.begin());
        if (loader) return Load(args, std::find(std::begin(kLoaders), std::end(kLoaders), name) != std::end(kLoaders));
        if (row->argument > args.size()) return;
        const Arg& at = args[row->argument - 1];
        switch (row->takes) {
            case Takes::Function:
                if (const auto n = NameOf(at)) Place(*n, LabelForm::Jump, row->name);
                break;
            case Takes::Timer: {
                Named n;
                n.line = t_[at.first].line;
                n.column = t_[at.first].column;
                if (at.end == at.first + 1 && t_[at.first].kind == TokenKind::Number &&
                    std::all_of(Text(at.first).begin(), Text(at.first).end(), [](char c) { return IsDigit(c); })) {
                    std::string digits(Text(at.first));
                    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
                    n.target = "@" + std::string(row->timer) + digits;
                } else {
                    n = Computed(at);
                }
                Place(n, LabelForm::Timer, row->name);
                break;
            }
            case Takes::CallScript: RunOf(args[1], at, "callscript", true); break;
            case Takes::CallScriptEx: TextCommand(args); break;
        }
    }

    // callscript(actor, file, "@x") and callscriptex(actor, "CallLua", file, "@fn"): a file's
    // label or function. A file made at run time is found nowhere: the target is then a jump's.
    void RunOf(const Arg& file, const Arg& target, std::string_view word, bool text) {
        const auto n = NameOf(target);
        if (!n) return;
        if (const auto path = LiteralOf(file)) Place(*n, LabelForm::Run, word, *path, text);
        else Place(*n, LabelForm::Jump, word);
    }

    // callscriptex(actor, "CMD", a1, …): a text command; its label arguments as the text
    // command's, shifted by two.
    void TextCommand(const std::vector<Arg>& args) {
        const auto word = LiteralOf(args[1]);
        if (!word) return;
        const std::string upper = AsciiUpper(*word);
        if (upper == "CALLLUA") {
            if (args.size() >= 4) RunOf(args[2], args[3], "callscriptex CallLua", false);
            return;
        }
        const LabelArgs labels = LabelArgsOf(upper);
        if (labels.never) return;
        const std::string command = "callscriptex " + upper;
        for (std::size_t a = 2; a < args.size(); ++a) {
            const std::size_t position = a - 1;
            const bool labelPlace = labels.position && (position == labels.position || (labels.last && position > labels.position));
            const auto literal = LiteralOf(args[a]);
            if (literal && !literal->empty() && ((*literal)[0] == '@' || ((*literal)[0] == '~' && labelPlace))) {
                const auto n = NameOf(args[a]);
                if (!n) continue;
                const bool value = !labelPlace && (upper == "MOV" || upper == "EQUAL");
                Place(*n, value ? LabelForm::Value : LabelForm::Jump, command);
            } else if (labelPlace && !literal && !labels.marked) {
                if (const auto n = NameOf(args[a]); n && n->computed) Place(*n, LabelForm::Jump, command);
            }
        }
    }

    // A load: the file as written, or computed. The loader of the server's own passes its
    // parameter on, and its calls are the loads. A function of the server's own is taken for
    // one by a call with a literal ".lua" path (it may as well print one): its other calls
    // load a computed path only where it ends so ("lua/Npc/" .. key .. ".lua").
    void Load(const std::vector<Arg>& args, bool engines) {
        if (args.empty()) return;
        const Arg& a = args[0];
        FoundLoad load;
        load.line = t_[a.first].line;
        if (const auto path = LiteralOf(a)) {
            load.path = std::string(*path);
        } else if (a.end == a.first + 1 && IsName(a.first) && parameters_.count(Text(a.first))) {
            return;
        } else if (!engines && !(IsString(a.end - 1) && EndsWithLua(lex_.Value(t_[a.end - 1])))) {
            return;
        } else {
            load.path = Written(a);
            load.computed = true;
        }
        out_.loads.push_back(std::move(load));
    }

    // ---- definitions ----

    void Label(std::string_view name, std::uint32_t line) {
        FoundLabel l;
        l.key = AsciiUpper(name);
        l.line = line;
        l.name = out_.AddName("[@" + std::string(name) + "]");
        l.marks = "@";
        labels_.push_back(std::move(l));
    }

    // function fn(…), not a local one nor a field's.
    void Defined(std::size_t i) {
        if ((i > 0 && Is(i - 1, "local")) || !IsName(i + 1) || !Is(i + 2, "(")) return;
        Label(Text(i + 1), t_[i + 1].line);
    }

    // fn = function(…) (no local of that name, not a table's key), _G.fn = function,
    // _G["fn"] = function; _G[name made at run time] = …, rawset(_G, name, …): functions
    // whose names only the running server knows.
    void Assigned(std::size_t i, bool inConstructor) {
        if (i > 0 && (Is(i - 1, ".") || Is(i - 1, ":") || Is(i - 1, "local") || Is(i - 1, ","))) return;
        const std::string_view name = Text(i);
        if (Is(i + 1, "=") && Is(i + 2, "function")) {
            if (!inConstructor && !locals_.count(name)) Label(name, t_[i].line);
            return;
        }
        if (name == "_G" && Is(i + 1, ".") && IsName(i + 2) && Is(i + 3, "=")) {
            if (Is(i + 4, "function")) Label(Text(i + 2), t_[i].line);
            return;
        }
        if (name == "_G" && Is(i + 1, "[")) {
            if (IsString(i + 2) && Is(i + 3, "]") && Is(i + 4, "=")) {
                if (Is(i + 5, "function")) Label(lex_.Value(t_[i + 2]), t_[i].line);
                else Made(i + 2);
                return;
            }
            std::size_t close = i + 2;
            for (int depth = 1; close < t_.size(); ++close) {
                if (Is(close, "[") || Is(close, "(") || Is(close, "{")) ++depth;
                else if ((Is(close, "]") || Is(close, ")") || Is(close, "}")) && --depth == 0) break;
            }
            if (Is(close, "]") && Is(close + 1, "=")) Made(i + 2);
            return;
        }
        if (name == "rawset" && Is(i + 1, "(") && Is(i + 2, "_G") && Is(i + 3, ",")) Made(i + 4);
    }

    // A global made under the name that starts at token `i`: its fixed start.
    void Made(std::size_t i) {
        std::string start = IsString(i) ? AsciiUpper(lex_.Value(t_[i])) : std::string();
        if (std::find(out_.madeFunctions.begin(), out_.madeFunctions.end(), start) == out_.madeFunctions.end())
            out_.madeFunctions.push_back(std::move(start));
    }

    std::string_view s_;
    const LuaLex& lex_;
    const std::vector<Token>& t_;
    FileScan& out_;
    std::vector<std::uint32_t> starts_;
    std::unordered_set<std::string_view> locals_, parameters_, loaders_;
    std::unordered_set<std::string_view> names_;  // every name the file writes
    std::vector<FoundLabel> labels_;
    std::vector<LineTarget> found_;
};

}  // namespace

void ReadLabels(std::string_view source, const LuaLex& lex, FileScan& out) {
    LabelReader reader(source, lex, out);
    reader.Run();
}

}  // namespace tolvane::index::lua
