// What the engine says, in the windows' words (Chinese), with the paths and the system's own
// words as they are.
#pragma once

#include <exception>
#include <string>

#include "core/said.h"

namespace tolvane::present {

// The sentence, with its closing full stop (“。”), for a Said whose paths are UTF-8 (a finding's,
// or one through DecodedSaid). A Said that is only a sentence worded elsewhere stays as it is.
std::string SaidText(const Said& said);

// The same for a Said as the engine gave it, its paths in the file system's encoding.
std::string SaidTextOfNative(const Said& said);

// What went wrong in a window's own file work, in its words: a FileError's Said, or running out
// of memory.
std::string ErrorText(const std::exception& error);

}  // namespace tolvane::present
