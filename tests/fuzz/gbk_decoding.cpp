// GBK decoding: valid UTF-8 out of any bytes, the same in pieces as in one call (the piece
// size comes from the input), and distinct inputs never alike in the private mode.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/platform.h"
#include "platform/posix/icu_text.h"

using tolvane::platform::Undecodable;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const Undecodable mode : {Undecodable::Private, Undecodable::Replacement}) {
        const std::string whole = tolvane::platform::DecodeScriptText(bytes, mode);
        FUZZ_CHECK(IsValidUtf8(whole), "valid UTF-8");
        FUZZ_CHECK(tolvane::platform::icu::DecodeScriptText(bytes, mode, piece) == whole, "pieces join");
        FUZZ_CHECK(bytes.empty() == whole.empty(), "nothing lost");
    }
    // Private mode keeps bytes apart: two halves that decode alike are the same bytes.
    const std::string_view a = bytes.substr(0, bytes.size() / 2), b = bytes.substr(bytes.size() / 2);
    if (tolvane::platform::DecodeScriptText(a) == tolvane::platform::DecodeScriptText(b))
        FUZZ_CHECK(a == b, "private mode is one to one");
    return 0;
}
