// What the engine has to tell its user, as an identity with its arguments. The command line,
// whose output goes to scripts and logs, words it in English (English()); each window words it
// in its user's language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tolvane {

enum class SaidId : std::uint8_t {
    Text,  // `text` as it stands: a sentence worded elsewhere
    // A file or folder that could not be used: `path`, and why (`why`, with the system's own
    // words in `text`).
    OpenFile,
    CreateFile,
    WriteFile,
    OpenFolder,
    OutOfMemory,   // while reading `path`
    TooManyLines,  // in `path`, to index
    NameTooLong,   // of `number` bytes, in `path`
    // Script files and folders the index reads in part or not at all.
    Utf16Script,     // `path`
    NulByte,         // in `path`, at line `number`
    LuaNotLoaded,    // `path`, a Lua file the engine cannot load: `why` (a Lua… reason) at line `number`
    LinkToFolder,    // `path`
    LeadsOutside,    // `path` leads to `other` ("" when where is not known)
    IncludesFolder,  // `path`, as the include writes it
    // The team's notes.
    NotesBadLine,       // line `number` is no "NAME = text"
    NotesControlLine,   // line `number` holds the control character `number2`
    NotesNotedAgain,    // line `number` notes `text` again; the note at line `number2` counts
    NotesLocked,        // `path`: the notes; `other`: the lock, written `number` s ago
    NotesLockLost,      // `path`: the notes
    NotesKeepChanging,  // `path`: the notes
    NotesNotReadable,   // the notes file is `why` (NotText, HalfCharacter)
    NotAVariableName,   // `text` (UTF-8)
    NoteNotUtf8,
    NoteOneLine,
    NoteControlCharacter,  // the note (`number2` 0) or the name (1) holds the control character `number`
    NoteCannotHold,     // `number`: 1 in a GBK file, 0 in another encoding
    StaleLockRemoved,   // `path`: the lock
    // A line of the engines file that does not count: `path` the file's name, line `number`,
    // EnginesProblem `number2`, with the value or key it is about in `text`.
    EnginesLine,
};

enum class EnginesProblem : std::uint8_t {
    ExpectedSection,
    BadProfileName,
    OutsideSection,
    ExpectedKeyValue,
    UnknownBase,
    NamedYesNo,
    ExpectedRange,
    ExpectedLetters,
    ExpectedLabelVariables,
    ExpectedLabelNames,
    ExpectedRangeOrNone,
    UnknownKey,
};

// Why a file or folder could not be used, where it is not the system's own error.
enum class SaidWhy : std::uint8_t {
    None,
    System,  // the system's words, in `text`
    NotARegularFile,
    FileTooLarge,
    TooDeep,          // more than `number` levels of folders
    LinkOutOfFolder,  // a link that leads out of the server folder
    LinkNowhere,
    NotText,        // no text in UTF-8, GBK or UTF-16 with a byte order mark
    HalfCharacter,  // UTF-16 text that ends in half a character
    // Why the engine's Lua cannot load a file.
    LuaCompiled,  // compiled Lua, not its source
    LuaUnfinishedString,
    LuaUnfinishedLongString,
    LuaUnfinishedLongComment,
    LuaNestedLongBracket,  // [[ inside a long bracket of level 0
    LuaInvalidLongDelimiter,
    LuaEscapeTooLarge,
    LuaMalformedNumber,
};

struct Said {
    Said() = default;
    explicit Said(SaidId id_, SaidWhy why_ = SaidWhy::None, std::string path_ = {}, std::string other_ = {},
                  std::string text_ = {}, std::uint64_t number_ = 0, std::uint64_t number2_ = 0)
        : id(id_), why(why_), path(std::move(path_)), other(std::move(other_)), text(std::move(text_)),
          number(number_), number2(number2_) {}

    SaidId id = SaidId::Text;
    SaidWhy why = SaidWhy::None;
    // Paths as the system names them (the file name's bytes), or, once DecodedSaid has been
    // through them, UTF-8; so is `text` when it holds the system's words.
    std::string path, other, text;
    std::uint64_t number = 0, number2 = 0;
    // Of a file an include names: the include's line and the file it stands in.
    std::uint32_t includeLine = 0;
    std::string includeFile;

    static Said Plain(std::string sentence) {
        Said s;
        s.text = std::move(sentence);
        return s;
    }
};

// A file or folder failure: `reason` is the system's words or one of the engine's own reasons
// (kNotARegularFile, kFileTooLarge), told apart here.
Said FileFailure(SaidId id, std::string path, std::string_view reason);

// A character code as messages in every language write it: "U+0009". A control character
// itself would be invisible in a message, or break its line.
std::string CodePoint(std::uint64_t code);

// The English sentence. A file or folder failure ends without a full stop (callers add it with
// WithFullStop), as does a link to a folder; the rest end with theirs.
std::string English(const Said& said);

// The same with its paths, and the system's words, decoded from the file system's encoding to
// UTF-8 (platform::DecodeFileName), as windows and findings show them.
Said DecodedSaid(Said said);

}  // namespace tolvane
