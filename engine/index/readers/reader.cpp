/*
 * Holds what the readers share: the letters a profile makes valid, the family names, the parsing
 * of one variable token, and the choice of reader for a file's kind. Letters::For builds 26-slot
 * tables indexed by letter minus 'A', the same layout ParseToken expects in its letters argument.
 */
#include "index/readers/reader.h"

#include "core/ascii.h"
#include "index/readers/lua/lua_reader.h"
#include "index/readers/text/file_scan.h"

namespace tolvane::index {

Letters Letters::For(const Profile& chosen, const std::vector<Profile>& all) {
    Letters l;
    auto mark = [](bool* set, const Profile& p) {
        for (const auto& [letter, range] : p.numbered)
            if (letter >= 'A' && letter <= 'Z') set[letter - 'A'] = true;
    };
    l.flags = chosen.RangeOf(kFlagLetter) != nullptr;
    l.ranges = chosen.numbered;
    mark(l.engine, chosen);
    // The chosen profile is marked here too, so any covers engine even when all does not contain
    // it.
    mark(l.any, chosen);
    for (const Profile& p : all) mark(l.any, p);
    l.named = chosen.namedVariables;
    l.inputInteger = chosen.inputInteger;
    l.inputString = chosen.inputString;
    l.fills = chosen.Fills();
    return l;
}

std::string FamilyOf(FamilyKind kind, char letter) {
    switch (kind) {
        case FamilyKind::Numbered: return NumberedFamily(letter);
        case FamilyKind::NamedNumber: return "N$";
        case FamilyKind::NamedString: return "S$";
        default:
            for (const auto& [word, custom] : kCustomFamilies)
                if (custom == kind) return std::string(word);
    }
    // Reached when kCustomFamilies has no word for the kind.
    return {};
}

// Writes ref and nameOut only on success, and nameOut only for a $ name: "n$Gold" gives
// NamedNumber with "N$Gold", while "u007" gives letter U, number 7.
bool ParseToken(std::string_view t, const bool letters[26], bool named, FoundRef& ref,
                std::string& nameOut) {
    if (t.size() < 2) return false;
    const char letter = AsciiUpper(t[0]);
    if (letter < 'A' || letter > 'Z') return false;
    if (t[1] == '$') {
        if (!named || (letter != 'N' && letter != 'S') || t.size() < 3) return false;
        const std::string_view name = t.substr(2);
        // The cast to unsigned lets bytes of multi-byte characters through; as signed chars they
        // would be negative and fail the <= ' ' test.
        for (char c : name)
            if (c == '$' || c == '<' || c == '>' || c == '(' || c == ')' || c == '[' || c == ']' ||
                static_cast<unsigned char>(c) <= ' ')
                return false;
        ref.kind = letter == 'N' ? FamilyKind::NamedNumber : FamilyKind::NamedString;
        nameOut.assign(1, letter).append("$").append(name);
        return true;
    }
    if (!letters[letter - 'A']) return false;
    std::string_view digits = t.substr(1);
    if (digits.empty()) return false;
    for (char c : digits)
        if (!IsDigit(c)) return false;
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    // Checked after leading zeros are dropped, so "U0000000012" still parses as 12. Nine digits
    // reach at most 999999999, which fits 32 bits; ten might not.
    if (digits.size() > 9) return false;
    std::uint32_t n = 0;
    for (char c : digits) n = n * 10 + static_cast<std::uint32_t>(c - '0');
    ref.kind = FamilyKind::Numbered;
    ref.letter = letter;
    ref.number = n;
    return true;
}

const Reader& ReaderOf(const IndexedFile& file) {
    // Static, so the returned reference stays valid after the call.
    static constexpr Reader kScript{"text", &ScanScript};
    static constexpr Reader kNpcList{"text", &ScanNpcList};
    static constexpr Reader kLua{"lua", &ReadLua};
    switch (file.kind) {
        case FileKind::Script: break;
        case FileKind::NpcList: return kNpcList;
        case FileKind::Lua: return kLua;
    }
    return kScript;
}

}  // namespace tolvane::index
