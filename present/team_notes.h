// The team's notes (tolvane-notes.txt) as a window holds them: the notes that count, and what
// kept the rest from counting. A window that could not read the file must not answer as if no
// number were reserved: the answers and free numbers say they are uncertain instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/notes.h"

namespace tolvane::present {

struct TeamNotes {
    std::string serverRoot;  // whose notes they are
    index::Notes notes;
    // Why the file could not be read ("Cannot open file ..."), or "" when it was read or is not
    // there. With an error, `notes` is empty and says nothing about what is reserved.
    std::string error;
    // Lines that do not count, with their numbers: "tolvane-notes.txt:7: expected NAME = text".
    std::vector<std::string> problems;
    // When the file was read, in the order reads began in this program: a result that was read
    // earlier than the notes shown is older than they are and is not shown.
    std::uint64_t read = 0;

    bool Unread() const { return !error.empty(); }
};

// Reads the notes of a server folder (`serverRoot` ends with a separator). It touches the disk
// and may take long on a share: windows call it on a thread of their own.
TeamNotes ReadTeamNotes(const std::string& serverRoot);

// What the tab says about the notes, in the warning colour, or "" when they were read whole:
// "备注文件无法读取，已预留的编号可能显示为未使用：<error>." and "备注文件有 2 行不算数：
// tolvane-notes.txt:7: expected NAME = text；…" (the first few lines, then how many more).
std::string NotesWarningText(const TeamNotes& notes);

// The answers' doubt when the notes could not be read: "备注文件未能读取".
inline constexpr const char* kNotesUnreadDoubt = "备注文件未能读取";

}  // namespace tolvane::present
