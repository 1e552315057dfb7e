// 申请编号 in words: the prompt with the number a family gives next, and every refusal.
#include "index_text.h"

#include "index/profiles/engine_choice.h"
#include "present/said_text.h"
#include "present/index_text_parts.h"

namespace tolvane::present {

namespace {

// What to say beside the free numbers of a range: that the engine is not known, or that the
// range is not confirmed.
std::string RangeNote(const index::Profile& engine, const index::FamilyRange& r, const std::string& family,
                      const std::string& rangeText) {
    if (!r.AllSure()) return UnsureText(engine, r, family) + "；申请编号只取各引擎都有的编号";
    // "wide" stands for no engine in particular: its ranges are the widest by choice.
    if (r.source == index::RangeSource::Unconfirmed && engine.name != index::kDefaultEngine)
        return rangeText + " 是 " + engine.name + " 引擎未经证实的范围，靠上的编号不一定存在";
    return {};
}

}  // namespace

std::string ReserveRefusalText(const index::ReserveRefusal& r, const Said& why) {
    using K = index::ReserveRefusal::Kind;
    const std::string family = r.family.empty() ? std::string("物品触发") : r.family + " 变量";
    std::string candidates;
    for (const std::string& c : r.candidates) candidates += (candidates.empty() ? "" : "、") + c;
    const std::string unknown = "引擎未知（可能是 " + candidates + "）";
    switch (r.kind) {
        case K::NoFamily: return r.engine + " 引擎没有 " + family;
        case K::NoPurpose: return "申请编号要写明用途";
        case K::Incomplete: return "索引不完整（有文件或文件夹无法读取），任何编号都可能已被使用";
        case K::Uncertain:
            return "有脚本在运行时算出 " + family + "的编号，或一次填入一串 " + family + "，列为空闲的编号也可能已被使用";
        case K::NotKnownLacks: return unknown + "，其中有的引擎没有 " + family + "；请先在“引擎”中选择服务器的引擎";
        case K::NotKnownFull:
            return r.range + " 已没有空闲的编号，这是各引擎都有的编号；" + unknown + "，请先在“引擎”中选择服务器的引擎，再申请更大的编号";
        case K::NoneFree: return family + " " + r.range + " 中已没有空闲的编号";
        case K::Notes:
        case K::None: break;
    }
    return SaidTextOfNative(why);
}

bool Reservable(std::string_view family) { return index::FamilyLetter(family) || family == kTriggerFamily; }

std::string ReservePromptText(const VarIndex& index, const index::Profile& engine, std::string_view family) {
    std::string from, range;
    const index::FamilyRange* r = nullptr;
    index::FamilyRange triggers;
    if (family == kTriggerFamily) {
        triggers = index::TriggerRangeOf(index, engine);
        r = &triggers;
        from = "物品触发";
        range = std::to_string(r->low) + "–" + std::to_string(r->AllSure() ? r->high : r->sureHigh);
    } else if (index::FamilyLetter(family) && (r = engine.RangeOf(index::FamilyLetter(family)))) {
        from = " " + std::string(family) + " 变量";
        range = r->AllSure() ? engine.RangeText(index::FamilyLetter(family))
                             : std::string(family) + std::to_string(r->low) + "–" + std::string(family) + std::to_string(r->sureHigh);
    }
    if (!r) return std::string(kReservePurposeText);
    const std::string where = engine.origin == index::Profile::Origin::Unknown
                                  ? "引擎未知，只取各引擎都有的 " + range
                                  : "引擎 " + engine.name + "，" + range;
    return "从" + from + "申请编号（" + where + "）。" + std::string(kReservePurposeText);
}

FreeNumbersText FreeNumbersOf(const VarIndex& index, const index::Profile& engine,
                              std::string_view family, const TeamNotes* notes) {
    auto taken = [&](std::vector<index::NumberRange> free) {
        return notes ? index::WithoutNumbers(free, notes->notes.NumbersOf(family)) : free;
    };
    FreeNumbersText out;
    std::vector<std::string> doubts;
    auto listed = [&](const std::vector<index::NumberRange>& free, const std::string& rangeText,
                      bool extends) {
        out.ranges = index::FormatRanges(free);
        const std::string where = rangeText + (extends ? "，可向上扩展" : "");
        out.text = out.ranges.empty() ? rangeText + " 已全部使用" + (extends ? "，可向上扩展" : "")
                                      : "空闲（" + where + "）：" + out.ranges;
    };

    std::string rangeNote;
    if (family == kTriggerFamily) {
        const index::FamilyRange r = index::TriggerRangeOf(index, engine);
        listed(taken(index::FreeTriggerNumbers(index, r)), std::to_string(r.low) + "–" + std::to_string(r.high),
               r.extends);
        if (r.high > engine.triggers.high)
            rangeNote = "脚本已用到 " + TriggerName(r.high) + "，超出 " + engine.name + " 引擎的 " +
                        std::to_string(engine.triggers.low) + "–" + std::to_string(engine.triggers.high) +
                        "，空闲编号算到 " + std::to_string(r.high);
    } else if (const char letter = index::FamilyLetter(family)) {
        const index::FamilyRange* r = engine.RangeOf(letter);
        if (!r) {
            out.text = engine.name + " 引擎没有 " + std::string(family) + " 变量";
            return out;
        }
        listed(taken(index::FreeNumbers(index, std::string(family), *r)), engine.RangeText(letter), r->extends);
        rangeNote = RangeNote(engine, *r, std::string(family), engine.RangeText(letter));
        if (index::HasComputedNames(index, std::string(family)))
            doubts.push_back("脚本里有运行时才算出编号的 " + std::string(family) + " 变量（如 " +
                             std::string(family) + "<$STR(S$x)>）");
        if (index::HasRuns(index, std::string(family)))
            doubts.push_back("有命令一次填入一串 " + std::string(family) + " 变量（如 SPLIT 文本 | " +
                             std::string(family) + "31 填入 " + std::string(family) + "31、" +
                             std::string(family) + "32……）");
    } else {
        out.text = std::string(family) + " 变量按名字区分，没有编号";
        return out;
    }
    if (!index.complete) doubts.push_back("索引不完整（有文件或文件夹无法读取，见“问题”）");
    if (notes && notes->Unread()) doubts.push_back(std::string(kNotesUnreadDoubt) + "（已预留的编号也可能列在这里）");
    if (!doubts.empty()) {
        for (const std::string& d : doubts) out.warning += (out.warning.empty() ? "" : "；") + d;
        out.warning += "，这些编号不一定空闲";
    }
    if (!rangeNote.empty()) out.warning += (out.warning.empty() ? "" : "；") + rangeNote;
    return out;
}

}  // namespace tolvane::present
