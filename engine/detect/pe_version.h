// The version text of a Windows executable (its VS_VERSIONINFO resource), read from the file's
// bytes without running it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::detect {

// Reads up to `size` bytes at `offset` of the file into `out`; fewer (or none) at its end or on
// failure. The parser asks for headers and the resource tree piece by piece, so a large
// executable is never read whole.
using ReadAt = std::function<void(std::uint64_t offset, std::size_t size, std::string& out)>;

struct VersionStrings {
    // The StringFileInfo entries in file order, UTF-8: {"CompanyName", "..."}, {"ProductName", ...}.
    std::vector<std::pair<std::string, std::string>> strings;
    bool found = false;  // the file is a PE executable with a version resource
};

// Parses the PE headers, the resource directory (type RT_VERSION, any name, any language) and
// the first VS_VERSIONINFO found. Every offset is checked against what was read; anything
// malformed ends the parse with what was gathered so far.
VersionStrings ReadVersionStrings(const ReadAt& read);

// The same over bytes held in memory.
VersionStrings ReadVersionStrings(std::string_view file);

}  // namespace tolvane::detect
