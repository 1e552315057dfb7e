#include "core/said.h"

#include "core/messages.h"
#include "platform/platform.h"

namespace tolvane {

namespace {

constexpr std::string_view kNotesFile = "tolvane-notes.txt";

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string Reason(const Said& s) {
    switch (s.why) {
        case SaidWhy::None: return {};
        case SaidWhy::System: return s.text;
        case SaidWhy::NotARegularFile: return std::string(kNotARegularFile);
        case SaidWhy::FileTooLarge: return std::string(kFileTooLarge);
        case SaidWhy::TooDeep: return "Too deep: more than " + std::to_string(s.number) + " levels of folders";
        case SaidWhy::LinkOutOfFolder: return "It is a link that leads out of the server folder";
        case SaidWhy::LinkNowhere: return "It is a link that leads nowhere";
        case SaidWhy::NotText: return "It is not text in UTF-8, GBK or UTF-16 with a byte order mark";
        case SaidWhy::HalfCharacter: return "It is UTF-16 text that ends in half a character";
        case SaidWhy::LuaCompiled: return "It is compiled Lua, not its source";
        case SaidWhy::LuaUnfinishedString: return "unfinished string";
        case SaidWhy::LuaUnfinishedLongString: return "unfinished long string";
        case SaidWhy::LuaUnfinishedLongComment: return "unfinished long comment";
        case SaidWhy::LuaNestedLongBracket: return "nesting of [[...]] is deprecated";
        case SaidWhy::LuaInvalidLongDelimiter: return "invalid long string delimiter";
        case SaidWhy::LuaEscapeTooLarge: return "escape sequence too large";
        case SaidWhy::LuaMalformedNumber: return "malformed number";
    }
    return {};
}

std::string Failure(std::string_view head, const Said& s) {
    std::string msg = std::string(head) + Quote(s.path);
    if (const std::string reason = Reason(s); !reason.empty()) msg += ". " + reason;
    return msg;
}

std::string NotesLine(std::uint64_t line, std::string_view what) {
    return std::string(kNotesFile) + ":" + std::to_string(line) + ": " + std::string(what);
}

std::string EnginesProblemText(const Said& s) {
    switch (static_cast<EnginesProblem>(s.number2)) {
        case EnginesProblem::ExpectedSection: return "expected [name]";
        case EnginesProblem::BadProfileName: return "a profile name takes letters, digits, '-' and '_'";
        case EnginesProblem::OutsideSection: return "a setting outside a [profile] section";
        case EnginesProblem::ExpectedKeyValue: return "expected key = value";
        case EnginesProblem::UnknownBase: return "unknown base profile '" + s.text + "'";
        case EnginesProblem::NamedYesNo: return "named takes yes or no";
        case EnginesProblem::ExpectedRange: return "expected a range such as 1-999";
        case EnginesProblem::ExpectedLetters: return "expected family letters such as N or N,M";
        case EnginesProblem::ExpectedLabelVariables:
            return "expected a label and the variables it fills, such as @BUYSHOPITEM N0 N1";
        case EnginesProblem::ExpectedLabelNames: return "expected label names such as @x or [@x#]";
        case EnginesProblem::ExpectedRangeOrNone: return "expected a range such as 0-999, or none";
        case EnginesProblem::UnknownKey: return "unknown key '" + s.text + "'";
    }
    return {};
}

std::string Sentence(const Said& s) {
    switch (s.id) {
        case SaidId::Text: return s.text;
        case SaidId::OpenFile: return Failure("Cannot open file ", s);
        case SaidId::CreateFile: return Failure("Cannot create file ", s);
        case SaidId::WriteFile: return Failure("Cannot write file ", s);
        case SaidId::OpenFolder: return Failure("Cannot open folder ", s);
        case SaidId::OutOfMemory: return "Out of memory while reading " + Quote(s.path) + ".";
        case SaidId::TooManyLines: return "Too many script lines to index " + Quote(s.path) + ".";
        case SaidId::NameTooLong:
            return "Cannot sort a name of " + std::to_string(s.number) + " bytes from " + Quote(s.path) + ".";
        case SaidId::Utf16Script:
            return "Not read in full: " + Quote(s.path) + " is UTF-16 text, and scripts are read as GBK.";
        case SaidId::NulByte:
            return "Not read in full: " + Quote(s.path) + " holds a NUL byte at line " + std::to_string(s.number) +
                   ", and nothing after it is read.";
        case SaidId::LuaNotLoaded:
            if (s.why == SaidWhy::LuaCompiled)
                return "Not read in full: " + Quote(s.path) + ": it is compiled Lua, not its source, and nothing after it is read.";
            return "Not read in full: " + Quote(s.path) + ": the engine cannot load it (" + Reason(s) + " at line " +
                   std::to_string(s.number) + "), and nothing after it is read.";
        case SaidId::LinkToFolder:
            return "Not read in full: " + Quote(s.path) + " is a link to a folder, which the index does not enter";
        case SaidId::LeadsOutside:
            return "Not read: " + Quote(s.path) + " leads " + (s.other.empty() ? std::string() : "to " + Quote(s.other) + ", ") +
                   "outside the server folder.";
        case SaidId::IncludesFolder: return "Not read: " + Quote(s.path) + " names a folder, not a file.";
        case SaidId::NotesBadLine: return NotesLine(s.number, "expected NAME = text");
        case SaidId::NotesControlLine:
            return NotesLine(s.number, "the line holds a control character (" + CodePoint(s.number2) + ")");
        case SaidId::NotesNotedAgain:
            return NotesLine(s.number, s.text + " is noted again; the note at line " + std::to_string(s.number2) + " counts");
        case SaidId::NotesLocked:
            return "Cannot change " + Quote(s.path) + ": another program is changing the notes (" + Quote(s.other) +
                   " was written " + std::to_string(s.number) +
                   " s ago). Try again; if no one is changing the notes, remove that file";
        case SaidId::NotesLockLost:
            return "Cannot change " + Quote(s.path) + ": another program took the notes' lock over meanwhile; nothing was changed";
        case SaidId::NotesKeepChanging: return "Cannot change " + Quote(s.path) + ": it keeps changing while it is changed";
        case SaidId::NotesNotReadable:
            return std::string(kNotesFile) + " is " +
                   (s.why == SaidWhy::HalfCharacter ? "UTF-16 text that ends in half a character"
                                                     : "not text in UTF-8, GBK or UTF-16 with a byte order mark");
        case SaidId::NotAVariableName: return "'" + s.text + "' is not a variable name";
        case SaidId::NoteNotUtf8: return "the note is not UTF-8 text";
        case SaidId::NoteOneLine: return "a note is one line";
        case SaidId::NoteControlCharacter:
            return std::string(s.number2 ? "the name" : "the note") + " holds a control character (" + CodePoint(s.number) +
                   "), which " + std::string(kNotesFile) + " does not keep";
        case SaidId::NoteCannotHold:
            return "the note has a character that " + std::string(kNotesFile) + ", " +
                   (s.number ? "a GBK file" : "its encoding") + ", cannot hold";
        case SaidId::StaleLockRemoved:
            return "removed " + Quote(s.path) + ", left by a program that stopped while it changed the notes";
        case SaidId::EnginesLine: return s.path + ":" + std::to_string(s.number) + ": " + EnginesProblemText(s);
    }
    return s.text;
}

}  // namespace

std::string CodePoint(std::uint64_t c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "U+";
    for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
    return out;
}

Said FileFailure(SaidId id, std::string path, std::string_view reason) {
    Said s;
    s.id = id;
    s.path = std::move(path);
    if (reason == kNotARegularFile) s.why = SaidWhy::NotARegularFile;
    else if (reason == kFileTooLarge) s.why = SaidWhy::FileTooLarge;
    else if (!reason.empty()) {
        s.why = SaidWhy::System;
        s.text = std::string(reason);
    }
    return s;
}

Said DecodedSaid(Said said) {
    said.path = platform::DecodeFileName(said.path);
    said.other = platform::DecodeFileName(said.other);
    said.includeFile = platform::DecodeFileName(said.includeFile);
    if (said.why == SaidWhy::System) said.text = platform::DecodeFileName(said.text);
    return said;
}

std::string English(const Said& said) {
    std::string text = Sentence(said);
    if (said.includeLine)
        text += " (the include at line " + std::to_string(said.includeLine) + " of " + Quote(said.includeFile) + ")";
    return text;
}

}  // namespace tolvane
