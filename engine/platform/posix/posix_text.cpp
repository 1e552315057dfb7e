// POSIX text services: error texts from the C library, collation and decoding through ICU.
#include <sys/ioctl.h>
#include <unistd.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <mutex>
#include <string.h>
#include <vector>

#include "core/messages.h"
#include "platform/platform.h"

namespace tolvane::platform {

void UseBinaryStdout() {}

unsigned TerminalWidth() {
    winsize ws{};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) return ws.ws_col;
    return 0;
}

std::string SystemErrorText(int code) {
    locale_t loc = newlocale(LC_MESSAGES_MASK, "", static_cast<locale_t>(0));
    if (!loc) loc = newlocale(LC_MESSAGES_MASK, "C", static_cast<locale_t>(0));
    std::string text = loc ? strerror_l(code, loc) : std::strerror(code);
    if (loc) freelocale(loc);
    return TrimSystemText(std::move(text));
}

namespace {

// Undecodable bytes map to U+F700 + byte: a block that no GBK sequence decodes to, so distinct
// byte strings never decode alike.
constexpr UChar kPrivateBase = 0xF700;

void OnUndecodable(const void* context, UConverterToUnicodeArgs* args, const char* codeUnits,
                   int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
    const auto mode = *static_cast<const Undecodable*>(context);
    *err = U_ZERO_ERROR;
    for (int32_t i = 0; i < length && U_SUCCESS(*err); ++i) {
        const UChar c = mode == Undecodable::Private
                            ? static_cast<UChar>(kPrivateBase + static_cast<unsigned char>(codeUnits[i]))
                            : UChar(0xFFFD);
        ucnv_cbToUWriteUChars(args, &c, 1, 0, err);
    }
}

// Decodes GBK (Windows code page 936) to UTF-16.
class GbkDecoder {
public:
    GbkDecoder() {
        UErrorCode err = U_ZERO_ERROR;
        conv_ = ucnv_open("windows-936-2000", &err);
        if (U_FAILURE(err)) conv_ = nullptr;
    }
    ~GbkDecoder() {
        if (conv_) ucnv_close(conv_);
    }

    std::u16string Decode(std::string_view bytes, Undecodable mode) {
        std::lock_guard lock(mutex_);
        std::u16string out;
        if (bytes.empty()) return out;
        if (!conv_) {  // no converter data: keep ASCII, mark the rest
            for (unsigned char b : bytes)
                out += b < 0x80 ? char16_t(b)
                                : (mode == Undecodable::Private ? char16_t(kPrivateBase + b) : u'\uFFFD');
            return out;
        }
        UErrorCode err = U_ZERO_ERROR;
        ucnv_setToUCallBack(conv_, OnUndecodable, &mode, nullptr, nullptr, &err);
        ucnv_reset(conv_);
        out.resize(bytes.size() + 1);
        err = U_ZERO_ERROR;
        int32_t n = ucnv_toUChars(conv_, reinterpret_cast<UChar*>(out.data()),
                                  static_cast<int32_t>(out.size()), bytes.data(),
                                  static_cast<int32_t>(bytes.size()), &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<size_t>(n) + 1);
            err = U_ZERO_ERROR;
            ucnv_reset(conv_);
            n = ucnv_toUChars(conv_, reinterpret_cast<UChar*>(out.data()),
                              static_cast<int32_t>(out.size()), bytes.data(),
                              static_cast<int32_t>(bytes.size()), &err);
        }
        out.resize(U_SUCCESS(err) ? static_cast<size_t>(n) : 0);
        return out;
    }

private:
    std::mutex mutex_;
    UConverter* conv_ = nullptr;
};

GbkDecoder& Decoder() {
    static GbkDecoder decoder;
    return decoder;
}

std::string ToUtf8(const std::u16string& s) {
    std::string out(s.size() * 3 + 1, '\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = 0;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n,
                       reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()),
                       0xFFFD, nullptr, &err);
    out.resize(U_SUCCESS(err) ? static_cast<size_t>(n) : 0);
    return out;
}

// "zh_CN.UTF-8@pinyin" -> "zh_CN"; "C" and "POSIX" in any form -> "" (the root collation).
std::string IcuLocaleName(std::string_view posix) {
    const size_t cut = posix.find_first_of(".@");
    std::string_view base = posix.substr(0, cut);
    if (base == "C" || base == "POSIX") return "";
    return std::string(base);
}

// Key = ICU sort key at secondary strength (letter case ignored), then the case-folded text
// in code point order, which tells apart what the collator finds equal but is more than a
// case variant (width variants, ignorable characters).
class IcuCollation final : public Collation {
public:
    explicit IcuCollation(const std::string& locale) {
        UErrorCode err = U_ZERO_ERROR;
        coll_ = ucol_open(locale.c_str(), &err);
        if (U_FAILURE(err) || !coll_) {
            err = U_ZERO_ERROR;
            coll_ = ucol_open("", &err);
        }
        ucol_setStrength(coll_, UCOL_SECONDARY);
    }
    ~IcuCollation() override { ucol_close(coll_); }

    std::string Key(std::string_view name) const override {
        // Most names are plain ASCII: widened as they are, folded by lowering A-Z.
        const bool ascii = std::all_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const std::u16string text = ascii ? std::u16string(name.begin(), name.end())
                                          : Decoder().Decode(name, Undecodable::Private);
        const auto* src = reinterpret_cast<const UChar*>(text.data());
        const auto len = static_cast<int32_t>(text.size());

        std::string key(text.size() * 4 + 16, '\0');
        int32_t n = ucol_getSortKey(coll_, src, len, reinterpret_cast<uint8_t*>(key.data()),
                                    static_cast<int32_t>(key.size()));
        if (n > static_cast<int32_t>(key.size())) {
            key.resize(static_cast<size_t>(n));
            n = ucol_getSortKey(coll_, src, len, reinterpret_cast<uint8_t*>(key.data()), n);
        }
        key.resize(static_cast<size_t>(n));  // ends in its 0 terminator, the only 0 in it

        if (ascii) {
            for (char c : name) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            return key;
        }
        std::u16string folded(text.size() * 3 + 1, u'\0');
        UErrorCode err = U_ZERO_ERROR;
        int32_t m = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()),
                                  static_cast<int32_t>(folded.size()), src, len,
                                  U_FOLD_CASE_DEFAULT, &err);
        folded.resize(U_SUCCESS(err) ? static_cast<size_t>(m) : 0);
        key += ToUtf8(folded);  // UTF-8 byte order is code point order
        return key;
    }

private:
    UCollator* coll_ = nullptr;
};

std::string UserLocale() {
    for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return "";
}

}  // namespace

std::shared_ptr<const Collation> CollationFor(std::string_view locale) {
    return std::make_shared<IcuCollation>(IcuLocaleName(locale));
}

std::shared_ptr<const Collation> UserCollation() { return CollationFor(UserLocale()); }

std::string DecodeScriptText(std::string_view bytes, Undecodable mode) {
    return ToUtf8(Decoder().Decode(bytes, mode));
}

}  // namespace tolvane::platform
