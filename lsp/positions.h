// Positions as the editor counts them. A line ends at "\n", "\r\n" or a lone "\r"; a column
// counts UTF-16 code units, or bytes of UTF-8 when the client asked for that encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::lsp {

enum class Encoding { Utf16, Utf8 };

// The lines of a text, without their breaks.
std::vector<std::string_view> LinesOf(std::string_view text);

// The editor's column of byte `offset` of a UTF-8 line (an offset inside a character counts as
// its start; past the end, the line's end).
std::uint32_t ColumnOf(std::string_view utf8Line, std::size_t offset, Encoding encoding);
// The byte offset of an editor's column in a UTF-8 line: past the end, the line's length; in
// the middle of a character, its start.
std::size_t OffsetOf(std::string_view utf8Line, std::uint32_t column, Encoding encoding);

// The same for a line of script bytes (GBK), through its decoded text: the editor's column of
// byte `offset`, and the byte offset of an editor's column.
std::uint32_t ScriptColumnOf(std::string_view scriptLine, std::size_t offset, Encoding encoding);
std::size_t ScriptOffsetOf(std::string_view scriptLine, std::uint32_t column, Encoding encoding);

}  // namespace tolvane::lsp
