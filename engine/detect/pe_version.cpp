#include "detect/pe_version.h"

#include <algorithm>
#include <optional>

#include "core/utf8.h"

namespace tolvane::detect {

namespace {

constexpr std::uint32_t kVersionType = 16;          // RT_VERSION
constexpr std::size_t kMostSections = 96;           // the loader's own limit
constexpr std::size_t kMostEntries = 4096;          // entries of one resource directory looked at
constexpr std::size_t kLargestVersionInfo = 65535;  // wLength is 16 bits

std::uint16_t U16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t U32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

struct Section {
    std::uint32_t address = 0, virtualSize = 0, rawSize = 0, rawOffset = 0;
};

// The UTF-16LE text from `at` to the first NUL or `end`, as UTF-8 (an unpaired surrogate
// becomes U+FFFD); `next` receives the place after the NUL.
std::string Utf16Text(std::string_view b, std::size_t at, std::size_t end, std::size_t* next = nullptr) {
    std::string out;
    std::size_t i = at;
    for (; i + 1 < end; i += 2) {
        std::uint32_t c = U16(b, i);
        if (c == 0) {
            i += 2;
            break;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < end) {
            const std::uint32_t low = U16(b, i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
    }
    if (next) *next = std::min(i, end);
    return out;
}

std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t(3); }

// One node of the version tree: wLength, wValueLength, wType, a NUL-ended key, then the value
// and the children, each on a 4-byte boundary.
struct Node {
    std::string key;
    std::size_t valueStart = 0, childrenStart = 0, end = 0;
};

std::optional<Node> NodeAt(std::string_view b, std::size_t at, std::size_t limit) {
    if (at + 6 > limit) return std::nullopt;
    const std::size_t length = U16(b, at);
    if (length < 6 || at + length > limit) return std::nullopt;
    Node n;
    n.end = at + length;
    std::size_t afterKey = 0;
    n.key = Utf16Text(b, at + 6, n.end, &afterKey);
    n.valueStart = std::min(Align4(afterKey), n.end);
    n.childrenStart = std::min(Align4(n.valueStart + U16(b, at + 2)), n.end);
    return n;
}

// Calls `each` for every child of `parent`.
template <class F>
void Children(std::string_view b, const Node& parent, F each) {
    std::size_t at = parent.childrenStart;
    while (at + 6 <= parent.end) {
        auto child = NodeAt(b, at, parent.end);
        if (!child) return;
        each(*child);
        at = Align4(child->end);
    }
}

class Reader {
public:
    explicit Reader(const ReadAt& read) : read_(read) {}

    // Exactly `size` bytes at `offset`, or nothing.
    std::optional<std::string> Bytes(std::uint64_t offset, std::size_t size) {
        std::string out;
        read_(offset, size, out);
        if (out.size() < size) return std::nullopt;
        out.resize(size);
        return out;
    }

private:
    const ReadAt& read_;
};

}  // namespace

VersionStrings ReadVersionStrings(const ReadAt& read) {
    VersionStrings result;
    Reader r(read);
    const auto dos = r.Bytes(0, 0x40);
    if (!dos || dos->compare(0, 2, "MZ") != 0) return result;
    const std::uint32_t peAt = U32(*dos, 0x3C);
    const auto coff = r.Bytes(peAt, 24);
    if (!coff || coff->compare(0, 4, std::string_view("PE\0\0", 4)) != 0) return result;
    const std::size_t sectionCount = std::min<std::size_t>(U16(*coff, 6), kMostSections);
    const std::size_t optionalSize = U16(*coff, 20);
    const auto optional = r.Bytes(std::uint64_t(peAt) + 24, optionalSize);
    if (!optional || optionalSize < 2) return result;
    const std::uint16_t magic = U16(*optional, 0);
    const std::size_t dirCountAt = magic == 0x10b ? 92 : magic == 0x20b ? 108 : 0;
    if (dirCountAt == 0 || optionalSize < dirCountAt + 4) return result;
    const std::uint32_t dirCount = U32(*optional, dirCountAt);
    const std::size_t resourceDirAt = dirCountAt + 4 + 2 * 8;
    if (dirCount < 3 || optionalSize < resourceDirAt + 8) return result;
    const std::uint32_t resourceRva = U32(*optional, resourceDirAt);
    if (resourceRva == 0) return result;

    const auto table = r.Bytes(std::uint64_t(peAt) + 24 + optionalSize, sectionCount * 40);
    if (!table) return result;
    std::vector<Section> sections(sectionCount);
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::size_t at = i * 40;
        sections[i] = {U32(*table, at + 12), U32(*table, at + 8), U32(*table, at + 16), U32(*table, at + 20)};
    }
    // Where an address of the loaded image lies in the file, and how many bytes of its section
    // follow it there.
    auto fileOffset = [&](std::uint32_t rva, std::uint32_t* room) -> std::optional<std::uint64_t> {
        for (const Section& s : sections) {
            if (rva < s.address) continue;
            const std::uint32_t into = rva - s.address;
            if (into >= s.rawSize || into >= std::max(s.virtualSize, s.rawSize)) continue;
            *room = s.rawSize - into;
            return std::uint64_t(s.rawOffset) + into;
        }
        return std::nullopt;
    };
    std::uint32_t resourceRoom = 0;
    const auto resourceAt = fileOffset(resourceRva, &resourceRoom);
    if (!resourceAt) return result;

    // The resource tree: type, then name, then language; offsets count from its start, a set
    // high bit marks a directory below. The first entry of each level below the type is taken.
    struct Entry {
        std::uint32_t id, offset;
        bool named, directory;
    };
    auto entries = [&](std::uint32_t dirOffset) {
        std::vector<Entry> out;
        if (dirOffset > resourceRoom || resourceRoom - dirOffset < 16) return out;
        const auto head = r.Bytes(*resourceAt + dirOffset, 16);
        if (!head) return out;
        const std::size_t count = std::min<std::size_t>(std::size_t(U16(*head, 12)) + U16(*head, 14), kMostEntries);
        const std::size_t bytes = std::min<std::size_t>(count * 8, (resourceRoom - dirOffset - 16) / 8 * 8);
        const auto list = r.Bytes(*resourceAt + dirOffset + 16, bytes);
        if (!list) return out;
        for (std::size_t i = 0; i + 8 <= list->size(); i += 8) {
            const std::uint32_t name = U32(*list, i), to = U32(*list, i + 4);
            out.push_back({name & 0x7FFFFFFF, to & 0x7FFFFFFF, (name & 0x80000000) != 0, (to & 0x80000000) != 0});
        }
        return out;
    };
    std::optional<std::uint32_t> dataEntry;
    for (const Entry& type : entries(0)) {
        if (type.named || type.id != kVersionType || !type.directory) continue;
        for (const Entry& name : entries(type.offset)) {
            if (!name.directory) continue;
            for (const Entry& language : entries(name.offset))
                if (!language.directory) {
                    dataEntry = language.offset;
                    break;
                }
            if (dataEntry) break;
        }
        break;
    }
    if (!dataEntry || *dataEntry > resourceRoom || resourceRoom - *dataEntry < 16) return result;
    const auto data = r.Bytes(*resourceAt + *dataEntry, 16);
    if (!data) return result;
    std::uint32_t dataRoom = 0;
    const auto versionAt = fileOffset(U32(*data, 0), &dataRoom);
    if (!versionAt) return result;
    const std::size_t size = std::min<std::size_t>({U32(*data, 4), dataRoom, kLargestVersionInfo});
    const auto bytes = r.Bytes(*versionAt, size);
    if (!bytes) return result;

    const std::string_view b = *bytes;
    const auto root = NodeAt(b, 0, b.size());
    if (!root || root->key != "VS_VERSION_INFO") return result;
    result.found = true;
    Children(b, *root, [&](const Node& info) {
        if (info.key != "StringFileInfo") return;
        Children(b, info, [&](const Node& table) {
            Children(b, table, [&](const Node& entry) {
                result.strings.emplace_back(entry.key, Utf16Text(b, entry.valueStart, entry.end));
            });
        });
    });
    return result;
}

VersionStrings ReadVersionStrings(std::string_view file) {
    return ReadVersionStrings([file](std::uint64_t offset, std::size_t size, std::string& out) {
        out.clear();
        if (offset >= file.size()) return;
        out.assign(file.substr(static_cast<std::size_t>(offset), size));
    });
}

}  // namespace tolvane::detect
