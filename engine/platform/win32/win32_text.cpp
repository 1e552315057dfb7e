// Win32 text services: error texts from FormatMessageA, collation by the user's locale and
// decoding from the ANSI code page.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "core/messages.h"
#include "platform/platform.h"

namespace tolvane::platform {

// The C runtime turns "\n" into CR LF on a text-mode stream; the CLI's output is the same
// bytes on every system.
void UseBinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }

int WriteStandardStream(StandardStream stream, std::string_view bytes) {
    const HANDLE out = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return ERROR_INVALID_HANDLE;
    while (!bytes.empty()) {
        const DWORD ask = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD put = 0;
        if (!WriteFile(out, bytes.data(), ask, &put, nullptr)) return static_cast<int>(GetLastError());
        if (put == 0) return ERROR_WRITE_FAULT;
        bytes.remove_prefix(put);
    }
    return 0;
}

unsigned TerminalWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
    return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
}

std::string SystemErrorText(int code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n && text ? std::string(text, n) : std::string();
    if (text) LocalFree(text);
    return TrimSystemText(std::move(out));
}

namespace {

// Same order and the same equality as CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE):
// the system's sort key for those flags compares, as bytes, exactly as the strings do.
class UserLocaleCollation final : public Collation {
public:
    std::string Key(std::string_view name) const override {
        if (name.empty()) return std::string(1, '\0');
        // The key's length is an int and runs to several bytes a character; the system's key
        // cannot be joined from pieces, so a name too long for one call is refused.
        if (name.size() > kLongestName) throw NameTooLong(name.size());
        constexpr DWORD kFlags = LCMAP_SORTKEY | NORM_IGNORECASE;
        const int len = static_cast<int>(name.size());
        std::string key(name.size() * 8 + 16, '\0');
        int n = LCMapStringA(LOCALE_USER_DEFAULT, kFlags, name.data(), len, key.data(),
                             static_cast<int>(key.size()));
        if (n == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            n = LCMapStringA(LOCALE_USER_DEFAULT, kFlags, name.data(), len, nullptr, 0);
            key.assign(static_cast<size_t>(n > 0 ? n : 0), '\0');
            n = LCMapStringA(LOCALE_USER_DEFAULT, kFlags, name.data(), len, key.data(), n);
        }
        if (n <= 0) throw NameTooLong(name.size());
        key.resize(static_cast<size_t>(n));
        return key;
    }

private:
    static constexpr size_t kLongestName = 0x7FFFFFFF / 16;
};

// Undecodable bytes map to U+F700 + byte, a block that no sequence of the East Asian ANSI
// code pages decodes to, so distinct byte strings never decode alike.
constexpr wchar_t kPrivateBase = 0xF700;

bool DecodesStrictly(const char* bytes, int len, std::wstring* out) {
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, len, nullptr, 0);
    if (n <= 0) return false;
    if (out) {
        const size_t at = out->size();
        out->resize(at + static_cast<size_t>(n));
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, len, out->data() + at, n);
    }
    return true;
}

std::wstring Decode(std::string_view bytes, Undecodable mode) {
    std::wstring out;
    if (bytes.empty()) return out;
    const int len = static_cast<int>(bytes.size());
    if (DecodesStrictly(bytes.data(), len, &out)) return out;
    // Some byte does not decode: go character by character, taking the shortest run of at
    // most four bytes (a multi-byte character of the code page) that decodes on its own.
    for (size_t i = 0; i < bytes.size();) {
        size_t take = 0;
        for (size_t n = 1; n <= 4 && i + n <= bytes.size(); ++n) {
            if (DecodesStrictly(bytes.data() + i, static_cast<int>(n), nullptr)) {
                take = n;
                break;
            }
        }
        if (take) {
            DecodesStrictly(bytes.data() + i, static_cast<int>(take), &out);
            i += take;
        } else {
            const auto b = static_cast<unsigned char>(bytes[i]);
            out += mode == Undecodable::Private ? static_cast<wchar_t>(kPrivateBase + b) : L'\uFFFD';
            ++i;
        }
    }
    return out;
}

// In pieces that end between characters: the UTF-8 of a long text overflows an int.
std::string ToUtf8(const std::wstring& text) {
    constexpr size_t kPiece = size_t{1} << 24;
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t end = at + (text.size() - at < kPiece ? text.size() - at : kPiece);
        if (end < text.size() && IS_HIGH_SURROGATE(text[end - 1])) --end;
        const int len = static_cast<int>(end - at);
        const int n = WideCharToMultiByte(CP_UTF8, 0, text.data() + at, len, nullptr, 0, nullptr, nullptr);
        if (n > 0) {
            const size_t used = out.size();
            out.resize(used + static_cast<size_t>(n));
            WideCharToMultiByte(CP_UTF8, 0, text.data() + at, len, out.data() + used, n, nullptr, nullptr);
        }
        at = end;
    }
    return out;
}

}  // namespace

std::shared_ptr<const Collation> UserCollation() {
    return std::make_shared<UserLocaleCollation>();
}

// Windows compares by the user's locale only; a named locale is not looked up.
std::shared_ptr<const Collation> CollationFor(std::string_view) { return UserCollation(); }

std::string DecodeScriptText(std::string_view bytes, Undecodable mode) {
    return ToUtf8(Decode(bytes, mode));
}

std::string DecodeFileName(std::string_view bytes) {
    return ToUtf8(Decode(bytes, Undecodable::Replacement));
}

std::optional<std::string> CheckedUserText(std::string_view bytes) {
    if (bytes.empty()) return std::string();
    std::wstring wide;
    if (!DecodesStrictly(bytes.data(), static_cast<int>(bytes.size()), &wide)) return std::nullopt;
    return ToUtf8(wide);
}

namespace {

// UTF-8 in a code page; nothing when a character has no form there.
std::optional<std::string> InCodePage(std::string_view utf8, UINT codePage) {
    if (utf8.empty()) return std::string();
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (wideLength <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wideLength);
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy) return std::nullopt;
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, out.data(), length, nullptr, &lossy);
    if (lossy) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> FileNameFromUtf8(std::string_view utf8) { return InCodePage(utf8, CP_ACP); }

// No Windows name holds a backslash: native paths are the engine's own.
std::string EnginePathOfNative(std::string_view native) { return std::string(native); }

std::string UriBytesOfPath(std::string_view path) { return DecodeFileName(path); }

std::optional<std::string> EncodeScriptText(std::string_view utf8) { return InCodePage(utf8, 936); }

}  // namespace tolvane::platform
