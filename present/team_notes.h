// The team's notes (tolvane-notes.txt) as a window holds them: the notes that count, and what
// kept the rest from counting. A window that could not read the file must not answer as if no
// number were reserved: the answers and free numbers say they are uncertain instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "index/notes/notes.h"
#include "index/var_index.h"

namespace tolvane::present {

struct TeamNotes {
    std::string serverRoot;  // whose notes they are
    index::Notes notes;
    // Why the file could not be read (its paths UTF-8), when it was there and could not be.
    // With an error, `notes` is empty and says nothing about what is reserved.
    std::optional<Said> error;
    // Lines that do not count, with their numbers.
    std::vector<Said> problems;
    // When the file was read, in the order reads began in this program: a result that was read
    // earlier than the notes shown is older than they are and is not shown.
    std::uint64_t read = 0;

    bool Unread() const { return error.has_value(); }
};

// Reads the notes of a server folder (`serverRoot` ends with a separator). It touches the disk
// and may take long on a share: windows call it on a thread of their own.
TeamNotes ReadTeamNotes(const std::string& serverRoot);

// What the tab says about the notes, in the warning colour, or "" when they were read whole:
// "备注文件无法读取，已预留的编号可能显示为未使用：<why>" and "备注文件有 2 行不算数：
// tolvane-notes.txt 第 7 行：应为“名称 = 备注”；…" (the first few lines, then how many more).
std::string NotesWarningText(const TeamNotes& notes);

// Sets the note of `name` (UTF-8), or with an empty text removes it, under the notes' lock.
// False with why, in the user's words, in `error`. It touches the disk, as ReadTeamNotes does.
bool SetTeamNote(const std::string& serverRoot, const std::string& name, const std::string& text, std::string* error);

// Reserves the lowest free number of the family `letter` (0: an item trigger) for `purpose` and
// gives its name; nothing, with why in the user's words in `error`, when it was refused.
std::optional<std::string> ReserveForTeam(const index::VarIndex& index, const index::Profile& engine, char letter,
                                          const std::string& purpose, std::string* error);

// The answers' doubt when the notes could not be read: "备注文件未能读取".
inline constexpr const char* kNotesUnreadDoubt = "备注文件未能读取";

}  // namespace tolvane::present
