// Decoding script text for display many times over, as the index's outputs do: double-byte
// characters come from a table made once from the platform's own decoder, so the result is
// the platform's to the byte; anything the table does not hold goes to the platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane {

// Appends the UTF-8 of `bytes` to `out`, at most `maxChars` characters. Undecodable bytes
// become U+FFFD.
void AppendDecodedText(std::string& out, std::string_view bytes, std::size_t maxChars);

}  // namespace tolvane
