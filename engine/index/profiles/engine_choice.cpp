/*
 * Turns the user's choice of engine, or what detection finds on the server, into one profile whose
 * number ranges can be relied on. A detected engine gives a copy of its own profile; otherwise the
 * default profile is copied and its sure part narrowed to what the candidates share. Limits from
 * the server's stores are applied last, over either result. Item triggers are widened separately,
 * from the numbers the index holds.
 */
#include "index/profiles/engine_choice.h"

#include <algorithm>

#include "core/ascii.h"
#include "index/var_index.h"

namespace tolvane::index {

namespace {

// An empty `names` gives false, so without candidates no store's limit is applied.
bool AllIn(const std::vector<std::string>& names, const std::vector<std::string>& within) {
    return !names.empty() && std::all_of(names.begin(), names.end(), [&](const std::string& n) {
        return std::find(within.begin(), within.end(), n) != within.end();
    });
}

void Bound(Profile& p, const detect::StoreBound& b) {
    for (auto& [letter, range] : p.numbered)
        if (letter == b.family) {
            range.low = 0;
            range.high = b.high;
            range.extends = false;
            range.source = RangeSource::ServerConfiguration;
            range.sureHigh = b.high;
            range.noneSure = false;
        }
}

}  // namespace

Profile ProfileFromAnswer(const Profiles& profiles, const detect::EngineAnswer& answer) {
    if (!answer.engine.empty()) {
        if (const Profile* found = profiles.Find(answer.engine)) {
            Profile p = *found;
            p.origin = Profile::Origin::Detected;
            p.evidence = answer.evidence;
            p.candidates = {p.name};
            p.problems = answer.problems;
            for (const detect::StoreBound& b : answer.bounds)
                if (AllIn({p.name}, b.engines)) Bound(p, b);
            return p;
        }
    }
    // Also reached when an engine was detected but no profile bears its name.
    Profile p = profiles.Default();
    p.origin = Profile::Origin::Unknown;
    p.evidence = answer.evidence;
    p.candidates = answer.candidates;
    p.problems = answer.problems;
    std::vector<const Profile*> candidates;
    for (const std::string& name : answer.candidates)
        if (const Profile* c = profiles.Find(name)) candidates.push_back(c);
    for (auto& [letter, range] : p.numbered) {
        range.source = RangeSource::Unconfirmed;
        for (const Profile* c : candidates) {
            const FamilyRange* r = c->RangeOf(letter);
            // One candidate without the family makes none of its numbers sure. Otherwise the
            // lowest high counts: 999 and 499 leave `sureHigh` at 499 at most, while a range that
            // extends sets no limit.
            if (!r) range.noneSure = true;
            else if (!r->extends) range.sureHigh = std::min(range.sureHigh, r->high);
        }
    }
    for (const Profile* c : candidates) p.triggers.sureHigh = std::min(p.triggers.sureHigh, c->triggers.high);
    // Must follow the narrowing above, because Bound overwrites `sureHigh` and clears `noneSure`.
    for (const detect::StoreBound& b : answer.bounds)
        if (AllIn(answer.candidates, b.engines)) Bound(p, b);
    return p;
}

std::optional<Profile> ProfileForServer(const Profiles& profiles, std::string_view choice,
                                        const std::string& serverRoot) {
    if (choice.empty() || EqualsIgnoringAsciiCase(choice, kAutoEngine))
        return ProfileFromAnswer(profiles, detect::DetectEngine(serverRoot));
    // A named profile is returned as it stands: no detection runs and no store limits apply.
    const Profile* chosen = profiles.Find(choice);
    if (!chosen) return std::nullopt;
    return *chosen;
}

// Relies on `index.triggers` ascending by number, as the walk from the end stops at the first one
// within the range. With a high of 999 and triggers 1200, 1500 and 70000, it skips 70000 and
// widens to 1500.
FamilyRange TriggerRangeOf(const VarIndex& index, const Profile& profile) {
    FamilyRange r = profile.triggers;
    if (r.extends) return r;
    // The highest number used above the range, up to a bound that keeps the list of free
    // numbers small whatever a script writes.
    for (auto t = index.triggers.rbegin(); t != index.triggers.rend() && t->number > r.high; ++t)
        if (t->number <= kHighestWidenedTrigger) {
            r.high = t->number;
            if (r.sureHigh != UINT32_MAX) r.sureHigh = std::max(r.sureHigh, r.high);
            break;
        }
    return r;
}

}  // namespace tolvane::index
