// Text from the scripts and the file system, made safe to show: names and paths may hold
// control characters, which a terminal obeys ("\x1b]0;...\x07" retitles it) and a window
// draws as nothing.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

inline constexpr std::string_view kTerminalMark = "?";           // as ls shows them
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// `utf8` with every C0 control but tab, DEL and every C1 control (U+0080 to U+009F, and a
// byte 0x80 to 0x9F that is not part of a UTF-8 sequence) replaced by `mark`. Everything
// else, invalid UTF-8 included, stays as it is.
std::string MarkControls(std::string_view utf8, std::string_view mark);

// Whether `bytes` are UTF-8 throughout (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

}  // namespace tolvane
