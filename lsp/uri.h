// file: URIs as the editor sends them, and the paths the engine opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::lsp {

// The native path of a file: URI ("file:///home/a/%E8%84%9A%E6%9C%AC.txt",
// "file:///c%3A/Mirserver/a.txt"), in the file system's encoding; nothing for another scheme,
// a malformed escape or a name the file system cannot spell. On POSIX the bytes as they are.
std::optional<std::string> PathOfUri(std::string_view uri);

// The file: URI of a native path (absolute): the name's own bytes percent-encoded on POSIX,
// where a name need not be UTF-8, so that the URI names the file on disk; UTF-8 on Windows.
std::string UriOfPath(std::string_view path);

}  // namespace tolvane::lsp
