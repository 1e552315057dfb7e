// Small Windows executables for tests: headers, one resource section and a version resource
// with the strings given, laid out as a linker does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::testing {

inline void Put16(std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
inline void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// UTF-8 (BMP only) to UTF-16LE with the ending NUL.
inline std::string Utf16(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xE0) cp = (c & 0x0F) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6 | (static_cast<unsigned char>(s[i + 2]) & 0x3F), n = 3;
        else if (c >= 0xC0) cp = (c & 0x1F) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3F), n = 2;
        out += static_cast<char>(cp & 0xFF);
        out += static_cast<char>(cp >> 8);
        i += n;
    }
    out += std::string(2, '\0');
    return out;
}

inline void Pad4(std::string& b) {
    while (b.size() % 4) b += '\0';
}

// One node of the version tree; `valueLength` as the header states it.
inline std::string VersionNode(const std::string& key, const std::string& value, std::uint32_t valueLength,
                               std::uint32_t type, const std::vector<std::string>& children) {
    std::string b(6, '\0');
    b += Utf16(key);
    Pad4(b);
    b += value;
    Pad4(b);
    for (const std::string& c : children) {
        b += c;
        Pad4(b);
    }
    Put16(b, 0, static_cast<std::uint32_t>(b.size()));
    Put16(b, 2, valueLength);
    Put16(b, 4, type);
    return b;
}

inline std::string VersionInfo(const std::vector<std::pair<std::string, std::string>>& strings) {
    std::vector<std::string> entries;
    for (const auto& [key, value] : strings) {
        const std::string text = Utf16(value);
        entries.push_back(VersionNode(key, text, static_cast<std::uint32_t>(text.size() / 2), 1, {}));
    }
    const std::string table = VersionNode("080404b0", "", 0, 1, entries);
    const std::string info = VersionNode("StringFileInfo", "", 0, 1, {table});
    std::string fixed(52, '\0');
    Put32(fixed, 0, 0xFEEF04BD);
    return VersionNode("VS_VERSION_INFO", fixed, 52, 0, {info});
}

// A PE32 executable whose only section holds the resource tree: RT_VERSION, id 1, language
// 0x804, and the version information. Without strings, no resource section at all.
inline std::string Executable(const std::vector<std::pair<std::string, std::string>>& strings) {
    std::string b(0x200, '\0');
    b[0] = 'M', b[1] = 'Z';
    Put32(b, 0x3C, 0x40);
    b.replace(0x40, 4, std::string("PE\0\0", 4));
    Put16(b, 0x44, 0x14C);
    Put16(b, 0x46, strings.empty() ? 0 : 1);
    Put16(b, 0x54, 224);
    const std::size_t opt = 0x58;
    Put16(b, opt, 0x10B);
    Put32(b, opt + 92, 16);
    if (strings.empty()) return b;
    std::string rsrc(88, '\0');
    auto dir = [&](std::size_t at, std::uint32_t id, std::uint32_t to) {
        Put16(rsrc, at + 14, 1);
        Put32(rsrc, at + 16, id);
        Put32(rsrc, at + 20, to);
    };
    dir(0, 16, 0x80000000u | 24);
    dir(24, 1, 0x80000000u | 48);
    dir(48, 0x804, 72);
    const std::string info = VersionInfo(strings);
    Put32(rsrc, 72, 0x1000 + 88);
    Put32(rsrc, 76, static_cast<std::uint32_t>(info.size()));
    rsrc += info;
    Pad4(rsrc);
    Put32(b, opt + 96 + 16, 0x1000);
    Put32(b, opt + 96 + 20, static_cast<std::uint32_t>(rsrc.size()));
    const std::size_t sec = opt + 224;
    b.replace(sec, 5, ".rsrc");
    Put32(b, sec + 8, static_cast<std::uint32_t>(rsrc.size()));
    Put32(b, sec + 12, 0x1000);
    Put32(b, sec + 16, static_cast<std::uint32_t>(rsrc.size()));
    Put32(b, sec + 20, 0x200);
    return b + rsrc;
}

}  // namespace tolvane::testing
