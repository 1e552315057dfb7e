// The answer to a typed name in the index tab: a variable, a family and number, an item
// trigger, part of a named variable's name, or a label.
#include "index_text.h"

#include <algorithm>

#include "index/profiles/engine_choice.h"
#include "present/label_text.h"
#include "present/index_text_parts.h"

namespace tolvane::present {

namespace {

// "3 处（写 1 · 读 2）", with declarations and unknown uses where there are any.
std::string CountText(const VarIndex& index, const Variable& v) {
    // The variable keeps totals for reads and writes alone; the other two roles are counted here
    // from its references.
    std::uint32_t declares = 0, unknown = 0;
    for (std::uint32_t r : v.refs) {
        if (index.refs[r].role == Role::Declare) ++declares;
        if (index.refs[r].role == Role::Unknown) ++unknown;
    }
    std::string text = std::to_string(v.refs.size()) + " 处（写 " + std::to_string(v.writes) +
                       " · 读 " + std::to_string(v.reads);
    // Zero counts are left out. The bracket opened above is closed in the return, so a further
    // part belongs before it.
    if (declares) text += " · 声明 " + std::to_string(declares);
    if (unknown) text += " · 未知 " + std::to_string(unknown);
    return text + "）";
}

// Asks every profile and not just the server's, so that Search can tell a letter this engine lacks
// from a letter no engine knows.
bool AnyProfileHas(const index::Profiles& profiles, char letter) {
    for (const index::Profile& p : profiles.All())
        if (p.RangeOf(letter)) return true;
    return false;
}

std::string Lacks(const index::Profile& engine, std::string_view family) {
    return "超出 " + engine.name + " 引擎的范围（没有 " + std::string(family) + " 变量）";
}

// An "unused" that may not be: the answer says why, and is not certain.
void Doubt(SearchAnswer& a, const std::vector<std::string>& doubts) {
    if (doubts.empty()) return;
    a.certain = false;
    a.text += "（不确定：";
    // Joins the reasons inside one pair of brackets, with the separator before all but the first.
    for (std::size_t i = 0; i < doubts.size(); ++i) a.text += (i ? "；" : "") + doubts[i];
    a.text += "）";
}

// Where a variable is first written (else first used), as a hint at what it is for:
// "QuestDiary/宝石兑换.txt [@兑换]".
std::string FirstUseText(const VarIndex& index, const Variable& v) {
    const auto ref = FirstUse(index, v);
    return ref ? PlaceText(index, index.FileOf(*ref), index.refs[*ref].line, false) : std::string();
}

// A name no script uses but the team noted: taken all the same.
void Reserved(SearchAnswer& a, const index::Notes::Entry* note) {
    // Accepts null, so a caller can hand over the result of Find as it is. The text is appended,
    // which means the answer must have its own text before this runs.
    if (!note) return;
    a.reserved = true;
    a.noted = note->name;
    a.text += " · 已预留：" + note->text;
}

// Decides in the order used, out of range, unused: a number found in scripts counts as used even
// where the engine's range excludes it, and the range is then a remark.
SearchAnswer SearchTrigger(const VarIndex* index, const index::Profile& engine, std::uint32_t number,
                           const TeamNotes* notes) {
    SearchAnswer a;
    a.family = std::string(kTriggerFamily);
    const std::string name = TriggerName(number);
    // Must come before the range is worked out, since TriggerRangeOf takes the index by reference.
    if (!index) {
        a.kind = SearchAnswer::Kind::NoIndex;
        a.text = name + "：还没有索引，请点“刷新”";
        return a;
    }
    std::size_t places = 0;
    for (const index::Trigger& t : index->triggers) places += t.number == number;
    const index::FamilyRange r = index::TriggerRangeOf(*index, engine);
    // A range that extends has no upper limit but still a lower one: with 0 to 99, the number 120
    // is outside unless the range extends.
    const bool outside = number < r.low || (number > r.high && !r.extends);
    const std::string outsideText = "超出 " + engine.name + " 引擎的范围（" + std::to_string(r.low) +
                                    "–" + std::to_string(r.high) + "）";
    const index::Notes::Entry* note = notes ? notes->notes.Find(name) : nullptr;
    if (places) {
        a.kind = SearchAnswer::Kind::Used;
        a.name = name;
        a.text = name + " 已使用 · " + std::to_string(places) + " 处";
        if (outside) a.text += " · " + outsideText;
        if (note) a.text += " · 备注：" + note->text;
    } else if (outside) {
        a.kind = SearchAnswer::Kind::OutOfRange;
        a.text = name + " " + outsideText;
    } else {
        // Unused is the one outcome that can be doubtful: an unread script might hold the trigger,
        // or unread notes might reserve it.
        a.kind = SearchAnswer::Kind::Unused;
        a.text = name + " 未使用";
        Reserved(a, note);
        std::vector<std::string> doubts;
        if (!index->complete) doubts.push_back("有文件未能读取");
        if (notes && notes->Unread()) doubts.push_back(kNotesUnreadDoubt);
        Doubt(a, doubts);
    }
    return a;
}

}  // namespace

// Tries the meanings of the typed text in turn, and the first that fits answers: trigger, label,
// bare number in the chosen family, variable name, part of a name. The index, notes and labels may
// each be null.
SearchAnswer Search(const VarIndex* index, const index::Profiles& profiles, const index::Profile& engine,
                    std::string_view typedUtf8, std::string_view chosenFamily, const TeamNotes* notes,
                    const index::LabelMap* labels) {
    // A name copied with what the script wrote around it: "<$STR(P0)>".
    std::string_view typed = index::NameAsPasted(TrimBlanks(typedUtf8));
    SearchAnswer a;
    if (typed.empty()) return a;
    if (auto number = index::ParseTriggerName(typed)) return SearchTrigger(index, engine, *number, notes);
    if (IsLabelName(typed)) {
        // Takes both the index and the label map; with either missing, the answer asks for a
        // refresh.
        auto label = index && labels ? AnswerLabel(*index, *labels, typed) : std::nullopt;
        if (!label) {
            a.kind = SearchAnswer::Kind::NoIndex;
            a.text = std::string(typed) + "：还没有索引，请点“刷新”";
            return a;
        }
        a.kind = label->defined ? SearchAnswer::Kind::Label : SearchAnswer::Kind::NoLabel;
        a.text = std::move(label->text);
        a.places = std::move(label->places);
        return a;
    }
    // A bare number in the family chosen in the list.
    std::string withFamily;
    if (index::FamilyLetter(chosenFamily) && typed.find_first_not_of("0123456789") == std::string_view::npos) {
        // The joined text lives in withFamily, declared outside this block, because typed is a
        // view into it and is read until the end. With family P chosen, "12" becomes "P12".
        withFamily = std::string(chosenFamily) + std::string(typed);
        typed = withFamily;
    } else if (chosenFamily == kTriggerFamily && typed.find_first_not_of("0123456789") == std::string_view::npos &&
               typed.size() <= 9) {
        // At most nine digits reach this point, so the value is 999999999 or less: it fits 32 bits
        // and stoul cannot throw.
        return SearchTrigger(index, engine, static_cast<std::uint32_t>(std::stoul(std::string(typed))), notes);
    }

    const auto parsed = index::ParseVariableName(typed);
    // A letter and number that no engine has is not refused at once: it is first looked for as
    // part of a named variable's name.
    if (!parsed || (parsed->kind == FamilyKind::Numbered && !AnyProfileHas(profiles, index::FamilyLetter(parsed->family)))) {
        if (index) {
            for (const Variable* v : NamedContaining(*index, typed)) a.matches.push_back(Decoded(v->name));
        }
        if (!a.matches.empty()) {
            a.kind = SearchAnswer::Kind::Matches;
            a.text = "名字含有“" + std::string(typed) + "”的变量 " + std::to_string(a.matches.size()) + " 个，请选择";
            return a;
        }
        a.kind = SearchAnswer::Kind::NotAName;
        // Text that may be part of a name (letters or Chinese characters) was looked for in the
        // names; a letter and digits ("X5": no engine has X) or digits alone are no name.
        auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        const bool numberedShape = !typed.empty() && letter(typed[0]) &&
                                   typed.find_first_not_of("0123456789", 1) == std::string_view::npos;
        // The cast is needed where char is signed: the bytes of a Chinese character would be
        // negative and fail the comparison with 0x80.
        const bool word = !numberedShape && std::any_of(typed.begin(), typed.end(), [&](char c) {
            return letter(c) || static_cast<unsigned char>(c) >= 0x80;
        });
        a.text = word ? "没有名字含有“" + std::string(typed) + "”的变量" : "“" + std::string(typed) + "” 不是变量名";
        return a;
    }
    a.family = parsed->family;
    // Checked after the name is parsed, so text that is no name is told so even without an index.
    if (!index) {
        a.kind = SearchAnswer::Kind::NoIndex;
        a.text = parsed->name + "：还没有索引，请点“刷新”";
        return a;
    }

    std::string limit;  // what the engine says against the name
    std::string unsure;  // why the number may not exist on the server
    // Tells the two uses of limit apart: the engine has no such family at all, or has it but not
    // this number.
    bool lacking = false;
    if (parsed->kind == FamilyKind::Numbered) {
        const char letter = index::FamilyLetter(parsed->family);
        const index::FamilyRange* r = engine.RangeOf(letter);
        if (!r) {
            lacking = true;
            limit = Lacks(engine, parsed->family);
        } else if (parsed->number < r->low || (parsed->number > r->high && !r->extends)) {
            // An unconfirmed range gets the softer wording, since a number beyond it may exist
            // after all.
            limit = (r->source == index::RangeSource::Unconfirmed ? "可能超出 " : "超出 ") + engine.name + " 引擎的范围（" +
                    engine.RangeText(letter) + (r->source == index::RangeSource::Unconfirmed ? "，此范围未经证实" : "") + "）";
        } else if (!r->Sure(parsed->number)) {
            unsure = UnsureText(engine, *r, parsed->family);
        }
    } else if ((parsed->kind == FamilyKind::NamedNumber || parsed->kind == FamilyKind::NamedString) &&
               !engine.namedVariables) {
        lacking = true;
        limit = Lacks(engine, parsed->family);
    }

    const index::Notes::Entry* note = notes ? notes->notes.Find(parsed->name) : nullptr;
    if (const Variable* v = index->Find(typed)) {
        a.kind = SearchAnswer::Kind::Used;
        a.name = Decoded(v->name);
        a.text = a.name + " 已使用 · " + CountText(*index, *v);
        if (!limit.empty()) a.text += " · " + limit;
        if (note) {
            a.text += " · 备注：" + note->text;
        } else {
            // Asks the same question as FirstUse, so the words chosen here agree with the place
            // that FirstUseText shows. A team note takes the place of this hint.
            const bool written = std::any_of(v->refs.begin(), v->refs.end(),
                                             [&](std::uint32_t r) { return index::Writes(index->refs[r].role); });
            a.text += (written ? " · 首次写入：" : " · 首次出现：") + FirstUseText(*index, *v);
        }
    } else if (!limit.empty()) {
        a.kind = lacking ? SearchAnswer::Kind::NotInEngine : SearchAnswer::Kind::OutOfRange;
        a.text = parsed->name + " " + limit;
    } else {
        a.kind = SearchAnswer::Kind::Unused;
        a.text = parsed->name + " 未使用";
        Reserved(a, note);
        std::vector<std::string> doubts;
        // Computed numbers and runs can use a number that stands nowhere in the scripts as
        // written. Both concern numbered families and are not asked for named ones.
        if (parsed->kind == FamilyKind::Numbered && index::HasComputedNames(*index, parsed->family))
            doubts.push_back("有脚本在运行时算出 " + parsed->family + " 变量的编号");
        if (parsed->kind == FamilyKind::Numbered && index::HasRuns(*index, parsed->family))
            doubts.push_back("有命令一次填入一串 " + parsed->family + " 变量");
        if (!index->complete) doubts.push_back("有文件未能读取");
        if (notes && notes->Unread()) doubts.push_back(kNotesUnreadDoubt);
        if (!unsure.empty()) doubts.push_back(unsure);
        Doubt(a, doubts);
    }
    return a;
}

}  // namespace tolvane::present
