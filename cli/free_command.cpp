// free: the free numbers of a family.
#include "verbs.h"

#include <algorithm>
#include <string_view>

#include "engine_command.h"
#include "index/profiles/engine_choice.h"
#include "json.h"
#include "platform/platform.h"

namespace tolvane::cli {

using namespace tolvane::index;

// The separator goes in front of an item once something has been written, so a list of one comes
// out bare and an empty list gives an empty string: {"classic", "blue"} with ", " becomes
// "classic, blue".
std::string Joined(const std::vector<std::string>& items, std::string_view between) {
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "" : std::string(between)) + s;
    return out;
}

// The family is checked against the chosen profile before Build, so a mistyped family is answered
// without indexing the server. Expects exactly one word in o.words, which the argument parser
// ensures.
int RunFree(const Options& o) {
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    const std::string typed = platform::UserTextToUtf8(o.words[0]);
    std::string family;
    FamilyRange range;
    // The length is compared first, so only a word of 11 bytes is copied and upper-cased. Only
    // ASCII letters change, so "stdmodefunc" matches and other bytes stay as typed.
    const bool triggers = typed.size() == 11 && [&] {
        std::string up = typed;
        for (char& c : up) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        return up == "STDMODEFUNC";
    }();
    if (triggers) {
        family = "StdModeFunc";
    } else {
        const char letter = FamilyLetter(typed);
        // A letter of 0 means the word names no family. Both that and a letter this engine does
        // not number end in the same message, which lists the families the engine does have.
        const FamilyRange* r = letter ? ix.profile->RangeOf(letter) : nullptr;
        if (!r) {
            std::string letters;
            for (const auto& [l, fr] : ix.profile->numbered) letters += (letters.empty() ? "" : " ") + NumberedFamily(l);
            return Usage("'" + typed + "' is not a numbered family of the " + ix.profile->name +
                         " engine (families: " + letters + "; or StdModeFunc for item triggers)");
        }
        family = NumberedFamily(letter);
        range = *r;
    }
    if (auto code = Build(o, ix)) return *code;
    const VarIndex& index = ix.index;
    // A letter's range comes from the profile alone, but the trigger range is also worked out from
    // the index, so it can only be set after Build.
    if (triggers) range = TriggerRangeOf(index, *ix.profile);
    // A noted number is taken, used by a script or not.
    std::vector<std::uint32_t> reserved;
    // Notes keep item triggers under the bracketed name, not under the family name printed to the
    // user. Numbers below the range are dropped; those above its top count only when the range
    // extends.
    for (std::uint32_t n : ix.notes.NumbersOf(triggers ? "[@StdModeFunc]" : family))
        if (n >= range.low && (n <= range.high || range.extends)) reserved.push_back(n);
    std::vector<NumberRange> free = WithoutNumbers(
        triggers ? FreeTriggerNumbers(index, range) : FreeNumbers(index, family, range), reserved);
    // Keeps the first N free numbers and cuts the range in which N is reached. With 5-7 and 10-20
    // free and a count of 5, the first range uses 3 and leaves 2, so the second becomes 10-11.
    if (o.count) {
        unsigned long left = *o.count;
        std::vector<NumberRange> first;
        for (const NumberRange& r : free) {
            if (left == 0) break;
            const unsigned long n = r.last - r.first + 1ul;
            first.push_back({r.first, n <= left ? r.last : static_cast<std::uint32_t>(r.first + left - 1)});
            left -= std::min(n, left);
        }
        free = std::move(first);
    }
    const bool computed = !triggers && HasComputedNames(index, family);
    const bool runs = !triggers && HasRuns(index, family);
    const bool uncertain = computed || runs;
    Out out;
    std::string& b = out.buf();
    if (o.json) {
        b += "{\"family\":";
        AppendJsonString(b, family);
        AppendEngine(b, *ix.profile);
        b += ",\"low\":" + std::to_string(range.low) + ",\"high\":" + std::to_string(range.high) + ",\"source\":";
        // null means that no number of the range is in doubt, and -1 that one of the possible
        // engines lacks the family altogether, which a top of 0 could not express.
        AppendJsonString(b, std::string(RangeSourceName(range.source)));
        // The numbers beyond the narrowest range of the engines the server may run.
        b += ",\"sureHigh\":" + (range.AllSure() ? std::string("null")
                                                  : range.noneSure ? std::string("-1") : std::to_string(range.sureHigh));
        b += ",\"free\":[";
        for (std::size_t i = 0; i < free.size(); ++i)
            b += std::string(i ? "," : "") + "[" + std::to_string(free[i].first) + "," +
                 std::to_string(free[i].last) + "]";
        // This flag covers computed names and runs only. Doubt about the engine is left to
        // sureHigh, which the reader compares with the free ranges.
        b += std::string("],\"uncertain\":") + (uncertain ? "true" : "false") + ",\"reserved\":[";
        for (std::size_t i = 0; i < reserved.size(); ++i) b += (i ? "," : "") + std::to_string(reserved[i]);
        b += "]}\n";
    } else {
        const std::string span = family + std::to_string(range.low) + "-" + family + std::to_string(range.high);
        if (free.empty()) b += "none free in " + span + "\n";
        else b += FormatRanges(free) + "\n";
        if (computed)
            b += "uncertain: a script computes " + family +
                 " names at run time, so a number shown as free may be in use\n";
        if (runs)
            b += "uncertain: a command fills a run of " + family + " variables (SPLIT text | " + family +
                 "31 fills " + family + "31, " + family + "32, …), so a number shown as free may be in use\n";
        // Looks at the last number left after the count was applied, so the warning appears only
        // when a number actually shown is beyond the sure range. The test of the last range alone
        // relies on the ranges being in ascending order.
        const bool beyondSure = !free.empty() && !range.Sure(free.back().last);
        if (beyondSure)
            b += "uncertain: the engine is not known (it may be " + Joined(ix.profile->candidates, ", ") + "); " +
                 (range.noneSure ? "one of them has no " + family + " numbers"
                                 : "numbers above " + family + std::to_string(range.sureHigh) + " may not exist on it") +
                 ": choose the engine with --engine\n";
        else if (range.source == RangeSource::Unconfirmed && ix.profile->origin != Profile::Origin::Unknown &&
                 ix.profile->name != kDefaultEngine)
            b += "note: " + span + " of the " + ix.profile->name +
                 " engine is not confirmed by its documentation: the numbers near its top may not exist\n";
    }
    // The answer is sent out before Finish, which may print on stderr what could not be read and
    // turn the status into 1.
    out.Flush();
    FlushOutput();
    return Finish(index, 0);
}

}  // namespace tolvane::cli
