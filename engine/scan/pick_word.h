#pragma once

#include <string_view>

namespace tolvane {

// The n-th (from 1) blank-separated word of `text`, or empty. Only byte 32 ends a word; after
// it every byte of 32 or less is skipped, while control bytes before it stay in the word.
// Bytes of 32 or less before the first and after the last word are ignored.
std::string_view PickWord(std::string_view text, int n);

}  // namespace tolvane
