/*
 * Turns the names the scanner finds into FoundRef records appended to out_.refs. Literal names
 * enter through Add and computed ones through Computed; both use Place to stamp position, command
 * and the text of the source line. Place remembers the last line it stored, so consecutive
 * references on one line share a single text.
 */
#include "index/readers/lua/scanner.h"

#include <algorithm>

namespace tolvane::index::lua {

void Scanner::Add(NamedVariable&& v, Role role, const Literal& at, const std::string& function) {
    FoundRef& ref = v.ref;
    // A numbered variable already carries its own number; for other kinds the field holds the id
    // of the name in out_.
    if (ref.kind != FamilyKind::Numbered) ref.number = out_.AddName(v.name);
    ref.role = role;
    Place(ref, at.line, at.column, function);
    out_.refs.push_back(ref);
}

// One computed reference per family the name may be of, named by its family's letter and
// the expression as written: U<"U"..i>.
void Scanner::Computed(const std::string& letters, const Arg& a, Role role, const std::string& function) {
    if (letters.empty()) return;
    const Token& first = lex_.tokens[a.first];
    // a.end is one past the last token, so the argument must hold at least one; quotes and spacing
    // stay as written.
    std::string expression(s_.substr(first.begin, lex_.tokens[a.end - 1].end - first.begin));
    for (char& c : expression)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    expression = std::string(Cut(expression, kMaxWritten));
    for (char letter : letters) {
        FoundRef ref;
        ref.kind = FamilyKind::Numbered;
        ref.letter = letter;
        ref.computed = true;
        ref.noField = noField_;
        ref.number = out_.AddName(NumberedFamily(letter) + "<" + expression + ">");
        ref.role = role;
        Place(ref, first.line, first.column, function);
        out_.refs.push_back(ref);
    }
}

void Scanner::Place(FoundRef& ref, std::uint32_t line, std::uint32_t column, const std::string& function) {
    ref.line = line;
    ref.column = column;
    ref.command = CommandId(function);
    // Only the latest line is remembered: coming back to an earlier one stores its text again.
    if (line != textLine_) {
        textLine_ = line;
        const std::string_view raw = Line(line);
        std::size_t lead = 0;
        while (lead < raw.size() && static_cast<unsigned char>(raw[lead]) <= ' ') ++lead;
        std::string_view trimmed = raw.substr(lead);
        while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= ' ') trimmed.remove_suffix(1);
        textId_ = AddText(Cut(trimmed, kMaxTextBytes));
        // Clamped before narrowing, so deep indentation cannot wrap around in the 8-bit field.
        lead_ = static_cast<std::uint8_t>(std::min<std::size_t>(lead, Reference::kMaxLead));
    }
    ref.text = textId_;
    ref.lead = lead_;
}

std::uint32_t Scanner::AddText(std::string_view t) {
    if (texts_) return texts_->Add(t);
    const auto id = static_cast<std::uint32_t>(out_.textStarts.size());
    // The start is taken before appending, so a text ends where the next begins.
    out_.textStarts.push_back(static_cast<std::uint32_t>(out_.textBytes.size()));
    out_.textBytes.append(t);
    return id;
}

// The function as the place names it ("getplaydef", "lib996:getint"), once per file.
std::uint32_t Scanner::CommandId(const std::string& function) {
    for (std::size_t c = 0; c < out_.commands.size(); ++c)
        if (out_.commands[c] == function) return static_cast<std::uint32_t>(c);
    out_.commands.push_back(function);
    // Keeps commandRows parallel to commands, one entry for each id.
    out_.commandRows.push_back(-1);
    return static_cast<std::uint32_t>(out_.commands.size() - 1);
}

}  // namespace tolvane::index::lua
