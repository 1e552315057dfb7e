// What one ICU call can take is bounded (32-bit lengths, and less for some buffers), so long
// texts are decoded, folded and keyed in pieces. The piece size is a parameter here so that
// tests and fuzzers can check, with small texts, that the pieces join to what one call gives.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tolvane::platform::icu {

// What the engine uses: 16 Mi bytes or UTF-16 units per call, well inside every ICU limit.
inline constexpr std::size_t kPiece = std::size_t{1} << 24;

std::string DecodeScriptText(std::string_view bytes, Undecodable mode, std::size_t piece);

// The collation of the named locale, with texts longer than `piece` keyed in parts.
std::shared_ptr<const Collation> CollationFor(std::string_view locale, std::size_t piece);

}  // namespace tolvane::platform::icu
