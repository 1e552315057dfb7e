/*
 * Turns the scan of each script file into pieces of the index: usable text, references, triggers,
 * label blocks and findings. ScriptContent decides how much of a file can be read, and records in
 * the slot why the rest is left out. The helpers after it convert what a FileScan found into index
 * records. VariableFindings judges the collected variables and triggers against the profile's
 * ranges, and SortFindings puts findings in file and line order. Several steps depend on order:
 * references by place, triggers by number and label blocks by label.
 */
#include "index/build/build_parts.h"

#include "index/readers/text/utf8_files.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/fast_decode.h"
#include "core/messages.h"
#include "index/profiles/engine_choice.h"
#include "scan/text_lines.h"

namespace tolvane::index::build {

// The size must exceed four, so a file named just ".txt" does not match.
bool EndsWithTxt(std::string_view name) {
    return name.size() > 4 && AsciiUpper(name.substr(name.size() - 4)) == ".TXT";
}

bool EndsWithLua(std::string_view name) {
    return name.size() > 4 && AsciiUpper(name.substr(name.size() - 4)) == ".LUA";
}

// Returns the readable part of a script as a view, so the bytes behind it must outlive the result.
// An empty result with slot.partial set means UTF-16; a shortened one means the text was cut at a
// NUL byte.
std::string_view ScriptContent(std::string_view content, const std::string& path, Slot& slot, FileKind kind) {
    auto shown = [&] { return platform::DecodeFileName(platform::FullPath(path)); };
    // Tested before the NUL search, because plain ASCII letters in UTF-16 carry zero bytes and
    // would otherwise be reported as a stray NUL.
    if (content.size() >= 2 && ((content[0] == '\xFF' && content[1] == '\xFE') || (content[0] == '\xFE' && content[1] == '\xFF'))) {
        slot.partial = Said{SaidId::Utf16Script, SaidWhy::None, shown()};
        return {};
    }
    const bool byteOrderMark = content.size() >= 3 && content.substr(0, 3) == "\xEF\xBB\xBF";
    if (byteOrderMark) content.remove_prefix(3);
    // Lua bytes are kept as they are; other kinds go through ScriptBytes, which is also told
    // whether a UTF-8 mark was removed.
    if (kind != FileKind::Lua) content = ScriptBytes(content, byteOrderMark, slot.converted);
    if (const void* nul = content.empty() ? nullptr : std::memchr(content.data(), '\0', content.size())) {
        const std::string_view before = content.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - content.data()));
        std::uint32_t line = 1;
        ForEachLine(before, [&](std::string_view) { ++line; });
        // The count starts at 1 and rises once per line, which is one too many when the NUL sits
        // inside a line. With "a\nb" before it, two lines give 3, corrected to 2.
        if (!before.empty() && before.back() != '\n' && before.back() != '\r') --line;
        slot.partial = Said{SaidId::NulByte, SaidWhy::None, shown(), {}, {}, line};
        slot.partialLine = line;
        return before;
    }
    return content;
}

// Reports a reader that stopped early. A reason already in the slot, such as a NUL byte, is kept
// and not overwritten.
void StoppedReader(Slot& slot, const std::string& path) {
    if (slot.partial || slot.scan.stopWhy == SaidWhy::None) return;
    slot.partial = Said{SaidId::LuaNotLoaded, slot.scan.stopWhy, platform::DecodeFileName(platform::FullPath(path)), {}, {},
                        slot.scan.stopLine};
    slot.partialLine = slot.scan.stopLine;
}

// Variables of these families are exempt from the never-written finding. The match is
// case-sensitive and needs a one-letter family.
bool ServerFills(const Variable& v) {
    if (v.kind != FamilyKind::Numbered) return false;
    return v.family.size() == 1 && std::string_view("GAUTJZ").find(v.family[0]) != std::string_view::npos;
}

// Adds range, never-written and never-read findings for variables, then at most one finding for
// triggers. The two strings hold family letters accessed through computed names; any such access
// could reach any number of the family, so it silences the matching finding.
void VariableFindings(VarIndex& index, const Profile& profile, std::string_view computedReads,
                      std::string_view computedWrites, const std::vector<FamilyKind>& customWrites) {
    auto add = [&](FindingKind kind, const Variable& v, std::string subject) {
        Finding f;
        f.kind = kind;
        f.file = index.FileOf(v.refs.front());
        f.line = index.refs[v.refs.front()].line;
        f.subject = std::move(subject);
        index.findings.push_back(std::move(f));
        // The pointer goes into a growing vector, so it is valid only until the next finding is
        // added.
        return &index.findings.back();
    };
    for (const Variable& v : index.variables) {
        if (v.refs.empty()) continue;
        // The range is checked once at least one reference has a known role. A family without a
        // range in the profile is reported too, but not as uncertain.
        if (v.kind == FamilyKind::Numbered && v.unknown < v.refs.size()) {
            const FamilyRange* range = profile.RangeOf(FamilyLetter(v.family));
            if (!range || v.number < range->low || (v.number > range->high && !range->extends)) {
                Finding* f = add(FindingKind::OutOfRange, v, v.name);
                f->range = profile.RangeText(FamilyLetter(v.family));
                f->count = static_cast<std::uint32_t>(v.refs.size());
                f->uncertain = range && range->source == RangeSource::Unconfirmed;
            }
        }
        // A single reference of unknown role might be the missing read or write, so neither is
        // claimed to be absent.
        if (v.unknown) continue;
        const char letter = v.kind == FamilyKind::Numbered ? FamilyLetter(v.family) : 0;
        const bool computedRead = letter && computedReads.find(letter) != std::string_view::npos;
        const bool computedWrite = (letter && computedWrites.find(letter) != std::string_view::npos) ||
                                   std::find(customWrites.begin(), customWrites.end(), v.kind) != customWrites.end();
        if (v.reads > 0 && v.writes == 0 && !ServerFills(v) && !computedWrite)
            add(FindingKind::NeverWritten, v, Decoded(v.name));
        if (v.writes > 0 && v.reads == 0 && !computedRead) add(FindingKind::NeverRead, v, Decoded(v.name));
    }
    // Item triggers above the engine's range: the free trigger numbers are then counted up to
    // the highest the server uses (TriggerRangeOf), and that is said once, at the first.
    const FamilyRange& triggers = profile.triggers;
    if (!triggers.extends) {
        const Trigger* first = nullptr;
        std::uint32_t above = 0;
        for (const Trigger& t : index.triggers) {
            // Counts distinct numbers by comparing with the element before, which needs equal
            // numbers side by side; the front element has none before it. With a high of 100 and
            // triggers 100, 101, 101, 105, first is 101 and above is 2.
            if (t.number <= triggers.high || (&t != &index.triggers.front() && t.number == (&t - 1)->number)) continue;
            if (!first) first = &t;
            ++above;
        }
        if (first) {
            Finding f;
            f.kind = FindingKind::OutOfRange;
            f.trigger = true;
            f.file = first->file;
            f.line = first->line;
            f.subject = "[@StdModeFunc" + std::to_string(first->number) + "]";
            f.range = std::to_string(triggers.low) + "–" + std::to_string(triggers.high);
            f.count = above;
            // For this finding firstLine carries the highest number of the counted range, not a
            // line.
            f.firstLine = TriggerRangeOf(index, profile).high;
            f.uncertain = triggers.source == RangeSource::Unconfirmed;
            index.findings.push_back(std::move(f));
        }
    }
}

// Sorts by file, then line, with findings that have no file first (key -1). Ties keep their order.
// Indices are sorted instead of the findings, which are then moved into place by swaps.
void SortFindings(std::vector<Finding>& all) {
    std::vector<std::uint32_t> order(all.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    auto key = [&](std::uint32_t i) {
        return std::make_pair(all[i].file ? std::int64_t(*all[i].file) : -1, all[i].line);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    // Place k takes finding order[k]: follow each cycle once.
    for (std::uint32_t start = 0; start < order.size(); ++start) {
        std::uint32_t k = start;
        // For A, B, C with order 2, 0, 1, the first swap gives C, B, A and the second C, A, B.
        // Setting order[k] to k marks a place as done, so later starts skip it.
        while (order[k] != start) {
            const std::uint32_t from = order[k];
            std::swap(all[k], all[from]);
            order[k] = k;
            k = from;
        }
        order[k] = k;
    }
}

// Upper-cases only the leading family part, and leaves the rest as the script wrote it.
std::string Spelled(FamilyKind kind, std::string_view written) {
    std::string name(written);
    const std::size_t cut = FamilyOf(kind, 0).size();
    for (std::size_t i = 0; i < cut && i < name.size(); ++i) name[i] = AsciiUpper(name[i]);
    return name;
}

// Gives the variable's spelling at one reference, or nothing if the line does not hold the name
// there. Columns count from 1, with 0 meaning none: a three-letter name at column 5 needs a line
// of at least 7 characters.
std::optional<std::string> SpelledAt(const VarIndex& index, const Reference& ref, const Variable& v) {
    const std::string_view line = index.Text(ref.text);
    if (ref.column == 0 || ref.column - 1 + v.name.size() > line.size()) return std::nullopt;
    std::string spelled = Spelled(v.kind, line.substr(ref.column - 1, v.name.size()));
    if (!NameTable::Same(spelled, v.name)) return std::nullopt;
    return spelled;
}

// Sorts by line and column only if needed. The stable sort keeps references at the same place in
// the order found.
void InPlaceOrder(std::vector<FoundRef>& refs) {
    auto before = [](const FoundRef& a, const FoundRef& b) { return std::tie(a.line, a.column) < std::tie(b.line, b.column); };
    if (!std::is_sorted(refs.begin(), refs.end(), before)) std::stable_sort(refs.begin(), refs.end(), before);
}

Reference ReferenceOf(const FoundRef& found, std::uint16_t command) {
    Reference ref;
    ref.line = found.line;
    ref.column = found.column;
    ref.role = found.role;
    ref.computed = found.computed;
    ref.startsRun = found.startsRun;
    ref.command = command;
    ref.text = found.text;
    ref.lead = found.lead;
    return ref;
}

void AddLetter(std::string& letters, char letter) {
    if (letters.find(letter) == std::string::npos) letters += letter;
}

// An unknown role counts as both a read and a write.
void NoteComputed(FileDetails& details, char letter, Role role) {
    AddLetter(details.computed, letter);
    if (Reads(role) || role == Role::Unknown) AddLetter(details.computedReads, letter);
    if (Writes(role) || role == Role::Unknown) AddLetter(details.computedWrites, letter);
}

// Adds a finding for a computed name, or merges it into the previous one when both share place and
// expression and differ only in family. The caller keeps last between calls, as it is the index of
// the finding to extend.
void ComputedFinding(const FileScan& scan, const FoundRef* previous, const FoundRef& ref, std::uint32_t file,
                     std::vector<Finding>& findings, std::size_t& last) {
    // The name as written after its family's letter: "<VarCfg.U_x>" of "U<VarCfg.U_x>" (and
    // of a Lua flag's "FLAG<VarCfg.F_x>"; a text script's "[<$STR(N1)>]" starts with the letter).
    auto family = [&](const FoundRef& r) {
        const std::string_view name = scan.Name(r.number);
        return r.letter == kFlagLetter && name.starts_with(kFlagFamily) ? kFlagFamily.size() : std::size_t{1};
    };
    auto expression = [&](const FoundRef& r) { return scan.Name(r.number).substr(family(r)); };
    if (previous && previous->computed && previous->line == ref.line && previous->column == ref.column &&
        last < findings.size() && expression(*previous) == expression(ref)) {
        Finding& f = findings[last];
        // The first merge strips the family from the subject, later ones only add a letter: "A<x>"
        // then "U<x>" becomes "<x>" with families "AU".
        if (f.families.size() == 1) f.subject.erase(0, family(*previous));
        f.families += ref.letter;
        return;
    }
    Finding f;
    f.kind = FindingKind::ComputedName;
    f.file = file;
    f.line = ref.line;
    f.subject = Decoded(scan.Name(ref.number));
    f.families = std::string(1, ref.letter);
    f.noField = ref.noField;
    last = findings.size();
    findings.push_back(std::move(f));
}

Finding LoopFinding(const FoundLoopWrite& loop, std::uint32_t file) {
    Finding f;
    f.kind = FindingKind::FamilyOverwritten;
    f.file = file;
    f.line = loop.line;
    f.subject = NumberedName(loop.letter, loop.first) + "–" + NumberedName(loop.letter, loop.last);
    f.families = std::string(1, loop.letter);
    return f;
}

// Reports repeated labels and collects triggers, both from label names and from those the scan
// already numbered. Triggers are appended in the order found, not by number.
void FromLabels(const FileScan& scan, std::uint32_t file, const TextStore& texts, std::vector<Finding>& findings,
                std::vector<Trigger>& triggers) {
    constexpr std::string_view kStd = "STDMODEFUNC";
    for (const FoundLabel& label : scan.labels) {
        if (label.firstLine != 0) {
            Finding f;
            f.kind = FindingKind::DuplicateLabel;
            f.file = file;
            f.line = label.line;
            f.subject = Decoded(texts.Get(label.text));
            f.firstLine = label.firstLine;
            f.sameAsFirst = label.sameAsFirst;
            findings.push_back(std::move(f));
            // A repeated label adds no trigger of its own.
            continue;
        }
        if (!label.trigger || label.key.size() <= kStd.size() || label.key.compare(0, kStd.size(), kStd) != 0) continue;
        const std::string_view digits = std::string_view(label.key).substr(kStd.size());
        // Nine digits at most keep the value within 32 bits and std::stoul from throwing.
        // "STDMODEFUNC12" gives trigger 12.
        if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        Trigger t;
        t.number = static_cast<std::uint32_t>(std::stoul(std::string(digits)));
        t.file = file;
        t.line = label.line;
        t.text = label.text;
        triggers.push_back(t);
    }
    for (const FoundTrigger& found : scan.triggers) triggers.push_back({found.number, file, found.line, found.text});
}

// Pairs each label that has a block with its index-wide number, firstLabel plus its place in the
// file. Block 0 means none and is skipped.
void AddLabelBlocks(const FileScan& scan, std::uint32_t firstLabel, std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) {
    for (std::uint32_t i = 0; i < scan.labels.size(); ++i)
        if (scan.labels[i].block) out.emplace_back(firstLabel + i, scan.labels[i].block);
}

// Copies the blocks of labels from begin up to but not including end, shifting label numbers by
// move, which may be negative: with a move of -4, label 12 becomes 8. The source must be sorted by
// label for the binary search, and out must be a different vector, since growing it would
// invalidate the iterator.
void CopyLabelBlocks(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& from, std::uint32_t begin, std::uint32_t end,
                     std::int64_t move, std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) {
    auto it = std::lower_bound(from.begin(), from.end(), begin,
                               [](const std::pair<std::uint32_t, std::uint32_t>& b, std::uint32_t l) { return b.first < l; });
    for (; it != from.end() && it->first < end; ++it)
        out.emplace_back(static_cast<std::uint32_t>(it->first + move), it->second);
}

}  // namespace tolvane::index::build
