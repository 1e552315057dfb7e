// An executable's version resource from any bytes: every offset the file gives is checked, so
// no input reads outside it, and what comes out is text.
#include <string_view>

#include "detect/pe_version.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const tolvane::detect::VersionStrings v = tolvane::detect::ReadVersionStrings(input);
    FUZZ_CHECK(v.found || v.strings.empty(), "strings only from a version resource");
    for (const auto& [key, value] : v.strings) FUZZ_CHECK(key.size() + value.size() <= 3 * size, "no more text than bytes");
    return 0;
}
