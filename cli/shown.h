// How the index verbs show script text and paths.
#pragma once

#include <string>
#include <string_view>

#include "index/var_index.h"
#include "platform/platform.h"

namespace tolvane::cli {

// Script bytes as UTF-8.
inline std::string Decoded(std::string_view bytes) {
    return platform::DecodeScriptText(bytes, platform::Undecodable::Replacement);
}

// A path as text output prints it: as the system names it, so that it can be passed back to
// the system even where a name is not UTF-8 (POSIX: the bytes as stored; Windows: decoded from
// the ANSI code page, as the console shows text). JSON holds it decoded, as UTF-8 must.
inline std::string TerminalPath(std::string native) {
#ifdef _WIN32
    return platform::DecodeFileName(native);
#else
    return native;
#endif
}

inline std::string ShownPath(platform::FileSystem& fs, const index::VarIndex& index, std::uint32_t file) {
    return TerminalPath(fs.NativePath(index.FilePath(file)));
}

}  // namespace tolvane::cli
