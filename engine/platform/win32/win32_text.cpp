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
        key.resize(static_cast<size_t>(n > 0 ? n : 0));
        return key;
    }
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

std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int len = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), len, out.data(), n, nullptr, nullptr);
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

}  // namespace tolvane::platform
