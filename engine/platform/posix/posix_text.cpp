// POSIX text services: error texts from the C library, collation and decoding through ICU.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <mutex>
#include <string.h>
#include <vector>

#include "core/display_text.h"
#include "core/messages.h"
#include "platform/platform.h"
#include "platform/posix/icu_text.h"

namespace tolvane::platform {

// A standard stream that was closed when the program started must stay closed: else the
// first file the program opens takes its number, and output meant for the terminal goes
// into that file. A read-only /dev/null holds the number and makes every write fail.
void UseBinaryStdout() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

int WriteStandardStream(StandardStream stream, std::string_view bytes) {
    const int fd = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    while (!bytes.empty()) {
        const ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        if (put == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

unsigned TerminalWidth() {
    winsize ws{};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) return ws.ws_col;
    return 0;
}

namespace {

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// `text` from the character set `codeset` to UTF-8; as it is when that fails.
std::string ToUtf8From(const char* codeset, std::string text) {
    if (!codeset || IsAscii(text) || strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0)
        return text;
    iconv_t cd = iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out(text.size() * 4 + 4, '\0');
    char* in = text.data();
    size_t inLeft = text.size();
    char* to = out.data();
    size_t toLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return text;
    out.resize(out.size() - toLeft);
    return out;
}

}  // namespace

std::optional<std::string> CheckedUserText(std::string_view bytes) {
    if (IsAscii(bytes)) return std::string(bytes);
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    const std::string codeset = loc ? nl_langinfo_l(CODESET, loc) : "";
    if (loc) freelocale(loc);
    const bool utf8 = strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "UTF8") == 0 ||
                      codeset.empty() || codeset == "ANSI_X3.4-1968";
    if (utf8) return IsValidUtf8(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
    iconv_t cd = iconv_open("UTF-8", codeset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string text(bytes), out(bytes.size() * 4 + 4, '\0');
    char* in = text.data();
    size_t inLeft = text.size();
    char* to = out.data();
    size_t toLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - toLeft);
    return out;
}

// The C library translates its texts into the language of LC_MESSAGES and the character set
// of LC_CTYPE: both come from the environment, and the result is turned into UTF-8 like
// every other text the program shows.
std::string SystemErrorText(int code) {
    locale_t loc = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (!loc) loc = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    if (!loc) return TrimSystemText(std::strerror(code));
    std::string text = ToUtf8From(nl_langinfo_l(CODESET, loc), strerror_l(code, loc));
    freelocale(loc);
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

    std::u16string Decode(std::string_view bytes, Undecodable mode, std::size_t piece) {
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
        // A character cut by a piece's end is held by the converter until the next piece.
        out.reserve(bytes.size());
        const char* src = bytes.data();
        const char* const end = src + bytes.size();
        for (;;) {
            const char* stop = src + std::min<std::size_t>(piece, static_cast<std::size_t>(end - src));
            const bool last = stop == end;
            std::size_t used = out.size();
            out.resize(used + static_cast<std::size_t>(stop - src) + 8);
            for (;;) {
                auto* target = reinterpret_cast<UChar*>(out.data()) + used;
                err = U_ZERO_ERROR;
                ucnv_toUnicode(conv_, &target, reinterpret_cast<UChar*>(out.data()) + out.size(), &src,
                               stop, nullptr, last, &err);
                used = static_cast<std::size_t>(target - reinterpret_cast<UChar*>(out.data()));
                if (err != U_BUFFER_OVERFLOW_ERROR) break;
                out.resize(used + static_cast<std::size_t>(stop - src) + 8);
            }
            out.resize(U_SUCCESS(err) ? used : 0);
            if (U_FAILURE(err) || last) return out;
        }
    }

private:
    std::mutex mutex_;
    UConverter* conv_ = nullptr;
};

GbkDecoder& Decoder() {
    static GbkDecoder decoder;
    return decoder;
}

// Pieces end between code points: a surrogate pair stays together.
std::size_t PieceEnd(std::u16string_view s, std::size_t at, std::size_t piece) {
    std::size_t end = at + std::min(piece, s.size() - at);
    if (end < s.size() && end - at > 1 && U16_IS_LEAD(s[end - 1])) --end;
    return end;
}

std::string ToUtf8(std::u16string_view s, std::size_t piece) {
    std::string out;
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t end = PieceEnd(s, at, piece);
        const std::size_t used = out.size();
        out.resize(used + (end - at) * 3);
        UErrorCode err = U_ZERO_ERROR;
        int32_t n = 0;
        u_strToUTF8WithSub(out.data() + used, static_cast<int32_t>((end - at) * 3), &n,
                           reinterpret_cast<const UChar*>(s.data() + at), static_cast<int32_t>(end - at),
                           0xFFFD, nullptr, &err);
        if (U_FAILURE(err)) return {};
        out.resize(used + static_cast<std::size_t>(n));
        at = end;
    }
    return out;
}

// Full case folding maps each code point on its own, so pieces fold like the whole.
std::u16string FoldCase(std::u16string_view s, std::size_t piece) {
    std::u16string out;
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t end = PieceEnd(s, at, piece);
        const std::size_t used = out.size();
        out.resize(used + (end - at) * 3 + 1);
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data() + used),
                                        static_cast<int32_t>((end - at) * 3 + 1),
                                        reinterpret_cast<const UChar*>(s.data() + at),
                                        static_cast<int32_t>(end - at), U_FOLD_CASE_DEFAULT, &err);
        if (U_FAILURE(err)) return {};
        out.resize(used + static_cast<std::size_t>(n));
        at = end;
    }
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
    IcuCollation(const std::string& locale, std::size_t piece) : piece_(std::max<std::size_t>(piece, 2)) {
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
        const bool ascii = IsAscii(name);
        const std::u16string text = ascii ? std::u16string(name.begin(), name.end())
                                          : Decoder().Decode(name, Undecodable::Private, piece_);
        if (text.size() > static_cast<std::size_t>(INT32_MAX)) throw NameTooLong(name.size());
        std::string key = SortKey(text, name.size());  // ends in its 0 byte, the only 0 in it
        if (ascii) {
            for (char c : name) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            return key;
        }
        key += ToUtf8(FoldCase(text, piece_), piece_);  // UTF-8 byte order is code point order
        return key;
    }

private:
    std::string SortKey(const std::u16string& text, std::size_t bytes) const {
        const auto* src = reinterpret_cast<const UChar*>(text.data());
        const auto len = static_cast<int32_t>(text.size());
        std::string key;
        if (text.size() <= piece_) {
            key.resize(text.size() * 4 + 16);
            int32_t n = ucol_getSortKey(coll_, src, len, reinterpret_cast<uint8_t*>(key.data()),
                                        static_cast<int32_t>(key.size()));
            if (n > static_cast<int32_t>(key.size())) {
                key.resize(static_cast<size_t>(n));
                n = ucol_getSortKey(coll_, src, len, reinterpret_cast<uint8_t*>(key.data()), n);
            }
            key.resize(static_cast<size_t>(n));
            return key;
        }
        // A long text's key may not fit one call's 32-bit length: it is taken in parts, which
        // give the bytes of the one-call key without its closing 0.
        UCharIterator it;
        uiter_setString(&it, src, len);
        uint32_t state[2] = {0, 0};
        const auto part = static_cast<int32_t>(piece_);
        for (;;) {
            const std::size_t used = key.size();
            key.resize(used + piece_);
            UErrorCode err = U_ZERO_ERROR;
            const int32_t n = ucol_nextSortKeyPart(coll_, &it, state,
                                                   reinterpret_cast<uint8_t*>(key.data() + used), part, &err);
            if (U_FAILURE(err)) throw NameTooLong(bytes);
            key.resize(used + static_cast<std::size_t>(n));
            if (n < part) break;
        }
        key += '\0';
        return key;
    }

    UCollator* coll_ = nullptr;
    std::size_t piece_;
};

std::string UserLocale() {
    for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return "";
}

}  // namespace

namespace icu {

std::string DecodeScriptText(std::string_view bytes, Undecodable mode, std::size_t piece) {
    piece = std::max<std::size_t>(piece, 2);
    return ToUtf8(Decoder().Decode(bytes, mode, piece), piece);
}

std::shared_ptr<const Collation> CollationFor(std::string_view locale, std::size_t piece) {
    return std::make_shared<IcuCollation>(IcuLocaleName(locale), piece);
}

}  // namespace icu

std::shared_ptr<const Collation> CollationFor(std::string_view locale) {
    return icu::CollationFor(locale, icu::kPiece);
}

std::shared_ptr<const Collation> UserCollation() { return CollationFor(UserLocale()); }

std::string DecodeScriptText(std::string_view bytes, Undecodable mode) {
    return icu::DecodeScriptText(bytes, mode, icu::kPiece);
}

std::optional<std::string> EncodeScriptText(std::string_view utf8) {
    UErrorCode err = U_ZERO_ERROR;
    std::u16string wide(utf8.size() + 1, u'\0');
    int32_t length = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(wide.data()), static_cast<int32_t>(wide.size()), &length, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &err);
    if (U_FAILURE(err)) return std::nullopt;
    UConverter* conv = ucnv_open("windows-936-2000", &err);
    if (U_FAILURE(err)) return std::nullopt;
    // A character without a GBK form stops the conversion instead of becoming "?".
    ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    std::string out(static_cast<std::size_t>(length) * 2 + 8, '\0');
    const int32_t written = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                                            reinterpret_cast<const UChar*>(wide.data()), length, &err);
    ucnv_close(conv);
    if (U_FAILURE(err)) return std::nullopt;
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace tolvane::platform
