// Scripts saved as UTF-8. A server's scripts are GBK, but some trees hold files saved as UTF-8,
// by an editor or when the tree was shared. Read as GBK, the last byte of a character pairs
// with the "]" or "@" after it, and the file's labels and links lose their shape. Such a file is
// read as the GBK text it stands for, character by character: its labels, links and names are
// then the same bytes as those of the server's other files, its lines and columns the same
// characters as the editor shows.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::index {

// Whether a file's bytes (after its byte order mark, if it had one) are UTF-8 rather than GBK:
// well-formed UTF-8 throughout, with a byte order mark or at least two characters of three or
// four bytes, as every Chinese character is. (GBK text whose characters happen to be
// well-formed UTF-8, "小" is D0 A1, makes two-byte ones; a three-byte one needs a GBK
// character that ends in 80-BF and another that starts there, which almost never happens.)
bool IsUtf8Script(std::string_view bytes, bool byteOrderMark);

// The script bytes of UTF-8 text; a character that has no GBK form becomes "?", as a save in
// GBK would make it.
std::string ScriptBytesOf(std::string_view utf8);

// A file's bytes as the index reads them: those of a UTF-8 file as GBK (kept in `converted`),
// any other as they are. `bytes` comes after the byte order mark, if any; with one, bytes that
// are not well-formed UTF-8 are GBK after all.
std::string_view ScriptBytes(std::string_view bytes, bool byteOrderMark, std::string& converted);

}  // namespace tolvane::index
