#include "index_text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_set>

#include "core/ascii.h"
#include "index/profiles/engine_choice.h"
#include "present/label_text.h"
#include "present/said_text.h"
#include "core/csv.h"
#include "platform/platform.h"
#include "scan/var_table.h"

namespace tolvane::present {

using index::FamilyKind;
using index::Role;
using index::VarIndex;
using index::Variable;

namespace {

std::string CandidatesText(const index::Profile& engine) {
    std::string out;
    for (const std::string& c : engine.candidates) out += (out.empty() ? "" : "、") + c;
    return out;
}

// Why a number within the widest range may still not exist: the engine is not known.
std::string UnsureText(const index::Profile& engine, const index::FamilyRange& r, const std::string& family) {
    const std::string unknown = "引擎未知（可能是 " + CandidatesText(engine) + "）";
    if (r.noneSure) return unknown + "，其中有的引擎没有 " + family + " 变量";
    return unknown + "，" + family + std::to_string(r.sureHigh) + " 以上的编号不一定存在";
}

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


std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

std::string Decoded(std::string_view scriptBytes) {
    return platform::DecodeScriptText(scriptBytes, platform::Undecodable::Replacement);
}

std::string TriggerName(std::uint32_t number) { return "[@StdModeFunc" + std::to_string(number) + "]"; }


// "3 处（写 1 · 读 2）", with declarations and unknown uses where there are any.
std::string CountText(const VarIndex& index, const Variable& v) {
    std::uint32_t declares = 0, unknown = 0;
    for (std::uint32_t r : v.refs) {
        if (index.refs[r].role == Role::Declare) ++declares;
        if (index.refs[r].role == Role::Unknown) ++unknown;
    }
    std::string text = std::to_string(v.refs.size()) + " 处（写 " + std::to_string(v.writes) +
                       " · 读 " + std::to_string(v.reads);
    if (declares) text += " · 声明 " + std::to_string(declares);
    if (unknown) text += " · 未知 " + std::to_string(unknown);
    return text + "）";
}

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
    for (std::size_t i = 0; i < doubts.size(); ++i) a.text += (i ? "；" : "") + doubts[i];
    a.text += "）";
}

// ASCII letters in capitals, every other byte as it is: UTF-8 text compared this way matches on
// whole characters, since no byte of a multi-byte character is ASCII.
std::string Folded(std::string_view utf8) {
    std::string out(utf8);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

// The named variables (N$, S$, HUMAN, GUILD, GLOBAL) whose shown name holds `part`.
std::vector<const Variable*> NamedContaining(const VarIndex& index, std::string_view part) {
    std::vector<const Variable*> out;
    const std::string wanted = Folded(part);
    if (wanted.empty()) return out;
    for (const Variable& v : index.variables)
        if (v.kind != FamilyKind::Numbered && Folded(Decoded(v.name)).find(wanted) != std::string::npos)
            out.push_back(&v);
    return out;
}

NameRow RowOf(const Variable& v) {
    NameRow row;
    row.name = Decoded(v.name);
    row.reads = v.reads;
    row.writes = v.writes;
    row.places = static_cast<std::uint32_t>(v.refs.size());
    row.variable = &v;
    return row;
}

// The reference where a variable is first written, else its first; none without references.
std::optional<std::uint32_t> FirstUse(const VarIndex& index, const Variable& v) {
    if (v.refs.empty()) return std::nullopt;
    for (std::uint32_t r : v.refs)
        if (index::Writes(index.refs[r].role)) return r;
    return v.refs.front();
}

// "QuestDiary/宝石兑换.txt" and, with `line`, ":12"; then " [@兑换]" where the line is in a label.
std::string PlaceText(const VarIndex& index, std::uint32_t file, std::uint32_t line, bool withLine) {
    std::string text = ShownPath(index.files[file].relative);
    if (withLine) text += ":" + std::to_string(line);
    const std::string_view label = index.LabelNameAt(file, line);
    if (!label.empty()) text += " " + Decoded(label);
    return text;
}

// Where a variable is first written (else first used), as a hint at what it is for:
// "QuestDiary/宝石兑换.txt [@兑换]".
std::string FirstUseText(const VarIndex& index, const Variable& v) {
    const auto ref = FirstUse(index, v);
    return ref ? PlaceText(index, index.FileOf(*ref), index.refs[*ref].line, false) : std::string();
}

// A name no script uses but the team noted: taken all the same.
void Reserved(SearchAnswer& a, const index::Notes::Entry* note) {
    if (!note) return;
    a.reserved = true;
    a.noted = note->name;
    a.text += " · 已预留：" + note->text;
}

SearchAnswer SearchTrigger(const VarIndex* index, const index::Profile& engine, std::uint32_t number,
                           const TeamNotes* notes) {
    SearchAnswer a;
    a.family = std::string(kTriggerFamily);
    const std::string name = TriggerName(number);
    if (!index) {
        a.kind = SearchAnswer::Kind::NoIndex;
        a.text = name + "：还没有索引，请点“刷新”";
        return a;
    }
    std::size_t places = 0;
    for (const index::Trigger& t : index->triggers) places += t.number == number;
    const index::FamilyRange r = index::TriggerRangeOf(*index, engine);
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

SearchAnswer Search(const VarIndex* index, const index::Profiles& profiles, const index::Profile& engine,
                    std::string_view typedUtf8, std::string_view chosenFamily, const TeamNotes* notes,
                    const index::LabelMap* labels) {
    // A name copied with what the script wrote around it: "<$STR(P0)>".
    std::string_view typed = index::NameAsPasted(TrimBlanks(typedUtf8));
    SearchAnswer a;
    if (typed.empty()) return a;
    if (auto number = index::ParseTriggerName(typed)) return SearchTrigger(index, engine, *number, notes);
    if (IsLabelName(typed)) {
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
    if (chosenFamily.size() == 1 && typed.find_first_not_of("0123456789") == std::string_view::npos) {
        withFamily = std::string(chosenFamily) + std::string(typed);
        typed = withFamily;
    } else if (chosenFamily == kTriggerFamily && typed.find_first_not_of("0123456789") == std::string_view::npos &&
               typed.size() <= 9) {
        return SearchTrigger(index, engine, static_cast<std::uint32_t>(std::stoul(std::string(typed))), notes);
    }

    const auto parsed = index::ParseVariableName(typed);
    if (!parsed || (parsed->kind == FamilyKind::Numbered && !AnyProfileHas(profiles, parsed->family[0]))) {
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
        const bool word = !numberedShape && std::any_of(typed.begin(), typed.end(), [&](char c) {
            return letter(c) || static_cast<unsigned char>(c) >= 0x80;
        });
        a.text = word ? "没有名字含有“" + std::string(typed) + "”的变量" : "“" + std::string(typed) + "” 不是变量名";
        return a;
    }
    a.family = parsed->family;
    if (!index) {
        a.kind = SearchAnswer::Kind::NoIndex;
        a.text = parsed->name + "：还没有索引，请点“刷新”";
        return a;
    }

    std::string limit;  // what the engine says against the name
    std::string unsure;  // why the number may not exist on the server
    bool lacking = false;
    if (parsed->kind == FamilyKind::Numbered) {
        const char letter = parsed->family[0];
        const index::FamilyRange* r = engine.RangeOf(letter);
        if (!r) {
            lacking = true;
            limit = Lacks(engine, parsed->family);
        } else if (parsed->number < r->low || (parsed->number > r->high && !r->extends)) {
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

std::string NotAServerFolderText(const index::NotAServerFolder& problem) {
    std::string text = "“" + platform::DecodeFileName(problem.folder) + "” 不是服务端文件夹（其中没有 Mir200\\Envir 文件夹）";
    if (!problem.instead.empty())
        text += "；请选择包含 Mir200 的文件夹“" + platform::DecodeFileName(problem.instead) + "”";
    else
        text += "；请点“选择服务端”选择包含 Mir200 的文件夹";
    return text;
}

std::string EngineStatusText(const index::Profile& engine) {
    switch (engine.origin) {
        case index::Profile::Origin::Detected: {
            std::string seen;
            for (const std::string& e : engine.evidence) {
                std::string path = e.substr(0, std::min(e.find(" ("), e.find(": ")));
                for (char& c : path) c = c == '/' ? '\\' : c;
                seen += (seen.empty() ? "" : "、") + path;
            }
            return "引擎：" + engine.name + "（自动识别：" + seen + "）";
        }
        case index::Profile::Origin::Unknown:
            return "引擎：未知，按各类最宽的范围（可能是 " + CandidatesText(engine) + "）";
        case index::Profile::Origin::Chosen: break;
    }
    return "引擎：" + engine.name;
}

std::string EngineRangeText(const index::Profile& engine, char letter, bool english) {
    const index::FamilyRange* r = engine.RangeOf(letter);
    if (!r) return {};
    const std::string family(1, AsciiUpper(letter));
    const std::string range = engine.RangeText(letter);
    using Origin = index::Profile::Origin;
    if (engine.origin == Origin::Unknown) {
        const std::string sure = r->noneSure ? (english ? "not on every engine it may run" : "不是每个可能的引擎都有")
                                             : (english ? "sure up to " : "确定有的到 ") + family + std::to_string(r->sureHigh);
        return english ? "Engine not known, the widest range: " + range + " (" + sure + ")"
                       : "引擎未知，按最宽的范围：" + range + "（" + sure + "）";
    }
    const bool found = engine.origin == Origin::Detected;
    const bool unconfirmed = r->source == index::RangeSource::Unconfirmed;
    if (english)
        return "Range of engine " + engine.name + (found ? " (found from the server's files)" : "") + ": " + range +
               (unconfirmed ? " (not confirmed)" : r->source == index::RangeSource::ServerConfiguration ? " (the server's configuration)" : "");
    return "引擎 " + engine.name + (found ? "（自动识别）的范围：" : " 的范围：") + range +
           (unconfirmed ? "（未经证实）" : r->source == index::RangeSource::ServerConfiguration ? "（服务器配置）" : "");
}

std::string EngineLabel(const index::Profile& engine) {
    static const std::pair<std::string_view, std::string_view> kBuiltIn[] = {
        {"classic", "1.76 及其衍生版"}, {"blue", "BLUE"}, {"hero", "英雄版、IGE"}, {"gom", "GOM、GEE"},
        {"996", "996 引擎"},           {"lf", "翎风"},   {"wide", "任意引擎（各类取最宽的范围）"},
    };
    for (const auto& [name, meaning] : kBuiltIn)
        if (engine.name == name && engine.description.rfind("from ", 0) != 0)
            return engine.name + " — " + std::string(meaning);
    return engine.description.empty() ? engine.name : engine.name + " — " + engine.description;
}

std::vector<FamilyRow> Families(const VarIndex& index, const index::Profile& engine) {
    std::map<std::string, std::size_t> used;
    for (const Variable& v : index.variables) ++used[v.family];
    auto count = [&](const std::string& family) {
        auto it = used.find(family);
        return it == used.end() ? std::size_t{0} : it->second;
    };

    std::vector<FamilyRow> rows;
    for (const auto& [letter, range] : engine.numbered) {
        const std::string family(1, letter);
        rows.push_back({family, family, count(family), true});
    }
    for (const auto& [family, n] : used) {
        if (family.size() == 1 && !engine.RangeOf(family[0])) rows.push_back({family, family, n, false});
    }
    for (const char* named : {"N$", "S$"}) {
        if (engine.namedVariables || count(named)) rows.push_back({named, named, count(named), engine.namedVariables});
    }
    for (const char* kind : {"HUMAN", "GUILD", "GLOBAL"}) rows.push_back({kind, kind, count(kind), true});

    std::size_t triggers = 0;
    for (std::size_t i = 0; i < index.triggers.size(); ++i)
        triggers += i == 0 || index.triggers[i].number != index.triggers[i - 1].number;
    rows.push_back({std::string(kTriggerFamily), "物品触发", triggers, true});
    return rows;
}

namespace {

// The names the scripts use.
std::vector<NameRow> UsedNamesOf(const VarIndex& index, std::string_view family) {
    std::vector<NameRow> rows;
    if (family == kTriggerFamily) {
        for (const index::Trigger& t : index.triggers) {
            if (!rows.empty() && rows.back().trigger == t.number) {
                ++rows.back().places;
                continue;
            }
            NameRow row;
            row.name = TriggerName(t.number);
            row.places = 1;
            row.trigger = t.number;
            rows.push_back(std::move(row));
        }
        return rows;
    }
    for (const Variable* v : index.VariablesOf(family)) rows.push_back(RowOf(*v));
    return rows;
}

}  // namespace

std::vector<NameRow> NamesOf(const VarIndex& index, std::string_view family, const index::Notes* notes) {
    std::vector<NameRow> rows = UsedNamesOf(index, family);
    if (!notes || !(family.size() == 1 || family == kTriggerFamily)) return rows;
    const bool triggers = family == kTriggerFamily;
    std::vector<NameRow> reserved;
    for (std::uint32_t n : notes->NumbersOf(family)) {
        NameRow row;
        row.name = triggers ? TriggerName(n) : std::string(family) + std::to_string(n);
        if (triggers ? std::any_of(index.triggers.begin(), index.triggers.end(), [&](const index::Trigger& t) { return t.number == n; })
                     : index.Find(row.name) != nullptr)
            continue;
        row.trigger = triggers ? n : 0;
        row.reserved = true;
        reserved.push_back(std::move(row));
    }
    if (reserved.empty()) return rows;
    // Among the used ones by number.
    auto number = [&](const NameRow& r) {
        return triggers ? r.trigger : r.variable ? r.variable->number : static_cast<std::uint32_t>(std::stoul(r.name.substr(1)));
    };
    std::vector<NameRow> merged;
    merged.reserve(rows.size() + reserved.size());
    std::merge(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()),
               std::make_move_iterator(reserved.begin()), std::make_move_iterator(reserved.end()), std::back_inserter(merged),
               [&](const NameRow& a, const NameRow& b) { return number(a) < number(b); });
    return merged;
}

std::string PlacesCellText(const NameRow& row) { return row.reserved ? "已预留" : std::to_string(row.places); }


std::vector<NameRow> NamesContaining(const VarIndex& index, std::string_view typedUtf8) {
    std::vector<NameRow> rows;
    for (const Variable* v : NamedContaining(index, TrimBlanks(typedUtf8))) rows.push_back(RowOf(*v));
    return rows;
}

const std::vector<std::string>& RoleFilterWords() {
    static const std::vector<std::string> words = {"全部", "读", "写", "声明", "未知"};
    return words;
}

bool Matches(RoleFilter filter, Role role) {
    switch (filter) {
        case RoleFilter::All: return true;
        case RoleFilter::Read: return index::Reads(role);
        case RoleFilter::Write: return index::Writes(role);
        case RoleFilter::Declare: return role == Role::Declare;
        case RoleFilter::Unknown: return role == Role::Unknown;
    }
    return true;
}

std::string_view RoleWord(Role role) {
    switch (role) {
        case Role::Read: return "读";
        case Role::Write: return "写";
        case Role::ReadWrite: return "读写";
        case Role::Declare: return "声明";
        case Role::Unknown: return "未知";
    }
    return "未知";
}

std::string_view PlaceRoleWord(const Place& place) {
    if (place.definition) return "定义";
    if (place.form) return LabelFormWord(*place.form, place.leadsNowhere);
    if (place.startsRun && place.role == Role::Write) return "写（起始）";
    return RoleWord(place.role);
}

std::string PlaceText(const VarIndex& index, const Place& place) {
    return place.lineText ? *place.lineText : index.DecodedText(place.text);
}

std::string PlaceLabel(const VarIndex& index, const Place& place) {
    return place.label == Place::kNoLabel ? std::string() : Decoded(index.LabelName(place.label));
}

std::vector<Place> PlacesOf(const VarIndex& index, const Variable& variable, RoleFilter filter) {
    std::vector<Place> places;
    places.reserve(variable.refs.size());
    for (std::uint32_t id : variable.refs) {
        const index::Reference& r = index.refs[id];
        if (!Matches(filter, r.role)) continue;
        Place p;
        p.file = index.FileOf(id);
        p.line = r.line;
        p.column = r.column;
        p.text = r.text;
        p.role = r.role;
        p.startsRun = r.startsRun;
        p.label = index.LabelAt(p.file, p.line).value_or(Place::kNoLabel);
        places.push_back(p);
    }
    return places;
}

std::vector<Place> PlacesOfTrigger(const VarIndex& index, std::uint32_t number) {
    std::vector<Place> places;
    for (const index::Trigger& t : index.triggers) {
        if (t.number != number) continue;
        Place p;
        p.file = t.file;
        p.line = t.line;
        p.text = t.text;
        p.role = Role::Declare;
        p.definition = true;
        p.label = index.LabelAt(p.file, p.line).value_or(Place::kNoLabel);
        places.push_back(p);
    }
    return places;
}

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

bool Reservable(std::string_view family) { return family.size() == 1 || family == kTriggerFamily; }

std::string ReservePromptText(const VarIndex& index, const index::Profile& engine, std::string_view family) {
    std::string from, range;
    const index::FamilyRange* r = nullptr;
    index::FamilyRange triggers;
    if (family == kTriggerFamily) {
        triggers = index::TriggerRangeOf(index, engine);
        r = &triggers;
        from = "物品触发";
        range = std::to_string(r->low) + "–" + std::to_string(r->AllSure() ? r->high : r->sureHigh);
    } else if (family.size() == 1 && (r = engine.RangeOf(family[0]))) {
        from = " " + std::string(family) + " 变量";
        range = r->AllSure() ? engine.RangeText(family[0])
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
    } else if (family.size() == 1) {
        const index::FamilyRange* r = engine.RangeOf(family[0]);
        if (!r) {
            out.text = engine.name + " 引擎没有 " + std::string(family) + " 变量";
            return out;
        }
        listed(taken(index::FreeNumbers(index, std::string(family), *r)), engine.RangeText(family[0]), r->extends);
        rangeNote = RangeNote(engine, *r, std::string(family), engine.RangeText(family[0]));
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

namespace {

// "[@main] 中的 GOTO @领奖", "链接 @x".
std::string LabelPlaceText(const index::Finding& f) {
    const std::string command = f.command == "link" ? "链接" : f.command == "button" ? "按钮" : f.command;
    return (f.section.empty() ? std::string() : f.section + " 中的 ") + command + " " + f.subject;
}

// "[@领奖]"; "@@x" is looked for as "[@@x]" and "[@x]".
std::string BracketedTarget(const std::string& target) {
    if (target.rfind("@@", 0) == 0) return "[" + target + "] 或 [" + target.substr(1) + "]";
    return "[" + target + "]";
}

}  // namespace

std::string FindingText(const index::Finding& f, std::string_view engine) {
    using index::FindingKind;
    if (f.kind == FindingKind::Unreadable && (f.said.id != SaidId::Text || !f.said.text.empty())) return SaidText(f.said);
    if (f.subject.empty()) return f.text;
    switch (f.kind) {
        case FindingKind::NeverWritten: return f.subject + " 只被读取，从未写入";
        case FindingKind::NeverRead: return f.subject + " 只被写入，从未读取";
        case FindingKind::OutOfRange: {
            const std::string count = f.count == 0 ? std::string() : "，共 " + std::to_string(f.count) + " 处";
            if (f.trigger)
                return f.subject + (f.uncertain ? " 可能超出 " : " 超出 ") + std::string(engine) + " 引擎的物品触发范围（" +
                       f.range + "），其上共用了 " + std::to_string(f.count) + " 个编号；空闲的触发编号算到 " +
                       std::to_string(f.firstLine);
            if (f.range.empty())
                return f.subject + " 超出 " + std::string(engine) + " 引擎的范围（没有 " + f.subject.substr(0, 1) + " 变量）" + count;
            return f.subject + (f.uncertain ? " 可能超出 " : " 超出 ") + std::string(engine) + " 引擎的范围（" + f.range +
                   (f.uncertain ? "，此范围未经证实" : "") + "）" + count;
        }
        case FindingKind::ComputedName:
            return f.subject + " 的编号在运行时才算出，" + f.subject.substr(0, 1) + " 变量的空闲编号不确定";
        case FindingKind::DuplicateLabel:
            if (f.sameAsFirst)
                return f.subject + " 重复定义，与第 " + std::to_string(f.firstLine) + " 行的相同，只有第一个会执行";
            return f.subject + " 重复定义，只有第 " + std::to_string(f.firstLine) + " 行的第一个会执行";
        case FindingKind::MissingInclude: return "“" + f.subject + "” 不存在";
        case FindingKind::MissingLabel: {
            std::string where;
            if (f.command == "#CALL" || f.command == "#CALLX") {
                where = f.lookedIn + " 中没有";
            } else if (f.command == "SETONTIMER" || f.command == "#AUTORUN") {
                where = (f.lookedIn.empty() ? std::string(f.command == "SETONTIMER" ? "MapQuest_def/QManage.txt"
                                                                                   : "Robot_def/RobotManage.txt")
                                            : index::LookedInText(f)) + " 中都没有";
            } else if (f.lookedIn.empty()) {
                where = "本文件中没有";
            } else {
                where = "本文件及 #CALL 相连的文件（" + index::LookedInText(f) +
                        (f.moreLookedIn ? " 等 " + std::to_string(f.moreLookedIn + 2) + " 个" : std::string()) + "）中都没有";
            }
            std::string text = LabelPlaceText(f) + " 找不到 " + BracketedTarget(f.subject) + "：" + where;
            if (f.count > 1) text += "（本文件共 " + std::to_string(f.count) + " 处）";
            if (!f.definedIn.empty()) text += "；" + f.definedIn + " 中有，但这里到不了";
            return text;
        }
        case FindingKind::UnreachedLabel: return f.subject + " 无人到达：没有跳转、链接或 #CALL 指向它";
        case FindingKind::ComputedLabel: return LabelPlaceText(f) + " 跳转到运行时计算的标签：它可能到达的标签不报告为无人到达";
        case FindingKind::Unreadable: break;
    }
    return f.text;
}

std::string_view FindingWord(index::FindingKind kind) {
    switch (kind) {
        case index::FindingKind::NeverWritten: return "只读未写";
        case index::FindingKind::NeverRead: return "只写未读";
        case index::FindingKind::OutOfRange: return "超出范围";
        case index::FindingKind::ComputedName: return "计算的变量名";
        case index::FindingKind::DuplicateLabel: return "重复标签";
        case index::FindingKind::MissingInclude: return "缺少文件";
        case index::FindingKind::Unreadable: return "无法读取";
        case index::FindingKind::MissingLabel: return "缺少标签";
        case index::FindingKind::UnreachedLabel: return "无人到达";
        case index::FindingKind::ComputedLabel: return "计算的标签";
    }
    return "";
}

std::string FindingVariable(const index::Finding& finding) {
    using K = index::FindingKind;
    const bool variable = finding.kind == K::NeverWritten || finding.kind == K::NeverRead || finding.kind == K::OutOfRange;
    return variable && !finding.trigger ? finding.subject : std::string();
}

std::string FindingCountsText(const VarIndex& index) {
    std::map<index::FindingKind, std::size_t> counts;
    for (const index::Finding& f : index.findings) ++counts[f.kind];
    std::string text;
    for (const auto& [kind, n] : counts)
        text += (text.empty() ? "" : " · ") + std::string(FindingWord(kind)) + " " + std::to_string(n);
    return text;
}

std::vector<std::uint32_t> FindingRows(const VarIndex& index, std::string_view engine, const FindingFilter& filter,
                                       FindingColumn column, bool ascending) {
    const std::string wanted = Folded(filter.text);
    std::vector<std::uint32_t> rows;
    std::vector<std::string> paths(index.findings.size()), texts(index.findings.size());
    for (std::uint32_t i = 0; i < index.findings.size(); ++i) {
        const index::Finding& f = index.findings[i];
        if (!filter.kinds.empty() && std::find(filter.kinds.begin(), filter.kinds.end(), f.kind) == filter.kinds.end())
            continue;
        paths[i] = ShownPath(index.PathOf(f));
        if (column == FindingColumn::Text || !wanted.empty()) texts[i] = FindingText(f, engine);
        if (!wanted.empty() && Folded(paths[i]).find(wanted) == std::string::npos &&
            Folded(texts[i]).find(wanted) == std::string::npos)
            continue;
        rows.push_back(i);
    }
    // The findings are in file and line order already: a stable sort keeps it within equal keys.
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        const index::Finding& x = index.findings[a];
        const index::Finding& y = index.findings[b];
        switch (column) {
            case FindingColumn::Kind: return x.kind < y.kind;
            case FindingColumn::File: return paths[a] < paths[b];
            case FindingColumn::Line: return x.line < y.line;
            case FindingColumn::Text: return texts[a] < texts[b];
        }
        return false;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
        return ascending ? before(a, b) : before(b, a);
    });
    return rows;
}

std::string ElidePath(std::string_view path, const std::function<bool(std::string_view)>& fits) {
    if (fits(path)) return std::string(path);
    static constexpr std::string_view kEllipsis = "…";
    // Character starts: a byte that is not a UTF-8 continuation byte.
    auto start = [&](std::size_t at) { return at >= path.size() || (static_cast<unsigned char>(path[at]) & 0xC0) != 0x80; };
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (slash != std::string_view::npos) {
        // The longest start of the folders that fits before "…/" and the name.
        const std::string tail = std::string(kEllipsis) + "/" + std::string(name);
        if (fits(tail)) {
            std::size_t best = 0;
            for (std::size_t cut = 1; cut <= slash; ++cut) {
                if (!start(cut)) continue;
                if (!fits(std::string(path.substr(0, cut)) + tail)) break;
                best = cut;
            }
            return std::string(path.substr(0, best)) + tail;
        }
    }
    // Not even the name fits: its end, after "…".
    std::size_t from = path.size();
    for (std::size_t at = path.size(); at-- > 0;) {
        if (!start(at)) continue;
        if (!fits(std::string(kEllipsis) + std::string(path.substr(at)))) break;
        from = at;
    }
    return std::string(kEllipsis) + std::string(path.substr(from));
}

std::string ShownPath(std::string_view relative) {
    constexpr std::string_view kEnvir = "MIR200/ENVIR/";
    if (relative.size() > kEnvir.size() && AsciiUpper(relative.substr(0, kEnvir.size())) == kEnvir)
        relative.remove_prefix(kEnvir.size());
    return platform::DecodeFileName(relative);
}

std::string FirstPlaceText(const VarIndex& index, const NameRow& row) {
    if (!row.variable) {
        for (const index::Trigger& t : index.triggers)
            if (t.number == row.trigger) return PlaceText(index, t.file, t.line, true);
        return {};
    }
    const auto ref = FirstUse(index, *row.variable);
    return ref ? PlaceText(index, index.FileOf(*ref), index.refs[*ref].line, true) : std::string();
}

std::string NamesCsv(const VarIndex& index, const std::vector<NameRow>& rows, const index::Notes* notes) {
    std::string out(kCsvStart);
    AppendCsvRow(out, {"名称", "类别", "读", "写", "处", "首次位置", "备注"});
    for (const NameRow& row : rows) {
        const index::Notes::Entry* note = notes ? notes->Find(row.name) : nullptr;
        const std::string family = row.variable ? row.variable->family
                                   : row.reserved && !row.trigger ? row.name.substr(0, 1)
                                                                  : std::string("物品触发");
        AppendCsvRow(out, {row.name, family,
                           row.variable ? std::to_string(row.reads) : "", row.variable ? std::to_string(row.writes) : "",
                           std::to_string(row.places), FirstPlaceText(index, row), note ? note->text : ""});
    }
    return out;
}

std::string FindingsCsv(const VarIndex& index, const std::vector<std::uint32_t>& rows) {
    std::string out(kCsvStart);
    AppendCsvRow(out, {"类别", "文件", "行", "说明"});
    for (std::uint32_t r : rows) {
        const index::Finding& f = index.findings[r];
        AppendCsvRow(out, {std::string(FindingWord(f.kind)), ShownPath(index.PathOf(f)),
                           f.line ? std::to_string(f.line) : "", FindingText(f, index.engine)});
    }
    return out;
}

std::string ExportFileName(bool findings) { return findings ? "问题列表.csv" : "变量索引.csv"; }

std::string IndexSummaryText(const VarIndex& index, double seconds) {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", seconds < 0 ? 0.0 : seconds);
    std::string text = "脚本 " + std::to_string(index.files.size()) + " 个 · 变量 " +
                       std::to_string(index.variables.size()) + " 个 · 引用 " +
                       std::to_string(index.refs.size()) + " 处 · " + time + " 秒";
    if (!index.complete) text += " · 索引不完整";
    if (index.profile && index.profile->origin != index::Profile::Origin::Chosen) text += " · " + EngineStatusText(*index.profile);
    return text;
}

std::size_t ChangedScripts(const VarIndex& before, const VarIndex& after) {
    std::unordered_set<std::string> now;
    for (const index::IndexedFile& f : after.files) now.insert(f.relative);
    std::size_t gone = 0;
    for (const index::IndexedFile& f : before.files) gone += !now.count(f.relative);
    return after.filesRead + gone;
}

bool HasUnreadableFile(const VarIndex& index) {
    return std::any_of(index.findings.begin(), index.findings.end(), [&](const index::Finding& f) {
        if (f.kind != index::FindingKind::Unreadable || !f.file || f.line != 0) return false;
        const index::FileDetails* details = index.files[*f.file].details.get();
        return !details || !details->partial;
    });
}

bool SameAsBefore(const VarIndex& before, const VarIndex& after) {
    if (after.filesRead != 0 || before.files.size() != after.files.size() || before.complete != after.complete ||
        before.findings.size() != after.findings.size())
        return false;
    for (std::size_t f = 0; f < before.files.size(); ++f)
        if (before.files[f].relative != after.files[f].relative) return false;
    return true;
}

void GatherChanges(platform::FolderChanges& gathered, const platform::FolderChanges& told) {
    constexpr std::size_t kMostPaths = 10000;
    if (told.all || gathered.paths.size() + told.paths.size() > kMostPaths) {
        gathered.all = true;
        gathered.paths.clear();
    }
    if (!gathered.all) gathered.paths.insert(gathered.paths.end(), told.paths.begin(), told.paths.end());
}

std::optional<std::vector<std::string>> TakeChanges(platform::FolderChanges& gathered) {
    std::optional<std::vector<std::string>> paths;
    if (!gathered.all) paths = std::move(gathered.paths);
    gathered = {};
    return paths;
}

std::string ReindexSummaryText(const VarIndex& index, std::size_t changed, int hour, int minute, int second) {
    char at[16];
    std::snprintf(at, sizeof at, "%02d:%02d:%02d", hour, minute, second);
    std::string text = "脚本 " + std::to_string(index.files.size()) + " 个 · 变量 " +
                       std::to_string(index.variables.size()) + " 个 · 引用 " +
                       std::to_string(index.refs.size()) + " 处 · 已更新 " + at + " · 改动 " +
                       std::to_string(changed) + " 个脚本";
    if (!index.complete) text += " · 索引不完整";
    return text;
}

std::size_t MissingFromTable(const VarIndex& index, const std::vector<std::string>& tableNames) {
    std::unordered_set<std::uint32_t> shown;
    for (const std::string& entry : tableNames) {
        if (VarColumnOf(entry) < 0) continue;
        const auto parsed = index::ParseVariableName(Decoded(entry));
        if (!parsed) continue;
        auto it = index.lookup.find(AsciiUpper(parsed->name));
        if (it != index.lookup.end()) shown.insert(it->second);
    }
    return index.variables.size() - shown.size();
}

std::string NameOfTableCell(int column, std::string_view cellUtf8) {
    const std::string_view cell = TrimBlanks(cellUtf8);
    if (cell.empty() || column < 0 || column > 10) return {};
    static const char* const kKinds[] = {"HUMAN ", "GUILD ", "GLOBAL "};
    if (column >= 8) return kKinds[column - 8] + std::string(cell);
    return std::string(cell);
}

}  // namespace tolvane::present
