// What hovering over a name shows: the variable index's answer for a variable (its places, where
// it is first written or its note, the engine's range) or a label (where it is defined and how
// many places lead to it). In Chinese as the index tab words it; in English with the same parts.
#include "features.h"

#include <algorithm>

#include "platform/platform.h"
#include "present/index_text.h"
#include "present/index_text_parts.h"

namespace tolvane::lsp {

using nlohmann::json;

namespace {

std::string Decoded(std::string_view bytes) {
    return platform::DecodeScriptText(bytes, platform::Undecodable::Replacement);
}

// "1 place", "3 places".
std::string Counted(std::size_t n, std::string_view one, std::string_view many) {
    // Only exactly 1 takes the singular, so zero reads "0 writes".
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "**P11** used in 3 places (1 write, 2 reads) · first written: QuestDiary/宝石兑换.txt [@兑换]",
// as the index tab's "P11 已使用 · 3 处（写 1 · 读 2） · 首次写入：…".
std::string EnglishVariable(const Tree& tree, const index::Variable& v) {
    const index::VarIndex& ix = *tree.index;
    const std::string name = Decoded(v.name);
    // Writes and reads come ready counted in `v`; declarations and uses of unknown kind are
    // tallied from the references, each comparison adding 0 or 1. `written` stays set once one
    // reference writes, and picks the wording of the first use at the end.
    std::uint32_t declares = 0, unknown = 0;
    bool written = false;
    for (std::uint32_t r : v.refs) {
        declares += ix.refs[r].role == index::Role::Declare;
        unknown += ix.refs[r].role == index::Role::Unknown;
        written = written || index::Writes(ix.refs[r].role);
    }
    std::string text = "**" + name + "** used in " + Counted(v.refs.size(), "place", "places") + " (" +
                       Counted(v.writes, "write", "writes") + ", " + Counted(v.reads, "read", "reads");
    // Left out at zero, while writes and reads show even then. One write, two reads and one
    // declaration among 4 references give "used in 4 places (1 write, 2 reads, 1 declaration)".
    if (declares) text += ", " + Counted(declares, "declaration", "declarations");
    if (unknown) text += ", " + Counted(unknown, "use of unknown kind", "uses of unknown kind");
    text += ")";
    // The size check keeps `v.family[0]` valid and limits the range lookup to families of one
    // character.
    if (v.kind == index::FamilyKind::Numbered && v.family.size() == 1) {
        const index::FamilyRange* r = tree.profile->RangeOf(v.family[0]);
        // A number under `low` is always outside, one over `high` only when the range does not
        // extend: with 0 to 99, 120 gets the remark unless `extends` is set. A family without a
        // range gets none here, since Hover adds its own line for that.
        if (r && (v.number < r->low || (v.number > r->high && !r->extends)))
            text += std::string(" · ") + (r->source == index::RangeSource::Unconfirmed ? "maybe outside" : "outside") +
                    " the " + tree.profile->name + " engine's range (" + tree.profile->RangeText(v.family[0]) + ")";
    } else if ((v.kind == index::FamilyKind::NamedNumber || v.kind == index::FamilyKind::NamedString) &&
               !tree.profile->namedVariables) {
        text += " · the " + tree.profile->name + " engine has no " + v.family + " variables";
    }
    // A note takes the place of the first use, so the two never show together. It is looked up by
    // the decoded name, not by the script bytes.
    if (const auto* note = tree.notes.notes.Find(name)) {
        text += "\n\nNote: " + note->text;
    } else if (const auto first = present::parts::FirstUse(ix, v)) {
        text += std::string(written ? " · first written: " : " · first used: ") +
                present::parts::PlaceText(ix, ix.FileOf(*first), ix.refs[*first].line, false);
    }
    return text;
}

// "**领奖**: defined in 1 place · 3 places lead here", from the places the index tab lists.
std::string EnglishLabel(const Tree& tree, const present::SearchAnswer& answer, const std::string& typed) {
    std::size_t defined = 0, leading = 0;
    for (const present::Place& p : answer.places) {
        if (!p.definition) continue;
        ++defined;
        leading += tree.Labels().PlacesOf(p.label).size();
    }
    // Places that neither define the label nor lead to it. The `min` keeps the unsigned
    // subtraction from wrapping when more places lead here than the answer lists: of 6 places with
    // 1 definition and 3 leading, 2 remain; with 7 leading, 0 remain.
    const std::size_t nowhere = answer.places.size() - defined - std::min(leading, answer.places.size() - defined);
    // Only definitions add to `leading`, so it is 0 here and `nowhere` counts the whole answer.
    if (defined == 0)
        return "**" + typed + "**: no label of this name is defined" +
               (nowhere ? " · " + Counted(nowhere, "place names", "places name") + " it" : std::string());
    std::string text = "**" + typed + "**: defined in " + Counted(defined, "place", "places") + " · " +
                       Counted(leading, "place leads", "places lead") + " here";
    if (nowhere) text += " · " + Counted(nowhere, "more place names", "more places name") + " it but finds it nowhere";
    return text;
}

}  // namespace

// `subject` must come from this same tree, because its numbers index the tree's variables, labels
// and files unchecked.
json Hover(const Tree& tree, const index::Profiles& profiles, const Subject& subject, bool english) {
    const index::VarIndex& ix = *tree.index;
    std::string text;
    if (subject.kind == Subject::Kind::Variable) {
        const index::Variable& v = ix.variables[subject.variable];
        text = english ? EnglishVariable(tree, v) : present::Search(&ix, profiles, *tree.profile, Decoded(v.name), "", &tree.notes).text;
        // Appended in both languages, even when the number lies within the range.
        if (v.kind == index::FamilyKind::Numbered && v.family.size() == 1) {
            if (tree.profile->RangeOf(v.family[0]))
                text += "\n\n" + present::EngineRangeText(*tree.profile, v.family[0], english);
            else
                text += english ? "\n\nEngine " + tree.profile->name + " has no " + v.family + " family"
                                : "\n\n引擎 " + tree.profile->name + " 没有 " + v.family + " 变量";
        }
    } else if (subject.kind == Subject::Kind::Label || subject.kind == Subject::Kind::LabelName) {
        // A label and a target that leads nowhere both become a name to search for, so the counts
        // cover what the search finds for that name, not just the label under the cursor.
        const std::string typed = subject.kind == Subject::Kind::Label ? Decoded(ix.LabelName(subject.label)) : Decoded(subject.target);
        const present::SearchAnswer answer = present::Search(&ix, profiles, *tree.profile, typed, "", &tree.notes, &tree.Labels());
        text = english ? EnglishLabel(tree, answer, typed) : answer.text;
    } else if (subject.kind == Subject::Kind::CalledFile) {
        text = Decoded(ix.files[subject.file].relative);
    } else {
        // JSON null is the protocol's answer for nothing to show.
        return nullptr;
    }
    // nlohmann reads a braced list of pairs that start with a string as an object, so this becomes
    // {"contents":{"kind":"markdown","value":…}}.
    return {{"contents", {{"kind", "markdown"}, {"value", text}}}};
}

}  // namespace tolvane::lsp
