#include "index/labels.h"

#include <algorithm>

#include "index/build_parts.h"
#include "index/file_scan.h"

namespace tolvane::index {

namespace {

std::string Key(std::string_view marks, std::string_view upperName) {
    std::string key(marks);
    key += '\n';
    key += upperName;
    return key;
}

bool EndsWithFolded(std::string_view path, std::string_view tail) {
    return path.size() >= tail.size() && platform::PathKey(path.substr(path.size() - tail.size())) == platform::PathKey(tail);
}

void AddOnce(std::vector<std::uint32_t>& list, std::uint32_t file) {
    if (std::find(list.begin(), list.end(), file) == list.end()) list.push_back(file);
}

}  // namespace

std::optional<std::pair<std::string, std::string>> LabelMap::Parse(std::string_view typed) {
    while (!typed.empty() && static_cast<unsigned char>(typed.front()) <= ' ') typed.remove_prefix(1);
    while (!typed.empty() && static_cast<unsigned char>(typed.back()) <= ' ') typed.remove_suffix(1);
    if (typed.size() >= 2 && typed.front() == '[' && typed.back() == ']') typed = typed.substr(1, typed.size() - 2);
    const std::string_view marks = TargetMarks(typed);
    if (marks.empty() || marks.size() > 2) return std::nullopt;
    std::string_view name = TargetName(typed);
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= ' ') name.remove_prefix(1);
    if (name.empty() || IsBlankTarget(typed)) return std::nullopt;
    return std::make_pair(std::string(marks), UpperScript(name));
}

LabelMap::LabelMap(const VarIndex& index) : index_(index) {
    const auto files = static_cast<std::uint32_t>(index.files.size());
    labelFile_.resize(index.labels.size());
    labelBlock_.resize(index.labels.size());
    for (std::uint32_t f = 0; f < files; ++f) {
        fileByKey_.emplace(platform::PathKey(index.files[f].relative), f);
        if (EndsWithFolded(index.files[f].relative, "Robot_def/RobotManage.txt")) robotManage_.push_back(f);
        if (EndsWithFolded(index.files[f].relative, "MapQuest_def/QManage.txt")) qManage_.push_back(f);
        const std::uint32_t first = f < index.fileFirstLabel.size() ? index.fileFirstLabel[f] : 0;
        const std::uint32_t end = f + 1 < index.fileFirstLabel.size() ? index.fileFirstLabel[f + 1]
                                                                      : static_cast<std::uint32_t>(index.labels.size());
        const FileLabels* info = index.files[f].labelInfo.get();
        for (std::uint32_t l = first; l < end; ++l) {
            labelFile_[l] = f;
            labelBlock_[l] = info ? info->Block(l - first) : 0;
            if (const auto parsed = Parse(index.LabelName(l))) byName_[Key(parsed->first, parsed->second)].push_back(l);
        }
    }
    // Which file calls which, from the #CALL lines that name a label.
    callers_.resize(files);
    called_.resize(files);
    for (std::uint32_t f = 0; f < files; ++f) {
        const FileLabels* info = index.files[f].labelInfo.get();
        if (!info) continue;
        for (std::uint32_t u = 0; u < info->uses.size(); ++u) {
            places_.push_back({f, u, kNone, Reach::None});
            const LabelUse& use = info->uses[u];
            if (use.form != LabelForm::Call) continue;
            const std::uint32_t target = FileByPath(info->CalledFile(use));
            if (target == kNone || target == f) continue;
            AddOnce(called_[f], target);
            AddOnce(callers_[target], f);
        }
    }
    placesOf_.resize(index.labels.size());
    for (std::uint32_t p = 0; p < places_.size(); ++p) {
        Resolve(places_[p]);
        if (places_[p].label != kNone) placesOf_[places_[p].label].push_back(p);
    }
}

std::uint32_t LabelMap::FileByPath(std::string_view written) const {
    const auto target = build::IncludeTarget(index_.serverRoot, written);
    if (!target) return kNone;
    const auto it = fileByKey_.find(platform::PathKey(target->second));
    return it == fileByKey_.end() ? kNone : it->second;
}

// The label of `candidates` in `file`: in `block` first, then outside blocks, then any.
std::uint32_t LabelMap::InFile(const std::vector<std::uint32_t>& candidates, std::uint32_t file, std::uint32_t block) const {
    std::uint32_t outside = kNone, any = kNone;
    for (std::uint32_t l : candidates) {
        if (labelFile_[l] != file) continue;
        if (labelBlock_[l] == block) return l;
        if (labelBlock_[l] == 0 && outside == kNone) outside = l;
        if (any == kNone) any = l;
    }
    return outside != kNone ? outside : any;
}

void LabelMap::Resolve(Place& place) const {
    const LabelUse& use = Use(place);
    if (use.computed) return;
    const auto parsed = Parse(Target(place));
    if (!parsed) return;
    auto it = byName_.find(Key(parsed->first, parsed->second));
    if (it == byName_.end() && parsed->first == "@@") it = byName_.find(Key("@", parsed->second));
    if (it == byName_.end()) return;
    const std::vector<std::uint32_t>& candidates = it->second;
    auto found = [&](std::uint32_t label, Reach reach) {
        place.label = label;
        place.reach = label == kNone ? Reach::None : reach;
        return label != kNone;
    };
    auto firstIn = [&](const std::vector<std::uint32_t>& files) {
        for (std::uint32_t f : files)
            if (const std::uint32_t l = InFile(candidates, f, 0); l != kNone) return l;
        return kNone;
    };
    if (use.form == LabelForm::Call) {
        const std::uint32_t target = FileByPath(index_.files[place.file].labelInfo->CalledFile(use));
        if (target != kNone) found(InFile(candidates, target, 0), Reach::CallTarget);
        return;
    }
    if (use.form == LabelForm::Timer) {
        found(firstIn(qManage_), Reach::Server);
        return;
    }
    if (Word(place) == "#AUTORUN") {
        if (!found(firstIn(robotManage_), Reach::Server)) found(firstIn(qManage_), Reach::Server);
        return;
    }
    const auto at = index_.LabelAt(place.file, use.line);
    const std::uint32_t block = at ? labelBlock_[*at] : 0;
    if (const std::uint32_t l = InFile(candidates, place.file, block); l != kNone) {
        found(l, labelBlock_[l] == block ? Reach::Block : Reach::File);
        return;
    }
    if (found(firstIn(callers_[place.file]), Reach::Caller)) return;
    if (found(firstIn(called_[place.file]), Reach::Called)) return;
    for (std::uint32_t caller : callers_[place.file])
        if (found(firstIn(called_[caller]), Reach::Sibling)) return;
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
    }
    return "none";
}

std::vector<std::uint32_t> LabelMap::Definitions(std::string_view typed) const {
    const auto parsed = Parse(typed);
    if (!parsed) return {};
    const auto it = byName_.find(Key(parsed->first, parsed->second));
    return it == byName_.end() ? std::vector<std::uint32_t>() : it->second;
}

const std::vector<std::uint32_t>& LabelMap::PlacesOf(std::uint32_t label) const {
    return label < placesOf_.size() ? placesOf_[label] : none_;
}

}  // namespace tolvane::index
