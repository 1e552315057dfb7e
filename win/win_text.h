// Text at the window's edge: the shared layer speaks UTF-8, the controls UTF-16, the file
// system the ANSI code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::win {

std::wstring Widen(std::string_view utf8);
std::string Utf8(std::wstring_view text);

// Script bytes (names, lines) as the window shows them: decoded from the ANSI code page as the
// engine decodes them for display.
std::wstring ScriptText(std::string_view bytes);

// Text of scripts and file names, with a control character in it shown as "�".
std::wstring Shown(std::string_view utf8);

// The ANSI spelling of `text`, or nothing when the code page cannot hold every character of it
// (no best-fit look-alikes: a path spelt with them would name another folder).
std::optional<std::string> ToAnsi(std::wstring_view text);

}  // namespace tolvane::win
