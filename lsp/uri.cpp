#include "uri.h"

#include "core/percent.h"
#include "platform/platform.h"

namespace tolvane::lsp {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StartsCaseBlind(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if ((s[i] | 0x20) != prefix[i]) return false;
    return true;
}

bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> PathOfUri(std::string_view uri) {
    if (!StartsCaseBlind(uri, "file://")) return std::nullopt;
    std::string_view rest = uri.substr(7);
    // An authority other than none or localhost would be a share: \\host\path on Windows.
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string host(rest.substr(0, slash));
    rest.remove_prefix(slash);
    if (const std::size_t q = rest.find_first_of("?#"); q != std::string_view::npos) rest = rest.substr(0, q);
    std::string utf8;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            utf8 += rest[i];
            continue;
        }
        if (i + 2 >= rest.size()) return std::nullopt;
        const int hi = HexValue(rest[i + 1]), lo = HexValue(rest[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        utf8 += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (utf8.find('\0') != std::string::npos) return std::nullopt;
#ifdef _WIN32
    // "/c:/a/b" is c:\a\b; "//host/share" a share.
    if (utf8.size() >= 3 && utf8[0] == '/' && IsDriveLetter(utf8[1]) && utf8[2] == ':') utf8.erase(0, 1);
    else if (!host.empty() && host != "localhost") utf8 = "//" + host + utf8;
    for (char& c : utf8)
        if (c == '/') c = '\\';
#else
    if (!host.empty() && host != "localhost") return std::nullopt;
    (void)IsDriveLetter;
#endif
    return platform::FileNameFromUtf8(utf8);
}

std::string UriOfPath(std::string_view path) {
    std::string bytes = platform::UriBytesOfPath(path);
#ifdef _WIN32
    for (char& c : bytes)
        if (c == '\\') c = '/';
    if (bytes.size() >= 2 && IsDriveLetter(bytes[0]) && bytes[1] == ':') bytes.insert(0, "/");
#endif
    return "file://" + PercentEncoded(bytes, "/:");
}

}  // namespace tolvane::lsp
