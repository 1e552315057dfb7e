/*
 * Finds which label each jump of the scripts leads to, and turns that round into the places that
 * lead to each label. The constructor does the work in an order that later steps rely on: labels
 * get key numbers, files get their callers and called files, the places are listed, and only then
 * is each place resolved or, when its target is made at run time, noted as something that may
 * reach labels in certain files. The questions afterwards read these tables, mostly as ranges in
 * flat lists. File, label and place numbers are positions in the index's and the map's lists, and
 * kNone stands for no answer.
 */
#include "index/labels/labels.h"

#include <functional>

#include <algorithm>
#include <unordered_set>

#include "index/readers/reader.h"
#include "index/readers/text/include_path.h"
#include "core/ascii.h"

namespace tolvane::index {

namespace {

// Script bytes in capitals; the second byte of a GBK character stays.
void AppendCapitals(std::string& out, std::string_view bytes) {
    const std::size_t at = out.size();
    out.append(bytes);
    for (std::size_t i = at; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        // The second byte of a GBK character can fall in the range of a to z. Folding it would
        // turn the character into another one, so a lead byte steps over its follower: 0xC4 0x61
        // stays as it is, while a lone 0x61 becomes 0x41.
        if (b >= 'a' && b <= 'z') out[i] = static_cast<char>(b - 32);
        else if (b >= 0x81 && b <= 0xFE) ++i;
    }
}

// The key of a label name: its marks, a line break, its name in capitals; false when it is none.
bool KeyOf(std::string_view typed, std::string& key) {
    while (!typed.empty() && static_cast<unsigned char>(typed.front()) <= ' ') typed.remove_prefix(1);
    while (!typed.empty() && static_cast<unsigned char>(typed.back()) <= ' ') typed.remove_suffix(1);
    // Brackets go, so a label's own line and a jump to it give the same key: [@main] and @main
    // both become "@", a line break and "MAIN".
    if (typed.size() >= 2 && typed.front() == '[' && typed.back() == ']') typed = typed.substr(1, typed.size() - 2);
    const std::string_view marks = TargetMarks(typed);
    if (marks.empty()) return false;
    std::string_view name = TargetName(typed);
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= ' ') name.remove_prefix(1);
    if (name.empty() || IsBlankTarget(typed)) return false;
    // The line break parts marks from name. The code that needs the bare name cuts at the first
    // one, and the prefix test below relies on it too.
    key.assign(marks);
    key += '\n';
    AppendCapitals(key, name);
    return true;
}

bool EndsWithFolded(std::string_view path, std::string_view tail) {
    return path.size() >= tail.size() && platform::PathKey(path.substr(path.size() - tail.size())) == platform::PathKey(tail);
}

}  // namespace

std::optional<std::pair<std::string, std::string>> LabelMap::Parse(std::string_view typed) {
    std::string key;
    if (!KeyOf(typed, key)) return std::nullopt;
    const std::size_t cut = key.find('\n');
    return std::make_pair(key.substr(0, cut), key.substr(cut + 1));
}

// Looks up the exact key only, without the shortened forms TargetKey tries. kNone means either
// that the text is no label name or that no label has it.
std::uint32_t LabelMap::KeyId(std::string_view typed, std::string& buffer) const {
    if (!KeyOf(typed, buffer)) return kNone;
    const auto it = keyIds_.find(buffer);
    return it == keyIds_.end() ? kNone : it->second;
}

LabelMap::LabelMap(const VarIndex& index) : index_(index) {
    const auto files = static_cast<std::uint32_t>(index.files.size());
    labelFile_.resize(index.labels.size());
    labelBlock_.resize(index.labels.size());
    keyNext_.assign(index.labels.size(), kNone);
    labelKey_.assign(index.labels.size(), kNone);
    // The key of each name of labelNames is worked out once, however many labels and places
    // give it.
    constexpr std::uint32_t kUnknown = kNone - 1;
    // kUnknown is a name not asked about yet, kNone one that was asked and has no key; keeping
    // them apart saves asking again. The table is used for targets further down as well, which
    // agrees with the labels because TargetKey tries the full name first.
    std::vector<std::uint32_t> nameKey(index.labelNames.size(), kUnknown);
    std::vector<std::uint32_t> keyLast;
    std::string buffer;
    fileKeyStart_.reserve(files + 1);
    for (std::uint32_t f = 0; f < files; ++f) {
        // emplace keeps the first file when two paths fold to the same key.
        fileByKey_.emplace(platform::PathKey(index.files[f].relative), f);
        if (EndsWithFolded(index.files[f].relative, "Robot_def/RobotManage.txt")) robotManage_.push_back(f);
        if (EndsWithFolded(index.files[f].relative, "MapQuest_def/QManage.txt")) qManage_.push_back(f);
        if (index.files[f].fromTriggerFile && index.files[f].kind == FileKind::Script) triggerFiles_.push_back(f);
        const std::uint32_t first = f < index.fileFirstLabel.size() ? index.fileFirstLabel[f] : 0;
        const std::uint32_t end = f + 1 < index.fileFirstLabel.size() ? index.fileFirstLabel[f + 1]
                                                                      : static_cast<std::uint32_t>(index.labels.size());
        fileKeyStart_.push_back(static_cast<std::uint32_t>(fileKeys_.size()));
        for (std::uint32_t l = first; l < end; ++l) {
            labelFile_[l] = f;
            std::uint32_t& key = nameKey[index.labels[l].name];
            if (key == kUnknown) {
                key = kNone;
                if (KeyOf(index.LabelName(l), buffer))
                    key = keyIds_.emplace(buffer, static_cast<std::uint32_t>(keyIds_.size())).first->second;
            }
            labelKey_[l] = key;
            if (key == kNone) continue;
            // Key numbers are given out as 0, 1, 2 and so on, so a key equal to the size of
            // keyFirst_ is new. Later labels are chained behind the last one: labels 4, 9 and 12
            // of one key give keyFirst_ 4, keyNext_[4] 9, keyNext_[9] 12 and keyNext_[12] kNone.
            if (key == keyFirst_.size()) {
                keyFirst_.push_back(l);
                keyCount_.push_back(0);
                keyLast.push_back(l);
            } else {
                keyNext_[keyLast[key]] = l;
                keyLast[key] = l;
            }
            ++keyCount_[key];
            fileKeys_.emplace_back(key, l);
        }
        // A file's labels by key, each key's in line order.
        std::sort(fileKeys_.begin() + fileKeyStart_.back(), fileKeys_.end());
    }
    // One closing entry more than there are files, so that InFile and FileHasKey can read
    // fileKeyStart_[file + 1] for the last file too.
    fileKeyStart_.push_back(static_cast<std::uint32_t>(fileKeys_.size()));
    FindLuaFiles();
    // Which file calls which, from the #CALL lines that name a label, each pair once in the
    // order of the lines; a called path is looked up once however many lines write it.
    callers_.resize(files);
    called_.resize(files);
    // A label not listed here keeps block 0, which means outside blocks.
    for (const auto& [label, block] : index.labelBlocks)
        if (label < labelBlock_.size()) labelBlock_[label] = block;
    std::vector<std::uint32_t> calledFile(index.labelNames.size(), kUnknown);
    auto calledFileOf = [&](const LabelUse& use) {
        std::uint32_t& target = calledFile[use.word];
        if (target == kUnknown) target = FileByPath(index.CalledFile(use));
        return target;
    };
    std::unordered_set<std::uint64_t> calls;
    places_.reserve(index.labelUses.size());
    for (std::uint32_t f = 0; f < files; ++f) {
        const auto [firstUse, usesEnd] = index.LabelUsesOf(f);
        for (std::uint32_t u = firstUse; u < usesEnd; ++u) {
            places_.push_back({f, u, kNone, Reach::None});
            const LabelUse& use = index.labelUses[u];
            if (use.Form() != LabelForm::Call) continue;
            const std::uint32_t target = calledFileOf(use);
            // A file that calls itself is not its own caller. The pair is packed into one number,
            // the caller in the high half: file 3 calling file 7 is 3 << 32 | 7.
            if (target == kNone || target == f || !calls.insert(std::uint64_t(f) << 32 | target).second) continue;
            called_[f].push_back(target);
            callers_[target].push_back(f);
        }
    }
    // The name must have something before its "_". A label called just "_" has the line break
    // there and is left out, as it would take each target that begins with "_".
    for (const auto& [name, key] : keyIds_)
        if (name.size() > 2 && name.back() == '_' && name[name.size() - 2] != '\n') prefixKeys_.emplace_back(name, key);
    // Sorting puts a shorter prefix before a longer one that begins with it: for @A_B_5, the label
    // A_ is tried before A_B_.
    std::sort(prefixKeys_.begin(), prefixKeys_.end());
    // Where each place leads, then each label's places in place order.
    std::vector<std::uint32_t> counts(index.labels.size() + 1, 0);
    placeKey_.assign(places_.size(), kNone);
    luaNamed_.assign(keyIds_.size(), false);
    // Needs callers_, called_ and the whole of places_ finished: resolving a place looks through
    // other files, and ValuePlaces looks up places that may come later in the list.
    for (std::uint32_t p = 0; p < places_.size(); ++p) {
        const LabelUse& use = Use(places_[p]);
        if (use.computed) {
            std::vector<std::uint32_t> values = use.Form() == LabelForm::Call ? std::vector<std::uint32_t>()
                                                                                : ValuePlaces(places_[p]);
            // Without known values the target is noted by its fixed start, which may reach much;
            // with them, by the exact names it can hold. Either way the place itself keeps no
            // label.
            if (values.empty()) {
                AddComputed(places_[p], use.Form() == LabelForm::Call ? calledFileOf(use)
                                        : use.Form() == LabelForm::Run ? FileOfRun(use) : kNone);
                continue;
            }
            std::vector<std::string> names;
            // Sized at the first jump whose values are known, so it stays empty when there is
            // none.
            givesValue_.resize(places_.size(), false);
            for (std::uint32_t v : values) {
                givesValue_[v] = true;
                // Only the part after the line break is kept, as ComputedMayReach compares names
                // without their marks.
                if (KeyOf(Target(places_[v]), buffer)) names.push_back(buffer.substr(buffer.find('\n') + 1));
            }
            AddComputed(places_[p], kNone, &names);
            values_.emplace(p, std::move(values));
            continue;
        }
        std::uint32_t& key = nameKey[use.target];
        if (key == kUnknown) key = TargetKey(Target(places_[p]), buffer);
        placeKey_[p] = key;
        // Set as soon as a Lua place names the key, whether or not the place then finds a label.
        if (use.lua && key != kNone && key < luaNamed_.size()) luaNamed_[key] = true;
        const std::uint32_t calledFile = use.Form() == LabelForm::Call ? calledFileOf(use)
                                         : use.Form() == LabelForm::Run ? FileOfRun(use) : kNone;
        if (key != kNone) Resolve(places_[p], key, calledFile);
        // A label whose name ends in "_" takes the targets that begin with it
        // ([@FoundryItem_] runs @FoundryItem_真龙戒指 with the rest of the name as its argument).
        if (places_[p].label == kNone && !prefixKeys_.empty() && KeyOf(Target(places_[p]), buffer))
            for (const auto& [prefix, prefixKey] : prefixKeys_)
                if (buffer.size() > prefix.size() && buffer.compare(0, prefix.size(), prefix) == 0) {
                    // A prefix label can exist and still be out of this place's reach. Resolve
                    // then leaves the place without a label and the next prefix is tried. The
                    // target must be longer than the prefix, since an equal one was already tried
                    // as a key of its own.
                    Resolve(places_[p], prefixKey, calledFile);
                    if (places_[p].label != kNone) break;
                }
        if (places_[p].label != kNone) ++counts[places_[p].label + 1];
        // A called file runs inside each file that calls it: a jump that finds its label in a
        // caller leads to the label of that name in every caller that has one.
        if (places_[p].reach == Reach::Caller && key != kNone) {
            const std::uint32_t firstExtra = static_cast<std::uint32_t>(alsoLabels_.size());
            for (const std::uint32_t caller : callers_[places_[p].file])
                if (const std::uint32_t l = InFile(key, caller, 0); l != kNone && l != places_[p].label) {
                    // The label found first is skipped above because it is already counted.
                    // Callers are listed once each, so no label is counted twice for this place.
                    alsoLabels_.push_back(l);
                    ++counts[l + 1];
                }
            if (alsoLabels_.size() > firstExtra) alsoOf_.emplace(p, std::make_pair(firstExtra, static_cast<std::uint32_t>(alsoLabels_.size())));
        }
    }
    ShownUnknownText();
    // Sorted only now, since ValuePlaces adds to the list while the places are resolved.
    std::sort(jumpValueNames_.begin(), jumpValueNames_.end());
    // Turns counts into starts. Three labels with 2, 0 and 3 places were counted as 0, 2, 0, 3 and
    // become 0, 2, 2, 5: label 2 owns the entries from 2 up to 5. placeStart_ keeps these numbers,
    // while counts goes on as the next free entry of each label.
    for (std::size_t l = 1; l < counts.size(); ++l) counts[l] += counts[l - 1];
    placeStart_ = counts;
    placeList_.resize(counts.back());
    for (std::uint32_t p = 0; p < places_.size(); ++p) {
        // The two lines here must add exactly what was counted above, or one label's places would
        // run into the next one's. Going through the places in order leaves each label's list
        // ascending.
        if (places_[p].label != kNone) placeList_[counts[places_[p].label]++] = p;
        for (const std::uint32_t l : AlsoLeadsTo(p)) placeList_[counts[l]++] = p;
    }
}

std::span<const std::uint32_t> LabelMap::AlsoLeadsTo(std::uint32_t place) const {
    const auto it = alsoOf_.find(place);
    if (it == alsoOf_.end()) return {};
    return std::span<const std::uint32_t>(alsoLabels_).subspan(it->second.first, it->second.second - it->second.first);
}

// The files whose labels a computed target can reach, as Resolve would look for a written one,
// with the target's fixed start.
void LabelMap::AddComputed(const Place& place, std::uint32_t calledFile, const std::vector<std::string>* names) {
    const LabelUse& use = Use(place);
    const std::string_view name = TargetName(Target(place));
    std::string start;
    // The fixed start ends at the first "<" or "$": @shop_<$STR(N1)> gives "SHOP_". A name that
    // begins with its variable gives an empty start, which fits any name.
    AppendCapitals(start, name.substr(0, std::min(name.find('<'), name.find('$'))));
    auto add = [&](std::uint32_t file) {
        // Known values go to the names that must match whole, a fixed start to those that match as
        // a beginning.
        std::vector<std::string>& to = names ? computedNames_[file] : computedStarts_[file];
        for (const std::string& s : names ? *names : std::vector<std::string>{start})
            if (std::find(to.begin(), to.end(), s) == to.end()) to.push_back(s);
    };
    if (use.Form() == LabelForm::Call) {
        // A call whose file is not found notes nothing, as there is no file whose labels it could
        // reach.
        if (calledFile != kNone) add(calledFile);
        return;
    }
    if (use.lua || use.Form() == LabelForm::Run) {
        if (use.Form() != LabelForm::Run) add(place.file);
        else if (calledFile != kNone) add(calledFile);
        if (!use.runsText)
            for (std::uint32_t f : luaGlobal_) add(f);
        return;
    }
    if (use.Form() == LabelForm::Timer || Word(place) == "#AUTORUN") {
        for (std::uint32_t f : qManage_) add(f);
        if (use.Form() != LabelForm::Timer)
            for (std::uint32_t f : robotManage_) add(f);
        return;
    }
    // Blocks are not looked at: a label in any block of these files counts as within reach.
    ForReachOf(place.file, add);
}

// Calls add for the file, its callers, the files it calls and the files its callers call. A file
// can come up more than once: if A calls B and C, the reach of B is B, A, then B again and C. So
// add must bear repeats.
void LabelMap::ForReachOf(std::uint32_t file, const std::function<void(std::uint32_t)>& add) const {
    add(file);
    for (std::uint32_t f : callers_[file]) add(f);
    for (std::uint32_t f : called_[file]) add(f);
    for (std::uint32_t caller : callers_[file])
        for (std::uint32_t f : called_[caller]) add(f);
}

// A string variable filled from data, or used in a way not known, may hold links to labels. Where
// a text shows it, its links would be looked for from that file, so the labels within that file's
// reach are noted as possibly reached. Each variable takes two passes over its references: one to
// learn whether its content is unknown, one to find the texts.
void LabelMap::ShownUnknownText() {
    // Commands that fill a variable with a line of a data file.
    constexpr std::string_view kFromData[] = {"GETRANDOMTEXT", "READRANDOMLINE", "GETRANDOMNAME", "READRANDOMSTR",
                                              "GETLISTSTRING", "LOADVAR"};
    for (const std::string_view family : {std::string_view("S"), std::string_view("S$")})
        for (const Variable* v : index_.VariablesOf(family)) {
            bool unknown = false;
            for (const std::uint32_t r : v->refs) {
                const Reference& ref = index_.refs[r];
                const std::string_view word = index_.commands[ref.command];
                if (word == "text") continue;
                if (ref.role == Role::Unknown ||
                    (Writes(ref.role) && std::find(std::begin(kFromData), std::end(kFromData), word) != std::end(kFromData)))
                    unknown = true;
            }
            if (!unknown) continue;
            for (const std::uint32_t r : v->refs) {
                if (index_.commands[index_.refs[r].command] != "text") continue;
                ForReachOf(index_.FileOf(r), [&](std::uint32_t f) {
                    std::vector<std::string>& starts = computedStarts_[f];
                    // The empty start fits each name, so no label of this file can be called
                    // unreached with certainty.
                    if (std::find(starts.begin(), starts.end(), std::string()) == starts.end()) starts.emplace_back();
                });
            }
        }
}

// Expects the name without its marks. A start fits when the name begins with it, so "SHOP_" takes
// shop_1 but not shop; a known value has to equal the whole name.
bool LabelMap::ComputedMayReach(std::uint32_t file, std::string_view nameBytes) const {
    std::string name;
    AppendCapitals(name, nameBytes);
    if (const auto it = computedStarts_.find(file); it != computedStarts_.end())
        for (const std::string& start : it->second)
            if (name.compare(0, start.size(), start) == 0) return true;
    if (const auto it = computedNames_.find(file); it != computedNames_.end())
        return std::find(it->second.begin(), it->second.end(), name) != it->second.end();
    return false;
}

std::span<const std::uint32_t> LabelMap::ValuesOf(std::uint32_t place) const {
    const auto it = values_.find(place);
    if (it == values_.end()) return {};
    return it->second;
}

// Gives the places that write the labels a jump's variable can hold, or nothing when even one
// write is not understood. An empty answer therefore means not known, and the caller falls back to
// the target's fixed start. A partial list would make labels look unreached that the variable may
// still name.
std::vector<std::uint32_t> LabelMap::ValuePlaces(const Place& place) {
    // Only a target that is one variable's value, nothing around it.
    std::string_view target = Target(place);
    while (!target.empty() && static_cast<unsigned char>(target.back()) <= ' ') target.remove_suffix(1);
    const std::string_view pasted = NameAsPasted(target);
    if (pasted.size() == target.size() || target.rfind("<$", 0) != 0) return {};
    // A label is kept in a string variable: S12 or S$返回.
    const auto parsed = ParseVariableName(Decoded(pasted));
    if (!parsed || (parsed->family != "S" && parsed->family != "S$")) return {};
    // Noted before the checks below, so a variable that jumps use is listed even when its values
    // cannot be told.
    const std::string identity = AsciiUpper(parsed->name);
    if (std::find(jumpValueNames_.begin(), jumpValueNames_.end(), identity) == jumpValueNames_.end())
        jumpValueNames_.push_back(identity);
    // A name computed in its family, or a command that fills a run of it, may write it too.
    if (HasComputedNames(index_, parsed->family) || HasRuns(index_, parsed->family)) return {};
    const auto v = index_.lookup.find(identity);
    if (v == index_.lookup.end()) return {};
    std::vector<std::uint32_t> out;
    for (const std::uint32_t r : index_.variables[v->second].refs) {
        const Reference& ref = index_.refs[r];
        if (ref.role == Role::Read) continue;
        const std::uint32_t refFile = index_.FileOf(r);
        if (refFile == place.file && ref.line == Use(place).line) continue;  // the jump itself
        if (ref.role != Role::Write) return {};  // what a role not known or a read-write puts there is not known
        // The write must be a MOV of a written target on that line.
        const std::uint32_t file = refFile;
        // Works because the places are listed by file and, within a file, by line; the search
        // lands on the first place of the written line.
        const auto at = std::lower_bound(places_.begin(), places_.end(), std::make_pair(file, ref.line),
                                         [&](const Place& p, const std::pair<std::uint32_t, std::uint32_t>& w) {
                                             return std::make_pair(p.file, Use(p).line) < w;
                                         });
        std::uint32_t found = kNone;
        for (auto it = at; it != places_.end() && it->file == file && Use(*it).line == ref.line; ++it)
            if (Use(*it).Form() == LabelForm::Value && !Use(*it).computed && Word(*it) == "MOV")
                found = static_cast<std::uint32_t>(it - places_.begin());
        // A write with no fixed label on its line, such as one that copies another variable, makes
        // the whole answer unknown.
        if (found == kNone) return {};
        out.push_back(found);
    }
    return out;
}

bool LabelMap::ComputedMayReach(std::uint32_t label) const {
    std::string key;
    if (!KeyOf(index_.LabelName(label), key)) return false;
    return ComputedMayReach(labelFile_[label], std::string_view(key).substr(key.find('\n') + 1));
}

// Both sides go through PathKey, so a path is found however its folding differs from the file's. A
// path IncludeTarget refuses and one no file of the index has both give kNone.
std::uint32_t LabelMap::FileByPath(std::string_view written) const {
    const auto target = IncludeTarget(index_.serverRoot, written);
    if (!target) return kNone;
    const auto it = fileByKey_.find(platform::PathKey(target->second));
    return it == fileByKey_.end() ? kNone : it->second;
}

// The label of key `key` in `file`: in `block` first, then outside blocks, then any.
std::uint32_t LabelMap::InFile(std::uint32_t key, std::uint32_t file, std::uint32_t block) const {
    const auto first = fileKeys_.begin() + fileKeyStart_[file], end = fileKeys_.begin() + fileKeyStart_[file + 1];
    // Label 0 is the lowest number there is, so the search lands on the key's first label in this
    // file.
    const auto from = std::lower_bound(first, end, std::make_pair(key, std::uint32_t(0)));
    if (from == end || from->first != key) return kNone;
    std::uint32_t outside = kNone;
    for (auto it = from; it != end && it->first == key; ++it) {
        const std::uint32_t l = it->second;
        // With labels 10 in block 2, 14 outside and 20 in block 3, a jump from block 3 gets 20 and
        // one from block 5 gets 14. Without 14, the jump from block 5 gets 10, the first. So kNone
        // means the file has no label of the key at all.
        if (labelBlock_[l] == block) return l;
        if (labelBlock_[l] == 0 && outside == kNone) outside = l;
    }
    return outside != kNone ? outside : from->second;
}

bool LabelMap::FileHasKey(std::uint32_t file, std::uint32_t key) const {
    const auto first = fileKeys_.begin() + fileKeyStart_[file], end = fileKeys_.begin() + fileKeyStart_[file + 1];
    const auto at = std::lower_bound(first, end, std::make_pair(key, std::uint32_t(0)));
    return at != end && at->first == key;
}

// A miss also clears the place, so a chain of tries ends either with the first hit or with no
// label and Reach::None.
bool LabelMap::Found(Place& place, std::uint32_t label, Reach reach) {
    place.label = label;
    place.reach = label == kNone ? Reach::None : reach;
    return label != kNone;
}

// The order of the files decides between several that have the label. Block 0 asks for one outside
// blocks first.
std::uint32_t LabelMap::FirstIn(std::uint32_t key, const std::vector<std::uint32_t>& files) const {
    for (std::uint32_t f : files)
        if (const std::uint32_t l = InFile(key, f, 0); l != kNone) return l;
    return kNone;
}

// Each kind of jump has its own places to look, and the first hit wins. AddComputed follows the
// same division for targets made at run time; a change to where a kind looks belongs in both, or
// labels such jumps can reach would be reported as unreached.
void LabelMap::Resolve(Place& place, std::uint32_t key, std::uint32_t calledFile) const {
    const LabelUse& use = Use(place);
    auto found = [&](std::uint32_t label, Reach reach) { return Found(place, label, reach); };
    auto firstIn = [&](const std::vector<std::uint32_t>& files) { return FirstIn(key, files); };
    if (use.Form() == LabelForm::Call) {
        if (calledFile != kNone) found(InFile(key, calledFile, 0), Reach::CallTarget);
        return;
    }
    if (use.lua || use.Form() == LabelForm::Run) {
        ResolveLua(place, key, calledFile);
        return;
    }
    // The server runs these by name: a Lua server's global functions too.
    if (use.Form() == LabelForm::Timer) {
        if (!found(firstIn(qManage_), Reach::Server)) found(FirstGlobal(key), Reach::Global);
        return;
    }
    if (Word(place) == "#AUTORUN") {
        if (!found(firstIn(robotManage_), Reach::Server) && !found(firstIn(qManage_), Reach::Server))
            found(FirstGlobal(key), Reach::Global);
        return;
    }
    // Ordinary jumps try the script's surroundings first; the commands below turn to the server's
    // own files only when that fails.
    if (ResolveFrom(place, key, place.file, use.line)) return;
    // These commands' labels may be QManage's (GMEXECUTE StartQuest @x, GROUPMOVE map @x,
    // HCALL player @x).
    const std::string_view word = Word(place);
    if (word == "GMEXECUTE" || word == "GROUPMOVE" || word == "GROUPMAPMOVE" || word == "HCALL") {
        if (!found(firstIn(qManage_), Reach::Server)) found(FirstGlobal(key), Reach::Global);
        return;
    }
    // A main-screen button's link and a progress bar's labels run in the item-trigger file.
    if (word == "ADDBUTTON" || word == "SHOWPROGRESSBARDLG") {
        found(firstIn(triggerFiles_), Reach::Server);
        return;
    }
    // A link on a command line may be text put into a variable and shown elsewhere, so it is
    // looked for again from where it is shown.
    if (use.onCommandLine && use.Form() == LabelForm::Link) ResolveShown(place, key);
}

// Searches as if the jump stood at the given file and line, which need not be the place's own:
// ResolveShown passes the spot where the text is shown. Nearest comes first: the file, its
// callers, the files it calls, then the files its callers call.
bool LabelMap::ResolveFrom(Place& place, std::uint32_t key, std::uint32_t file, std::uint32_t line) const {
    auto found = [&](std::uint32_t label, Reach reach) { return Found(place, label, reach); };
    auto firstIn = [&](const std::vector<std::uint32_t>& files) { return FirstIn(key, files); };
    const auto at = index_.LabelAt(file, line);
    const std::uint32_t block = at ? labelBlock_[*at] : 0;
    // InFile may fall back to another block, so the reach is told from the label it returned. A
    // jump outside blocks has block 0, and finding a label outside blocks then counts as
    // Reach::Block.
    if (const std::uint32_t l = InFile(key, file, block); l != kNone)
        return found(l, labelBlock_[l] == block ? Reach::Block : Reach::File);
    if (found(firstIn(callers_[file]), Reach::Caller)) return true;
    if (found(firstIn(called_[file]), Reach::Called)) return true;
    for (std::uint32_t caller : callers_[file])
        if (found(firstIn(called_[caller]), Reach::Sibling)) return true;
    return false;
}

void LabelMap::ResolveShown(Place& place, std::uint32_t key) const {
    const LabelUse& use = Use(place);
    // The string variable the line writes: S12, S$x.
    const std::uint32_t first = place.file < index_.fileFirstRef.size() ? index_.fileFirstRef[place.file] : 0;
    const std::uint32_t end = place.file + 1 < index_.fileFirstRef.size() ? index_.fileFirstRef[place.file + 1]
                                                                       : static_cast<std::uint32_t>(index_.refs.size());
    // Relies on a file's references standing in line order.
    const auto from = std::lower_bound(index_.refs.begin() + first, index_.refs.begin() + end, use.line,
                                       [](const Reference& r, std::uint32_t line) { return r.line < line; });
    for (auto r = from; r != index_.refs.begin() + end && r->line == use.line; ++r) {
        if (!Writes(r->role)) continue;
        const auto ref = static_cast<std::uint32_t>(r - index_.refs.begin());
        for (const std::string_view family : {std::string_view("S"), std::string_view("S$")})
            for (const Variable* v : index_.VariablesOf(family)) {
                // The reference's number ties it to its variable; this needs each variable's refs
                // in ascending order.
                if (!std::binary_search(v->refs.begin(), v->refs.end(), ref)) continue;
                for (const std::uint32_t shown : v->refs) {
                    if (!Reads(index_.refs[shown].role) && index_.refs[shown].role != Role::Unknown) continue;
                    Place at = place;
                    if (ResolveFrom(at, key, index_.FileOf(shown), index_.refs[shown].line)) {
                        place.label = at.label;
                        place.reach = Reach::Shown;
                        return;
                    }
                    // Shown on a main-screen button: run in the item-trigger file.
                    if (index_.commands[index_.refs[shown].command] == "ADDBUTTON" &&
                        Found(place, FirstIn(key, triggerFiles_), Reach::Shown))
                        return;
                }
            }
    }
}

// The key of a target: its name as written, else without what follows a "(" (a link's
// arguments, <去/@x(2,C13)>), a "#" (996's parameters, link=@x#参数=3) or a "&" (arguments the
// label reads with $SCRIPTPARAM, @x&1&2) or a blank (a link's name runs to its ">": <去/@x 说明>
// finds [@x] where no [@x 说明] is); "@@x" finds [@x] too. kNone when no label has it.
std::uint32_t LabelMap::TargetKey(std::string_view target, std::string& buffer) const {
    if (!KeyOf(target, buffer)) return kNone;
    auto lookup = [&](const std::string& key) {
        auto it = keyIds_.find(key);
        // Dropping the first byte turns the marks "@@" into "@" and leaves the name alone.
        if (it == keyIds_.end() && key.compare(0, 3, "@@\n") == 0) it = keyIds_.find(key.substr(1));
        return it == keyIds_.end() ? kNone : it->second;
    };
    if (const std::uint32_t key = lookup(buffer); key != kNone) return key;
    const std::size_t name = buffer.find('\n') + 1;
    // Each cut starts again from the full name, and the order of this list decides, not the order
    // in the text: @x 1(2) is tried as "X 1" before "X".
    for (const char cut : {'(', '#', '&', ' ', '\t'}) {
        // Starts one past the name's first byte, so a cut cannot leave an empty name. For
        // @x(2,C13) the name begins at 2 and the "(" is found at 3, which leaves the key of @x.
        const std::size_t at = buffer.find(cut, name + 1);
        if (at == std::string::npos) continue;
        if (const std::uint32_t key = lookup(buffer.substr(0, at)); key != kNone) return key;
    }
    return kNone;
}

std::string_view LabelMap::ReachName(Reach reach) {
    switch (reach) {
        case Reach::None: return "none";
        case Reach::Block: return "block";
        case Reach::File: return "file";
        case Reach::Caller: return "caller";
        case Reach::Called: return "called";
        case Reach::Sibling: return "sibling";
        case Reach::CallTarget: return "call";
        case Reach::Server: return "server";
        case Reach::Shown: return "shown";
        case Reach::Global: return "global";
    }
    // Reached only by a value outside the enumeration.
    return "none";
}

// Follows the key's chain, which the constructor built in ascending label order, so files come in
// index order and labels in the order they stand.
std::vector<std::uint32_t> LabelMap::Definitions(std::string_view typed) const {
    std::string buffer;
    const std::uint32_t key = KeyId(typed, buffer);
    std::vector<std::uint32_t> out;
    if (key == kNone) return out;
    for (std::uint32_t l = keyFirst_[key]; l != kNone; l = keyNext_[l]) out.push_back(l);
    return out;
}

// Compares key texts rather than numbers, because a target that no label has was never given a
// number. It goes through all the places on each question.
std::vector<std::uint32_t> LabelMap::Unreached(std::string_view typed) const {
    std::vector<std::uint32_t> out;
    std::string wanted, key;
    if (!KeyOf(typed, wanted)) return out;
    for (std::uint32_t p = 0; p < places_.size(); ++p)
        if (places_[p].label == kNone && KeyOf(Target(places_[p]), key) && key == wanted) out.push_back(p);
    return out;
}

std::span<const std::uint32_t> LabelMap::PlacesOf(std::uint32_t label) const {
    // placeStart_ has one entry more than there are labels, so the last label still has an end to
    // read. The range includes places that reach the label as a further caller's.
    if (label + 1 >= placeStart_.size()) return {};
    return std::span<const std::uint32_t>(placeList_).subspan(placeStart_[label], placeStart_[label + 1] - placeStart_[label]);
}

}  // namespace tolvane::index
