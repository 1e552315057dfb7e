// Finding the variable name a script line uses.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// Upper-cases a-z the plain way. The byte after a GBK lead byte (0x81-0xFE) is the second half
// of a character and stays as it is, even when it looks like a small letter.
void UpperCaseScriptLine(std::string_view line, std::string& out);

// The variable name an upper-cased line names, or empty. Lines are judged after their
// indentation (bytes of 32 or less): only lines starting with C, D, E, I or M are looked at.
// A line containing MOV, DEC, INC or EQUAL names its second word, unless its first word is
// exactly MOVE or MAPMOVE; a line containing CALCVAR names its second and third word joined by
// a blank.
std::string ExtractVarName(std::string_view line);
// The same without a copy, for the scan: the result views `line`, or `scratch` for a joined
// CALCVAR name, and is empty when the line names nothing. `line` must be followed by
// bytescan::kPadding readable bytes (of any value).
std::string_view ExtractVarNameFromPadded(std::string_view line, std::string& scratch);

// True when a name found in a line goes into the name list: not empty, no leading digit.
inline bool IsKeptName(std::string_view name) {
    return !name.empty() && !(name[0] >= '0' && name[0] <= '9');
}

}  // namespace tolvane
