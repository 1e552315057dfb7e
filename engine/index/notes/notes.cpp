#include "index/notes/notes.h"

#include <algorithm>

#include "core/utf8.h"
#include "core/ascii.h"
#include "core/display_text.h"
#include "index/var_index.h"
#include "platform/platform.h"

namespace tolvane::index {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}


bool IsUtf16(Notes::Encoding e) { return e == Notes::Encoding::Utf16Le || e == Notes::Encoding::Utf16Be; }

// The code unit at `at` (a byte, or two in the file's order).
std::uint32_t UnitAt(std::string_view bytes, std::size_t at, Notes::Encoding e) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    if (e == Notes::Encoding::Utf16Le) return b(at) | b(at + 1) << 8;
    if (e == Notes::Encoding::Utf16Be) return b(at) << 8 | b(at + 1);
    return b(at);
}


// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string FromUtf16(std::string_view bytes, Notes::Encoding e) {
    std::string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const std::uint32_t u = UnitAt(bytes, i, e);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low = UnitAt(bytes, i + 2, e);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    return out;
}

// Valid UTF-8 as UTF-16 in the given order.
std::string ToUtf16(std::string_view utf8, Notes::Encoding e) {
    std::string out;
    auto put = [&](std::uint32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += e == Notes::Encoding::Utf16Le ? lo : hi;
        out += e == Notes::Encoding::Utf16Le ? hi : lo;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// The first control character of a line as read: a tab is a blank there, as it always was.
std::optional<char> ControlOfLine(std::string_view line) {
    for (char c : line)
        if (c != '\t' && ControlCharacterOf(std::string_view(&c, 1))) return c;
    return std::nullopt;
}

// The lines of a text that read as notes or comments, as the notes count them: a control
// character in a note's text leaves it a note, one in its name does not.
std::size_t NoteLines(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        if (line[0] == ';' ? !ControlOfLine(line)
                           : eq != std::string_view::npos && !ControlCharacterOf(Trim(line.substr(0, eq))) &&
                                 !Notes::KeyOf(line.substr(0, eq)).empty())
            ++count;
    }
    return count;
}

// Whether bytes with NULs and no byte order mark are UTF-16 saved without one: more of their
// lines read as notes that way than as UTF-8 or GBK. A NUL that a careless writer put into a
// note of a UTF-8 or GBK file leaves the other lines as they read.
bool ReadsAsUtf16(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return false;
    const std::size_t asText =
        NoteLines(IsValidUtf8(bytes) ? std::string(bytes) : platform::DecodeScriptText(bytes, platform::Undecodable::Replacement));
    for (Notes::Encoding e : {Notes::Encoding::Utf16Le, Notes::Encoding::Utf16Be})
        if (NoteLines(FromUtf16(bytes, e)) > asText) return true;
    return false;
}

}  // namespace

std::optional<char> ControlCharacterOf(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return c;
    return std::nullopt;
}

std::optional<Said> ControlCharacterRefusal(std::string_view text, bool name) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    const auto c = ControlCharacterOf(text);
    if (!c) return std::nullopt;
    if (text.find_first_of("\r\n") != std::string_view::npos) return Said{SaidId::NoteOneLine};
    return Said{SaidId::NoteControlCharacter, SaidWhy::None, {}, {}, {}, static_cast<unsigned char>(*c), name ? 1u : 0u};
}

std::string Notes::KeyOf(std::string_view nameUtf8, std::string* shown) {
    const std::string_view typed = Trim(nameUtf8);
    if (typed.empty()) return {};
    if (auto n = ParseTriggerName(typed)) {
        const std::string name = "[@StdModeFunc" + std::to_string(*n) + "]";
        if (shown) *shown = name;
        return AsciiUpper(name);
    }
    const auto parsed = ParseVariableName(typed);
    if (!parsed) return {};
    if (shown) *shown = parsed->name;
    return AsciiUpper(parsed->name);
}

Notes Notes::Parse(std::string_view bytes, std::vector<Said>& errors) {
    Notes notes;
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        notes.encoding_ = bytes[0] == '\xFF' ? Encoding::Utf16Le : Encoding::Utf16Be;
        notes.bom_ = true;
        bytes.remove_prefix(2);
        if (bytes.size() % 2 != 0) {
            notes.unreadable_ = SaidWhy::HalfCharacter;
            notes.raw_ = std::string(notes.encoding_ == Encoding::Utf16Le ? "\xFF\xFE" : "\xFE\xFF") + std::string(bytes);
            return notes;
        }
    } else {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
            notes.bom_ = true;
            bytes.remove_prefix(3);
        } else if (bytes.find('\0') != std::string_view::npos && ReadsAsUtf16(bytes)) {
            // UTF-16 without a byte order mark: read as GBK, every number noted in it would
            // go unseen, and a guess at its encoding could be wrong.
            notes.unreadable_ = SaidWhy::NotText;
            notes.raw_ = std::string(bytes);
            return notes;
        }
        notes.encoding_ = notes.bom_ || IsValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Gbk;
    }
    const std::size_t unit = IsUtf16(notes.encoding_) ? 2 : 1;
    notes.lines_.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    bool styleSet = false;
    std::size_t start = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::uint32_t u = UnitAt(bytes, at, notes.encoding_);
        if (u != '\n' && u != '\r') {
            at += unit;
            continue;
        }
        std::size_t after = at + unit;
        if (u == '\r' && after < bytes.size() && UnitAt(bytes, after, notes.encoding_) == '\n') after += unit;
        if (!styleSet) {
            notes.lineEnd_ = after - at == 2 * unit ? "\r\n" : u == '\r' ? "\r" : "\n";
            styleSet = true;
        }
        notes.AddLine(bytes.substr(start, at - start), bytes.substr(at, after - at));
        start = at = after;
    }
    if (start < bytes.size()) notes.AddLine(bytes.substr(start), {});
    notes.Rebuild(&errors);
    return notes;
}

void Notes::AddLine(std::string_view bytes, std::string_view end) {
    Line line;
    line.bytes = bytes;
    line.end = end;
    const std::string decoded = IsUtf16(encoding_)         ? FromUtf16(bytes, encoding_)
                                : encoding_ == Encoding::Gbk ? platform::DecodeScriptText(bytes, platform::Undecodable::Replacement)
                                                             : std::string(bytes);
    const std::string_view text = Trim(decoded);
    line.control = ControlOfLine(text);
    if (!text.empty() && text[0] != ';') {
        const std::size_t eq = text.find('=');
        if (eq != std::string_view::npos) {
            // Tabs are blanks around the name and the note, never inside them: what reads as a
            // note can be written again.
            const std::string_view name = Trim(text.substr(0, eq)), note = Trim(text.substr(eq + 1));
            if (const auto c = ControlCharacterOf(name)) {
                line.control = c;
                line.key.clear();
            } else if (line.key = KeyOf(name, &line.name); !line.key.empty()) {
                // A note whose text holds a control character still takes its name: a number
                // noted so is reserved all the same. The line is told, its text shown marked.
                line.control = ControlCharacterOf(note);
                line.text = std::string(note);
                for (char& c : line.text)
                    if (ControlCharacterOf(std::string_view(&c, 1))) c = '?';
            }
        }
        line.bad = line.key.empty();
    }
    if (line.control && line.key.empty()) line.bad = true;
    lines_.push_back(std::move(line));
}

// The notes from the lines, the first note of a name counting; problems told with their line.
void Notes::Rebuild(std::vector<Said>* errors) {
    entries_.clear();
    byKey_.clear();
    entries_.reserve(lines_.size());
    byKey_.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        const auto number = static_cast<std::uint32_t>(i + 1);
        if (errors && line.control && !line.key.empty())
            errors->push_back(Said{SaidId::NotesControlLine, SaidWhy::None, {}, {}, {}, number,
                                   static_cast<unsigned char>(*line.control)});
        if (line.key.empty()) {
            if (errors && line.control)
                errors->push_back(Said{SaidId::NotesControlLine, SaidWhy::None, {}, {}, {}, number,
                                       static_cast<unsigned char>(*line.control)});
            else if (errors && line.bad)
                errors->push_back(Said{SaidId::NotesBadLine, SaidWhy::None, {}, {}, {}, number});
            continue;
        }
        const auto [it, added] = byKey_.emplace(line.key, entries_.size());
        if (!added) {
            if (errors)
                errors->push_back(Said{SaidId::NotesNotedAgain, SaidWhy::None, {}, {}, line.name, number, entries_[it->second].line});
            continue;
        }
        entries_.push_back({line.name, line.key, line.text, number});
    }
}

std::string Notes::Bytes() const {
    if (unreadable_ != SaidWhy::None) return raw_;
    std::string out;
    if (bom_) out = encoding_ == Encoding::Utf8 ? "\xEF\xBB\xBF" : *Encode("\xEF\xBB\xBF");
    for (const Line& line : lines_) out += line.bytes + line.end;
    return out;
}

std::optional<std::string> Notes::Encode(std::string_view utf8) const {
    if (!IsValidUtf8(utf8)) return std::nullopt;
    switch (encoding_) {
        case Encoding::Utf8: return std::string(utf8);
        case Encoding::Gbk: return platform::EncodeScriptText(utf8);
        default: return ToUtf16(utf8, encoding_);
    }
}

const Notes::Entry* Notes::Find(std::string_view nameUtf8) const {
    const auto it = byKey_.find(KeyOf(nameUtf8));
    return it == byKey_.end() ? nullptr : &entries_[it->second];
}

bool Notes::Set(std::string_view nameUtf8, std::string_view textUtf8, Said* error) {
    auto refuse = [&](Said why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (unreadable_ != SaidWhy::None) return refuse(Said{SaidId::NotesNotReadable, unreadable_});
    // A line break or "=" in a name would write another line or another note: no name. Line
    // breaks are looked for before blanks are trimmed: a trailing CR is no blank.
    const std::string_view typed = Trim(nameUtf8);
    std::string shown;
    const bool apart = nameUtf8.find_first_of("\r\n=") == std::string_view::npos;
    if (auto control = ControlCharacterRefusal(nameUtf8, true); apart && control) return refuse(std::move(*control));
    const std::string key = apart ? KeyOf(typed, &shown) : std::string();
    if (key.empty()) return refuse(Said{SaidId::NotAVariableName, SaidWhy::None, {}, {}, std::string(typed)});
    if (!IsValidUtf8(textUtf8)) return refuse(Said{SaidId::NoteNotUtf8});
    if (auto control = ControlCharacterRefusal(textUtf8, false)) return refuse(std::move(*control));
    const std::string text(Trim(textUtf8));

    // A file that holds NUL bytes might read back as UTF-16 once a line is added or taken away:
    // such a change is refused, and the file stays as it was.
    std::optional<std::vector<Line>> saved;
    if (!IsUtf16(encoding_) && std::any_of(lines_.begin(), lines_.end(), [](const Line& l) {
            return l.bytes.find('\0') != std::string::npos || l.end.find('\0') != std::string::npos;
        }))
        saved = lines_;
    auto settled = [&] {
        Rebuild(nullptr);
        if (!saved) return true;
        std::vector<Said> ignored;
        const Notes back = Parse(Bytes(), ignored);
        if (back.unreadable_ == SaidWhy::None && back.encoding_ == encoding_) return true;
        lines_ = std::move(*saved);
        Rebuild(nullptr);
        return refuse(Said{SaidId::NotesNotReadable, SaidWhy::NotText});
    };

    if (text.empty()) {
        std::erase_if(lines_, [&](const Line& l) { return l.key == key; });
        return settled();
    }
    const auto it = byKey_.find(key);
    Line* line = it == byKey_.end() ? nullptr : &lines_[entries_[it->second].line - 1];
    std::string nameAsWritten = shown;
    if (line) {  // the name stays as the file spells it
        const std::string decoded = IsUtf16(encoding_)         ? FromUtf16(line->bytes, encoding_)
                                    : encoding_ == Encoding::Gbk ? platform::DecodeScriptText(line->bytes, platform::Undecodable::Replacement)
                                                                 : line->bytes;
        nameAsWritten = std::string(Trim(std::string_view(decoded).substr(0, decoded.find('='))));
    }
    const auto bytes = Encode(nameAsWritten + " = " + text);
    if (!bytes) return refuse(Said{SaidId::NoteCannotHold, SaidWhy::None, {}, {}, {}, encoding_ == Encoding::Gbk ? 1u : 0u});
    const std::string end = *Encode(lineEnd_);
    if (line) {
        line->bytes = *bytes;
        line->text = text;
    } else {
        if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = end;
        lines_.push_back({*bytes, end, key, shown, text, false, std::nullopt});
    }
    return settled();
}

std::vector<std::uint32_t> Notes::NumbersOf(std::string_view family) const {
    std::vector<std::uint32_t> out;
    const bool triggers = family == "[@StdModeFunc]";
    for (const Entry& e : entries_) {
        if (triggers) {
            if (auto n = ParseTriggerName(e.name)) out.push_back(*n);
            continue;
        }
        if (!FamilyLetter(family)) continue;
        const auto parsed = ParseVariableName(e.name);
        if (parsed && parsed->kind == FamilyKind::Numbered && parsed->family == family) out.push_back(parsed->number);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace tolvane::index
