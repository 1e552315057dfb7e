/*
 * Works out which number of a variable family a reservation would get now, without noting or
 * writing anything. The checks go from the broad to the particular: the engine's range, the index,
 * names made at run time, then the numbers left once the noted ones are taken out. A refusal is
 * given twice, as English text and as its parts.
 */
#include "reserve_ahead.h"

#include <algorithm>
#include <vector>

#include "index/var_index.h"

namespace tolvane::lsp {

std::optional<std::string> ReserveAhead(const Tree& tree, char letter, Said* error, index::ReserveRefusal* refusal) {
    using K = index::ReserveRefusal::Kind;
    const index::VarIndex& ix = *tree.index;
    const index::Profile& engine = *tree.profile;
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    const std::string family(1, letter);
    const index::FamilyRange* range = engine.RangeOf(letter);
    std::string candidates;
    for (const std::string& c : engine.candidates) candidates += (candidates.empty() ? "" : ", ") + c;
    const std::string unknown = "the server's engine is not known (it may be " + candidates + ")";
    // Both pointers are written through without a check, so the caller must pass real objects; on
    // success they are left untouched.
    auto refuse = [&](K kind, std::string range, const std::string& why) -> std::optional<std::string> {
        *error = Said::Plain(why);
        refusal->kind = kind;
        refusal->family = family;
        refusal->range = std::move(range);
        refusal->engine = engine.name;
        refusal->candidates = engine.candidates;
        return std::nullopt;
    };
    if (!range) return refuse(K::NoFamily, "", "the " + engine.name + " engine has no " + family + " variables");
    if (!ix.complete) return refuse(K::Incomplete, "", "not reserved: the index is incomplete, so any number may be in use");
    if (index::HasComputedNames(ix, family) || index::HasRuns(ix, family))
        return refuse(K::Uncertain, "",
                      "not reserved: a script computes " + family + " names or fills a run of them at run time, "
                      "so a number shown as free may be in use");
    const std::string rangeText = engine.RangeText(letter);
    if (range->noneSure)
        return refuse(K::NotKnownLacks, rangeText,
                      "not reserved: " + unknown + ", and one of them has no " + family + " variables; choose the server's engine");
    // Sorted before WithoutNumbers takes them out of the free runs; a number can be noted before a
    // script uses it, so the index alone would still show it as free.
    std::vector<std::uint32_t> noted = tree.notes.notes.NumbersOf(family);
    std::sort(noted.begin(), noted.end());
    std::vector<index::NumberRange> free = index::WithoutNumbers(index::FreeNumbers(ix, family, *range), noted);
    if (!range->AllSure()) {
        // With a sureHigh of 99, a free run 90–150 stays, as it starts at a sure number, and a run
        // 100–150 goes. The end of a run need not be cut, because the answer is the first number
        // of the first run.
        std::erase_if(free, [&](const index::NumberRange& r) { return r.first > range->sureHigh; });
        const std::string sure = family + std::to_string(range->low) + "–" + family + std::to_string(range->sureHigh);
        if (free.empty())
            return refuse(K::NotKnownFull, sure,
                          "not reserved: no " + family + " number is free in " + sure + ", which every engine the server may run has; " +
                              unknown + ": choose the server's engine to reserve beyond it");
    }
    if (free.empty()) return refuse(K::NoneFree, rangeText, "not reserved: no " + family + " number is free in " + rangeText);
    return family + std::to_string(free.front().first);
}

}  // namespace tolvane::lsp
