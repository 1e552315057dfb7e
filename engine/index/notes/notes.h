// The team's notes on variables, kept with the scripts: tolvane-notes.txt in the server folder,
// beside Mir200. One name a line, "NAME = text"; ";" starts a comment line. A noted name is
// taken, whether a script uses it yet or not: that is how a number is reserved.
//
//     ; 变量备注
//     P10 = 转生次数
//     HUMAN 积分 = 每日签到积分
//     [@StdModeFunc35] = 回城卷轴
//
// Several people change the file at once, often on a share, and some with an editor: see
// ChangeNotes for how no change is lost.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/said.h"

namespace tolvane::index {

inline constexpr std::string_view kNotesFileName = "tolvane-notes.txt";

// The first control character of a text (the C0 range, a tab, CR and LF among them, and DEL),
// which no note, name or purpose may hold: the file keeps one note a line, as plain text.
// Nothing when it holds none.
std::optional<char> ControlCharacterOf(std::string_view text);
// The refusal of a note's text, or of a name (`name`), that holds one: NoteOneLine for a line
// break, else NoteControlCharacter. Spaces and tabs around it are blanks, which are trimmed.
std::optional<Said> ControlCharacterRefusal(std::string_view text, bool name);

class Notes {
public:
    struct Entry {
        std::string name;  // as the index names it: "P10", "HUMAN 积分", "[@StdModeFunc35]" (UTF-8)
        std::string key;   // the same name in capitals, for looking it up
        std::string text;  // UTF-8
        std::uint32_t line = 0;
    };
    enum class Encoding { Utf8, Gbk, Utf16Le, Utf16Be };

    // The file's bytes: UTF-8, UTF-16 (little or big endian) with a byte order mark, UTF-8 with
    // one, or, when they are not valid UTF-8, GBK. CR LF, LF and a lone CR all end a line. A line
    // that is no "NAME = text", or names no variable, a line that holds a control character
    // (a tab is a blank) and a name noted again are told in `errors` ("tolvane-notes.txt:7:
    // expected NAME = text"); the rest counts. Bytes that read as UTF-16 without a byte order
    // mark (NULs in more lines that read as notes that way than as UTF-8 or GBK) make notes that
    // are Unreadable: their encoding is not guessed at.
    static Notes Parse(std::string_view bytes, std::vector<Said>& errors);
    // Why the bytes are no notes file (NotText, HalfCharacter), or None.
    SaidWhy Unreadable() const { return unreadable_; }
    Encoding FileEncoding() const { return encoding_; }
    // The file as it is to be written: every line not changed as it was read, in the encoding
    // and with the line ends it was read with; a new line ends as the file's first line does
    // (a new file: UTF-8, CR LF).
    std::string Bytes() const;

    // The key of a typed name ("p010", " human 积分 ", "[@stdmodefunc035]"), or "" when it
    // names no variable or item trigger.
    static std::string KeyOf(std::string_view nameUtf8, std::string* shown = nullptr);

    const Entry* Find(std::string_view nameUtf8) const;
    // Sets the note of a name, or with an empty text removes every note of it. False with
    // `error`, changing nothing, when the name is no variable name (or holds a line break, a
    // control character or "="), when the text is not UTF-8, more than one line or holds a
    // control character, or when the file's encoding cannot hold it.
    bool Set(std::string_view nameUtf8, std::string_view textUtf8, Said* error);
    const std::vector<Entry>& Entries() const { return entries_; }
    // The numbers noted in a numbered family ("P") or, for "[@StdModeFunc]", of item triggers.
    std::vector<std::uint32_t> NumbersOf(std::string_view family) const;

private:
    struct Line {
        std::string bytes;  // as read, without its end
        std::string end;    // its end as read ("" for a last line without one)
        std::string key;    // of the name it notes, or "" (a comment, a bad line)
        std::string name;   // the name as the index shows it
        std::string text;   // the note, UTF-8
        bool bad = false;   // neither a note, a comment nor blank
        std::optional<char> control;  // the first control character it holds (then it is bad too)
    };
    void AddLine(std::string_view bytes, std::string_view end);
    void Rebuild(std::vector<Said>* errors);
    std::optional<std::string> Encode(std::string_view utf8) const;

    std::vector<Line> lines_;
    std::vector<Entry> entries_;  // the first note of each name
    std::unordered_map<std::string, std::size_t> byKey_;
    Encoding encoding_ = Encoding::Utf8;
    bool bom_ = false;
    std::string lineEnd_ = "\r\n";  // for new lines, as characters
    SaidWhy unreadable_ = SaidWhy::None;
    std::string raw_;  // the bytes of an unreadable file
};

// The notes file of a server folder (`serverRoot` ends with a separator), and the lock a writer
// makes beside it.
std::string NotesPath(const std::string& serverRoot);
std::string NotesLockPath(const std::string& serverRoot);

// Reads a server's notes; a missing file is no notes. Takes no lock, and reads again when the
// file changed while it was read. False with `error` when the file is there but cannot be read,
// when it is a link leading out of the server folder, or when its encoding cannot be told.
// Problems with lines go to `problems`.
bool LoadNotes(const std::string& serverRoot, Notes& notes, std::vector<Said>& problems, Said* error);

// How long a writer waits for another one's lock, and after how long without a write a lock
// whose writer is gone is taken over.
struct NotesWait {
    int waitMs = 10000;
    int staleMs = 5000;
    // Called once when the wait has lasted a second, so that a person is told why nothing moves.
    std::function<void()> waiting;
};

// Changes a server's notes: makes the lock file tolvane-notes.txt.lock (exclusive create),
// reads the notes, lets `change` change them (false: nothing is written), writes them into the
// lock and renames it over the notes, unless the notes changed since they were read (an editor
// takes no lock): then they are read and changed again. Where an editor's write into the old
// file is seen after the rename, the change is made again on what it wrote. Another writer's
// lock is waited for up to `wait.waitMs`; a lock older than `wait.staleMs` whose writer is gone
// is taken over and `notice` says so. The new file keeps the old one's permissions: a writer
// needs write access to the server folder only. False with `error` when the notes cannot be
// read, changed or written, or the wait ends.
bool ChangeNotes(const std::string& serverRoot, const std::function<bool(Notes&, Said*)>& change, Said* error,
                 Said* notice = nullptr, NotesWait wait = {});

struct VarIndex;
struct Profile;

// Notes the lowest free number of a numbered family (`letter`) in the engine's range with
// `purpose`, under the notes' lock, and gives its name ("P23"). Nothing, with `error`, when the
// index is incomplete, when the family's free numbers are uncertain (a computed name or a run),
// when no number is free, or when the notes cannot be written: a number handed out must be free.
// Why a reservation was refused, for windows that word it in their user's language (`error`
// holds the command line's English, or, for Kind::Notes, why the notes could not be changed).
struct ReserveRefusal {
    enum class Kind {
        None,
        NoFamily,          // the engine has no such family
        NoPurpose,
        Incomplete,        // the index is incomplete
        Uncertain,         // a script computes names of the family, or fills a run of them
        NotKnownLacks,     // the engine is not known and one of the candidates lacks the family
        NotKnownFull,      // the engine is not known and the numbers every candidate has are taken
        NoneFree,
        Notes,             // the notes file could not be changed, or would not keep the purpose: `error` says why
    };
    Kind kind = Kind::None;
    std::string family;  // "P"; "" for item triggers
    std::string range;   // the range looked through: "P0–P9", "1–999"
    std::string engine;  // the profile's name
    std::vector<std::string> candidates;
};

std::optional<std::string> ReserveNumber(const std::string& serverRoot, const VarIndex& index, const Profile& engine,
                                         char letter, std::string_view purpose, Said* error, Said* notice = nullptr, NotesWait wait = {},
                                         ReserveRefusal* refusal = nullptr);

// The same for item triggers: notes the lowest free [@StdModeFuncN] of the engine's range (as
// TriggerRangeOf widens it) and gives its name ("[@StdModeFunc36]").
std::optional<std::string> ReserveTrigger(const std::string& serverRoot, const VarIndex& index, const Profile& engine,
                                          std::string_view purpose, Said* error, Said* notice = nullptr,
                                          NotesWait wait = {}, ReserveRefusal* refusal = nullptr);

// Takes back a reservation that could not be handed out: removes the note of `name` when it
// still says `purpose`. False with `error` when the notes cannot be changed.
bool TakeBackReservation(const std::string& serverRoot, const std::string& name, std::string_view purpose,
                         Said* error);

}  // namespace tolvane::index
