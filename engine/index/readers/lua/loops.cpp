#include "index/readers/lua/scanner.h"

namespace tolvane::index::lua {

namespace {

// A loop takes at most this many names (a family's whole range); one that takes more stays computed.
constexpr std::uint32_t kMostNames = 2000;

std::optional<std::uint32_t> Whole(std::string_view n) {
    if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(std::string(n)));
}

}  // namespace

// for i = 0, 254 do, for i = 1, 10, 2 do: bounds and step written as whole numbers.
void Scanner::LoopHeader(std::size_t i) {
    header_.reset();
    const std::vector<Token>& t = lex_.tokens;
    auto number = [&](std::size_t j) -> std::optional<std::uint32_t> {
        if (j >= t.size() || t[j].kind != TokenKind::Number) return std::nullopt;
        return Whole(Text(j));
    };
    if (!IsName(i + 1) || !Is(i + 2, "=")) return;
    const auto first = number(i + 3), last = number(i + 5);
    if (!first || !Is(i + 4, ",") || !last) return;
    NumericLoop loop;
    loop.name = Text(i + 1);
    loop.first = *first;
    loop.last = *last;
    std::size_t j = i + 6;
    if (Is(j, ",")) {
        const auto step = number(j + 1);
        if (!step || *step == 0) return;
        loop.step = *step;
        j += 2;
    }
    if (!Is(j, "do")) return;
    loop.opens = j;
    header_ = loop;
}

void Scanner::LoopOpens(std::size_t i) {
    if (!header_ || header_->opens != i) return;
    header_->depth = blocks_;
    numericLoops_.push_back(*header_);
    header_.reset();
}

// An argument made of a loop's variable, bare or with literal text around it ("U" .. i,
// "U2" .. i): the loop's numbers name its variables, each a place of the call. A loop that
// writes every number of a family's range says so (FileScan::loopWrites); one that reads them
// all leaves it computed, as which of them it needs is not known.
bool Scanner::LoopNames(const LuaFunction& row, const Arg& arg, std::optional<std::string_view> selector,
                        const std::string& written) {
    if (numericLoops_.empty() || (row.role != Role::Read && row.role != Role::Write && row.role != Role::ReadWrite))
        return false;
    std::size_t j = arg.first;
    std::string prefix, suffix;
    if (j + 2 < arg.end && lex_.tokens[j].kind == TokenKind::String && Is(j + 1, "..")) {
        prefix = std::string(lex_.Value(lex_.tokens[j]));
        j += 2;
    }
    if (!IsName(j)) return false;
    const NumericLoop* loop = nullptr;
    for (auto it = numericLoops_.rbegin(); it != numericLoops_.rend() && !loop; ++it)
        if (it->name == Text(j)) loop = &*it;
    if (!loop || assigned_.count(loop->name)) return false;  // i = i + 1 inside: not the loop's numbers
    ++j;
    if (j + 2 == arg.end && Is(j, "..") && lex_.tokens[j + 1].kind == TokenKind::String) {
        suffix = std::string(lex_.Value(lex_.tokens[j + 1]));
        j += 2;
    }
    if (j != arg.end || loop->last < loop->first || (loop->last - loop->first) / loop->step >= kMostNames) return false;
    // The names, and whether they are the whole of one numbered family's range.
    std::vector<NamedVariable> names;
    char letter = 0;
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = loop->first; n <= loop->last; n += loop->step) {
        for (NamedVariable& v : VariablesNamed(row, prefix + std::to_string(n) + suffix, selector, letters_)) {
            if (v.ref.kind == FamilyKind::Numbered && (letter == 0 || letter == v.ref.letter)) {
                letter = v.ref.letter;
                numbers.push_back(v.ref.number);
            } else {
                letter = '?';
            }
            names.push_back(std::move(v));
        }
    }
    if (names.empty()) return false;
    bool whole = false;
    if (letter != 0 && letter != '?')
        for (const auto& [l, range] : letters_.ranges)
            if (l == letter && !range.extends) {
                std::vector<bool> hit(range.high - range.low + 1);
                for (std::uint32_t n : numbers)
                    if (n >= range.low && n <= range.high) hit[n - range.low] = true;
                whole = std::find(hit.begin(), hit.end(), false) == hit.end();
            }
    if (whole && !Writes(row.role)) return false;
    const Token& at = lex_.tokens[arg.first];
    const std::string how = written + " for " + std::string(loop->name) + " = " + std::to_string(loop->first) + ", " +
                            std::to_string(loop->last) + (loop->step != 1 ? ", " + std::to_string(loop->step) : "");
    const Literal place{{}, at.line, at.column};
    for (NamedVariable& v : names) Add(std::move(v), row.role, place, how);
    if (whole) out_.loopWrites.push_back({at.line, letter, numbers.front(), numbers.back()});
    return true;
}

}  // namespace tolvane::index::lua
