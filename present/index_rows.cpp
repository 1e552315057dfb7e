// The rows of the index tab: the families with their counts, a family's names (used and
// reserved), and the places of a name.
#include "index_text.h"

#include <algorithm>
#include <map>

#include "present/label_text.h"
#include "present/index_text_parts.h"

namespace tolvane::present {

namespace {

// Reads and writes are tallies the variable already holds, while places counts every reference of
// whatever role, so with a declaration it can exceed reads plus writes. The row keeps a pointer
// into the index and must not outlive it.
NameRow RowOf(const Variable& v) {
    NameRow row;
    row.name = Decoded(v.name);
    row.reads = v.reads;
    row.writes = v.writes;
    row.places = static_cast<std::uint32_t>(v.refs.size());
    row.variable = &v;
    return row;
}

// The names the scripts use.
std::vector<NameRow> UsedNamesOf(const VarIndex& index, std::string_view family) {
    std::vector<NameRow> rows;
    if (family == kTriggerFamily) {
        for (const index::Trigger& t : index.triggers) {
            // Only neighbours are folded together, so triggers of one number must stand side by
            // side in the index: numbers 5, 5, 7 give two rows with 2 and 1 places. The empty test
            // has to come first, as back() needs a row.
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

// Builds the rows in display order: the engine's numbered families, numbered ones the scripts use
// though the engine lacks them, named variables, custom variables by object, then the item
// triggers. The last field is false where the engine does not have the family and the row is there
// because scripts use it.
std::vector<FamilyRow> Families(const VarIndex& index, const index::Profile& engine) {
    std::map<std::string, std::size_t> used;
    for (const Variable& v : index.variables) ++used[v.family];
    // Looks up with find, not with [], so that asking for an unused family gives 0 without adding
    // it to the map.
    auto count = [&](const std::string& family) {
        auto it = used.find(family);
        return it == used.end() ? std::size_t{0} : it->second;
    };

    std::vector<FamilyRow> rows;
    for (const auto& [letter, range] : engine.numbered) {
        const std::string family = index::NumberedFamily(letter);
        // Listed even at a count of 0. The flag family shows a label of its own, but the first
        // field stays the plain family.
        rows.push_back({family, letter == index::kFlagLetter ? "个人标识" : family, count(family), true});
    }
    for (const auto& [family, n] : used) {
        const char letter = index::FamilyLetter(family);
        // A zero letter means the family is not numbered; those get their rows further down.
        if (letter && !engine.RangeOf(letter)) rows.push_back({family, family, n, false});
    }
    for (const char* named : {"N$", "S$"}) {
        if (engine.namedVariables || count(named)) rows.push_back({named, named, count(named), engine.namedVariables});
    }
    for (const char* kind : {"HUMAN", "GUILD", "GLOBAL"}) rows.push_back({kind, kind, count(kind), true});
    // The other objects' custom variables (the Lua scripts'), when the server has any.
    for (const char* kind : {"NATION", "MAP", "ITEM", "NPC", "MONSTER"})
        if (count(kind)) rows.push_back({kind, kind, count(kind), true});

    std::size_t triggers = 0;
    // Counts distinct numbers by comparing each trigger with the one before, which again relies on
    // grouping: 3, 3, 8 counts as 2. Testing i == 0 first keeps i - 1 from wrapping around.
    for (std::size_t i = 0; i < index.triggers.size(); ++i)
        triggers += i == 0 || index.triggers[i].number != index.triggers[i - 1].number;
    rows.push_back({std::string(kTriggerFamily), "物品触发", triggers, true});
    return rows;
}

std::vector<NameRow> NamesOf(const VarIndex& index, std::string_view family, const index::Notes* notes) {
    std::vector<NameRow> rows = UsedNamesOf(index, family);
    // Reserved numbers exist for numbered families and triggers; other families, or a call without
    // notes, get just the used rows.
    if (!notes || !(index::FamilyLetter(family) || family == kTriggerFamily)) return rows;
    const bool triggers = family == kTriggerFamily;
    std::vector<NameRow> reserved;
    for (std::uint32_t n : notes->NumbersOf(family)) {
        NameRow row;
        row.name = triggers ? TriggerName(n) : std::string(family) + std::to_string(n);
        // A noted number that scripts already use has its row, so it is skipped here and does not
        // appear twice. Triggers are compared by number, variables by their full name.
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
        // A reserved row has no variable to ask, so its number is read back from the name after
        // the first character.
        return triggers ? r.trigger : r.variable ? r.variable->number : static_cast<std::uint32_t>(std::stoul(r.name.substr(1)));
    };
    std::vector<NameRow> merged;
    merged.reserve(rows.size() + reserved.size());
    // Both lists must already ascend by number: used 1, 4 and reserved 2 become 1, 2, 4. The rows
    // are moved out, so neither source list may be read afterwards.
    std::merge(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()),
               std::make_move_iterator(reserved.begin()), std::make_move_iterator(reserved.end()), std::back_inserter(merged),
               [&](const NameRow& a, const NameRow& b) { return number(a) < number(b); });
    return merged;
}

std::string PlacesCellText(const NameRow& row) { return row.reserved ? "已预留" : std::to_string(row.places); }

// Blank input gives no rows, since NamedContaining returns nothing for an empty part.
std::vector<NameRow> NamesContaining(const VarIndex& index, std::string_view typedUtf8) {
    std::vector<NameRow> rows;
    for (const Variable* v : NamedContaining(index, TrimBlanks(typedUtf8))) rows.push_back(RowOf(*v));
    return rows;
}

const std::vector<std::string>& RoleFilterWords() {
    static const std::vector<std::string> words = {"全部", "读", "写", "声明", "未知"};
    return words;
}

// Read and Write ask index::Reads and index::Writes instead of comparing for equality, because
// ReadWrite is a role of its own.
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

// The order of the tests matters: a trigger's place has the role Declare as well as the definition
// mark, and would read as a declaration if the role were looked at first.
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
    // kNoLabel is a marker and not a label's number, so it must be caught before LabelName is
    // asked.
    return place.label == Place::kNoLabel ? std::string() : Decoded(index.LabelName(place.label));
}

std::vector<Place> PlacesOf(const VarIndex& index, const Variable& variable, RoleFilter filter) {
    std::vector<Place> places;
    places.reserve(variable.refs.size());
    for (std::uint32_t id : variable.refs) {
        const index::Reference& r = index.refs[id];
        if (!Matches(filter, r.role)) continue;
        Place p;
        // A reference does not carry its file; the file is found from the reference's id, which is
        // also its position in index.refs.
        p.file = index.FileOf(id);
        p.line = r.line;
        p.column = r.column;
        p.text = r.text;
        p.role = r.role;
        p.startsRun = r.startsRun;
        // Needs the file and line set above. A place before any label gets the marker that
        // PlaceLabel turns into empty text.
        p.label = index.LabelAt(p.file, p.line).value_or(Place::kNoLabel);
        places.push_back(p);
    }
    return places;
}

std::vector<Place> PlacesOfTrigger(const VarIndex& index, std::uint32_t number) {
    std::vector<Place> places;
    for (const index::Trigger& t : index.triggers) {
        // Goes through all the triggers without stopping at the first match, so this does not
        // depend on how they are ordered.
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

}  // namespace tolvane::present
