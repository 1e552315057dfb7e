// The collation key, for two names from the input split at the first byte 0x01: keys in
// pieces equal keys from one call; names that differ only in letter case (as the scan
// upper-cases: never the second byte of a double-byte character) have one key; and two keys
// order as the collator does wherever it tells the names apart.
#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/platform.h"
#include "platform/posix/icu_text.h"
#include "scan/extract.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// Upper-cased as the scan does it: a-z, never the second byte of a double-byte character.
std::string Upper(std::string_view s) {
    std::string out;
    tolvane::UpperCaseScriptLine(s, out);
    return out;
}

// The part of a key before its first 0: ICU's sort key.
std::string_view IcuPart(std::string_view key) { return key.substr(0, key.find('\0')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\x01');
    const std::string_view a = input.substr(0, cut);
    const std::string_view b = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    static const auto root = tolvane::platform::CollationFor("");
    static const auto rootInPieces = tolvane::platform::icu::CollationFor("", 3);
    static const auto chinese = tolvane::platform::CollationFor("zh_CN");
    static UCollator* collator = [] {
        UErrorCode err = U_ZERO_ERROR;
        UCollator* c = ucol_open("", &err);
        ucol_setStrength(c, UCOL_SECONDARY);
        return c;
    }();

    const std::string keyA = root->Key(a), keyB = root->Key(b);
    FUZZ_CHECK(rootInPieces->Key(a) == keyA, "pieces join");
    FUZZ_CHECK(root->Key(Upper(a)) == keyA, "letter case ignored");
    FUZZ_CHECK(chinese->Key(Upper(a)) == chinese->Key(a), "letter case ignored (zh_CN)");
    FUZZ_CHECK(keyA.find('\0') != std::string::npos, "ICU's part ends in its 0");

    // Where the collator orders the names, the keys order them alike.
    using tolvane::platform::Undecodable;
    const std::string textA = tolvane::platform::DecodeScriptText(a, Undecodable::Private);
    const std::string textB = tolvane::platform::DecodeScriptText(b, Undecodable::Private);
    UErrorCode err = U_ZERO_ERROR;
    const int byCollator = Sign(ucol_strcollUTF8(collator, textA.data(), static_cast<int32_t>(textA.size()),
                                                 textB.data(), static_cast<int32_t>(textB.size()), &err));
    FUZZ_CHECK(U_SUCCESS(err), "strcoll");
    const int byIcuPart = Sign(IcuPart(keyA).compare(IcuPart(keyB)));
    FUZZ_CHECK(byIcuPart == byCollator, "sort key and collator agree");
    if (byCollator != 0) FUZZ_CHECK(Sign(keyA.compare(keyB)) == byCollator, "key order is the collator's");
    if (Upper(a) == Upper(b)) FUZZ_CHECK(keyA == keyB, "case variants are one entry");
    return 0;
}
