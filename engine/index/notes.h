// The team's notes on variables, kept with the scripts: tolvane-notes.txt in the server folder,
// beside Mir200. One name a line, "NAME = text"; ";" starts a comment line. A noted name is
// taken, whether a script uses it yet or not: that is how a number is reserved.
//
//     ; 变量备注
//     P10 = 转生次数
//     HUMAN 积分 = 每日签到积分
//     [@StdModeFunc35] = 回城卷轴
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::index {

inline constexpr std::string_view kNotesFileName = "tolvane-notes.txt";

class Notes {
public:
    struct Entry {
        std::string name;  // as the index names it: "P10", "HUMAN 积分", "[@StdModeFunc35]" (UTF-8)
        std::string key;   // the same name in capitals, for looking it up
        std::string text;  // UTF-8
        std::uint32_t line = 0;
    };

    // The file's bytes: UTF-8 (a byte order mark is accepted) or, when they are not valid
    // UTF-8, GBK. A line that is no "NAME = text", or names no variable, and a name noted again
    // are told in `errors` ("tolvane-notes.txt:7: expected NAME = text"); the rest counts.
    static Notes Parse(std::string_view bytes, std::vector<std::string>& errors);
    // The file as it is to be written: every line not changed as it was read, in the encoding
    // and with the line ends it was read with (a new file: UTF-8, CR LF).
    std::string Bytes() const;

    // The key of a typed name ("p010", " human 积分 ", "[@stdmodefunc035]"), or "" when it
    // names no variable or item trigger.
    static std::string KeyOf(std::string_view nameUtf8, std::string* shown = nullptr);

    const Entry* Find(std::string_view nameUtf8) const;
    // Sets the note of a name, or with an empty text removes it. False with `error` when the
    // name is no variable name or the text cannot be written in the file's encoding.
    bool Set(std::string_view nameUtf8, std::string_view textUtf8, std::string* error);
    const std::vector<Entry>& Entries() const { return entries_; }
    // The numbers noted in a numbered family ("P") or, for "[@StdModeFunc]", of item triggers.
    std::vector<std::uint32_t> NumbersOf(std::string_view family) const;

private:
    struct Line {
        std::string bytes;  // as read, without its end
        std::string text;   // UTF-8
    };
    std::vector<Line> lines_;
    std::vector<Entry> entries_;  // the first note of each name
    bool gbk_ = false, bom_ = false, finalBreak_ = true;
    std::string lineEnd_ = "\r\n";
};

// The notes file of a server folder (`serverRoot` ends with a separator).
std::string NotesPath(const std::string& serverRoot);

// Reads a server's notes; a missing file is no notes. False with `error` when the file is there
// but cannot be read. Problems with lines go to `problems`.
bool LoadNotes(const std::string& serverRoot, Notes& notes, std::vector<std::string>& problems, std::string* error);

// Changes a server's notes safely: under a lock on a file beside them, the notes are read
// again, `change` changes them (false: nothing is written), and they are written to a new file
// that then replaces the old one. Two programs changing notes at once wait for each other, and
// no note is lost. False with `error` when the notes cannot be read, changed or written.
bool ChangeNotes(const std::string& serverRoot, const std::function<bool(Notes&, std::string*)>& change,
                 std::string* error);

struct VarIndex;
struct Profile;

// Notes the lowest free number of a numbered family (`letter`) in the engine's range with
// `purpose`, under the notes' lock, and gives its name ("P23"). Nothing, with `error`, when the
// index is incomplete, when the family's free numbers are uncertain (a computed name or a run),
// when no number is free, or when the notes cannot be written: a number handed out must be free.
std::optional<std::string> ReserveNumber(const std::string& serverRoot, const VarIndex& index, const Profile& engine,
                                         char letter, std::string_view purpose, std::string* error);

}  // namespace tolvane::index
