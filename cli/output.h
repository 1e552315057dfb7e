// What tolvane-cli writes. Standard output is checked: when a write fails (a full disk,
// /dev/full, a closed descriptor), the program says so and ends with status 1 instead of
// reporting success. Text for a terminal shows control characters as "?".
#pragma once

#include <string>
#include <string_view>

namespace tolvane::cli {

// Adds bytes to standard output; they are written when enough have gathered, and by
// FlushOutput. A failed write prints "tolvane-cli: Cannot write the output. <system text>."
// on standard error and exits with status 1.
void Print(std::string_view bytes);
// Writes what Print gathered (the same failure handling). Call it before the program ends.
void FlushOutput();
// Writes `bytes` and what Print gathered at once; on failure returns the message instead of
// ending the program, so that the caller can undo what the output was to tell.
bool TryPrintNow(std::string_view bytes, std::string* error);

// UTF-8 text for text output (not JSON, which escapes controls): C0 controls but tab, DEL and
// C1 controls become "?", as ls shows them on a terminal.
std::string ForTerminal(std::string_view utf8);

// "tolvane-cli: <message>.\n" on standard error: the engine's message (file-system bytes) as
// UTF-8, with its full stop and controls shown as "?".
void ReportError(std::string_view message);

}  // namespace tolvane::cli
