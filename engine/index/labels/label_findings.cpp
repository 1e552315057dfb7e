#include "index/labels/label_findings.h"

#include "index/labels/npc_list.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/ascii.h"
#include "core/gbk_bytes.h"
#include "index/labels/label_findings_lua.h"
#include "index/readers/text/label_forms.h"
#include "platform/platform.h"

namespace tolvane::index {

namespace {

constexpr std::size_t kFilesNamed = 2;  // a missing label's sentence names this many files looked through

std::string CommandOf(const VarIndex& index, const LabelUse& use) {
    switch (use.Form()) {
        case LabelForm::Link: return "link";
        case LabelForm::Button: return "button";
        default: return std::string(index.LabelWord(use));
    }
}

// A place's finding with where it stands.
Finding PlaceFinding(FindingKind kind, const VarIndex& index, const LabelMap& labels, const LabelMap::Place& place) {
    const LabelUse& use = labels.Use(place);
    Finding f;
    f.kind = kind;
    f.file = place.file;
    f.line = use.line;
    f.subject = Decoded(labels.Target(place));
    f.command = CommandOf(index, use);
    f.section = Decoded(index.LabelNameAt(place.file, use.line));
    return f;
}

void AddLookedIn(Finding& f, const VarIndex& index, std::uint32_t file, std::vector<std::uint32_t>& seen) {
    if (std::find(seen.begin(), seen.end(), file) != seen.end()) return;
    seen.push_back(file);
    if (seen.size() - 1 > kFilesNamed) {
        ++f.moreLookedIn;
        return;
    }
    if (!f.lookedIn.empty()) f.lookedIn += '\n';
    f.lookedIn += platform::DecodeFileName(index.files[file].relative);
}

// Where a place that found no label looked: the files besides its own, as LabelMap searches them.
void LookedIn(Finding& f, const VarIndex& index, const LabelMap& labels, const LabelMap::Place& place) {
    const LabelUse& use = labels.Use(place);
    std::vector<std::uint32_t> seen{place.file};
    auto add = [&](std::uint32_t file) { AddLookedIn(f, index, file, seen); };
    if (use.Form() == LabelForm::Timer) {
        for (std::uint32_t file : labels.QManageFiles()) add(file);
    } else if (index.LabelWord(use) == "#AUTORUN") {
        for (std::uint32_t file : labels.RobotManageFiles()) add(file);
        for (std::uint32_t file : labels.QManageFiles()) add(file);
    } else {
        for (std::uint32_t file : labels.Callers(place.file)) add(file);
        for (std::uint32_t file : labels.Called(place.file)) add(file);
        for (std::uint32_t caller : labels.Callers(place.file))
            for (std::uint32_t file : labels.Called(caller)) add(file);
    }
}

// A file the server runs only when a #CALL brings it in (QuestDiary, Function_def).
bool CalledOnly(const VarIndex& index, std::uint32_t file) {
    const std::string_view path = index.files[file].relative;
    const std::size_t envir = path.find('/', path.find('/') + 1);  // past "Mir200/Envir"
    if (envir == std::string_view::npos) return false;
    const std::string_view folder = path.substr(envir + 1, path.find('/', envir + 1) - envir - 1);
    auto is = [&](std::string_view name) {
        if (folder.size() != name.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if ((folder[i] | 0x20) != (name[i] | 0x20)) return false;
        return true;
    };
    return is("questdiary") || is("function_def") || is("funtion_def");
}

// The files up the #CALL chain of `file` (its callers, theirs, and so on) and the files those
// call: a called file runs inside the NPC that calls its caller.
std::vector<std::uint32_t> CallChain(const LabelMap& labels, std::uint32_t file) {
    std::vector<std::uint32_t> chain{file};
    std::unordered_set<std::uint32_t> reach{file};
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (std::uint32_t caller : labels.Callers(chain[i]))
            if (reach.insert(caller).second) chain.push_back(caller);
    for (std::size_t i = 0, callers = chain.size(); i < callers; ++i)
        for (std::uint32_t called : labels.Called(chain[i]))
            if (reach.insert(called).second) chain.push_back(called);
    std::sort(chain.begin(), chain.end());
    return chain;
}

// Whether a label of `key` is in one of `files` (sorted), looking through whichever is fewer.
bool KeyInFiles(const LabelMap& labels, std::uint32_t key, const std::vector<std::uint32_t>& files) {
    if (labels.CountWithKey(key) < files.size()) {
        for (std::uint32_t l = labels.FirstWithKey(key); l != LabelMap::kNone; l = labels.NextWithKey(l))
            if (std::binary_search(files.begin(), files.end(), labels.FileOf(l))) return true;
        return false;
    }
    for (std::uint32_t f : files)
        if (labels.FileHasKey(f, key)) return true;
    return false;
}

// The server's own NPC files, QFunction-0.txt, QMapEvent-0.txt, QMission-0.txt …: it enters
// their labels by name on its events.
bool ServerNpcFile(std::string_view path) {
    const std::string_view name = path.substr(path.rfind('/') + 1);
    constexpr std::string_view kEnd = "-0.txt";
    if (name.size() <= kEnd.size() + 1 || (name[0] != 'Q' && name[0] != 'q')) return false;
    for (std::size_t i = 0; i < kEnd.size(); ++i)
        if ((name[name.size() - kEnd.size() + i] | 0x20) != (kEnd[i] | 0x20)) return false;
    for (std::size_t i = 1; i < name.size() - kEnd.size(); ++i)
        if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z'))) return false;
    return true;
}

// A name's characters: GBK's are one or two bytes.
std::vector<std::string_view> Characters(std::string_view s) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = IsGbkLead(s[i]) && i + 1 < s.size() ? 2 : 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// A digit, or a Chinese numeral (GBK): 零一二三四五六七八九十百.
bool IsDigitCharacter(std::string_view c) {
    if (c.size() == 1) return IsDigit(c[0]);
    static constexpr std::string_view kNumerals[] = {"\xC1\xE3", "\xD2\xBB", "\xB6\xFE", "\xC8\xFD",
                                                     "\xCB\xC4", "\xCE\xE5", "\xC1\xF9", "\xC6\xDF",
                                                     "\xB0\xCB", "\xBE\xC5", "\xCA\xAE", "\xB0\xD9"};
    return std::find(std::begin(kNumerals), std::end(kNumerals), c) != std::end(kNumerals);
}

// Whether `a` becomes `b` by one character changed, added or left out. A digit that differs
// makes another label of a numbered set (@Q421 and [@Q422], 一层 and 二层), not a slip.
bool OneSlipApart(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    const std::vector<std::string_view>& longer = a.size() >= b.size() ? a : b;
    const std::vector<std::string_view>& shorter = a.size() >= b.size() ? b : a;
    if (longer.size() - shorter.size() > 1) return false;
    std::size_t i = 0;
    while (i < shorter.size() && shorter[i] == longer[i]) ++i;
    if (i == longer.size()) return false;  // the same
    if (longer.size() == shorter.size()) {
        if (IsDigitCharacter(longer[i]) && IsDigitCharacter(shorter[i])) return false;
        return std::equal(shorter.begin() + i + 1, shorter.end(), longer.begin() + i + 1);
    }
    if (IsDigitCharacter(longer[i])) return false;
    return std::equal(shorter.begin() + i, shorter.end(), longer.begin() + i + 1);
}

// A label of `files` with the target's marks whose name is one slip away from the target's
// (names in capitals), written as the script has it; "" when none. Short names are left out:
// one character away from a name of two is any other name.
std::string NearestLabel(const VarIndex& index, const std::pair<std::string, std::string>& target,
                         const std::vector<std::uint32_t>& files) {
    const std::vector<std::string_view> wanted = Characters(target.second);
    if (wanted.size() < 3) return {};
    for (std::uint32_t f : files) {
        const std::uint32_t first = f < index.fileFirstLabel.size() ? index.fileFirstLabel[f] : 0;
        const std::uint32_t end = f + 1 < index.fileFirstLabel.size() ? index.fileFirstLabel[f + 1]
                                                                      : static_cast<std::uint32_t>(index.labels.size());
        for (std::uint32_t l = first; l < end; ++l) {
            const auto parsed = LabelMap::Parse(index.LabelName(l));
            if (parsed && parsed->first == target.first && OneSlipApart(Characters(parsed->second), wanted))
                return Decoded(index.LabelName(l));
        }
    }
    return {};
}

// The missing label of a place in a Lua file or of a run, where it is sure: a target made at
// run time, one the server handles, one a Lua function or a label of any file may be (which file
// keeps its functions to itself is the engine's way as far as it is known), is none. A run of a
// Lua function (CALLLUA file @fn) needs it in its file or among the global functions; a run of a
// text label (callscript) needs it in its file or the files #CALL joins to it.
void LuaMissing(const VarIndex& index, const LabelMap& labels, const LuaLabelRules& lua, const ServerLabels& server,
                const LabelMap::Place& place, std::unordered_map<std::string, std::size_t>& said, std::vector<Finding>& out) {
    const LabelUse& use = labels.Use(place);
    if (use.computed || use.Form() == LabelForm::Value || use.onCommandLine) return;
    const auto parsed = LabelMap::Parse(labels.Target(place));
    if (!parsed || server.Handles(parsed->first, parsed->second)) return;
    const auto p = static_cast<std::uint32_t>(&place - labels.Places().data());
    const std::uint32_t key = labels.KeyOfPlace(p);
    Finding f = PlaceFinding(FindingKind::MissingLabel, index, labels, place);
    f.count = 1;
    if (use.Form() == LabelForm::Run) {
        const std::uint32_t file = labels.FileOfRun(use);
        if (file == LabelMap::kNone) {
            std::string name = platform::ScriptPathToFileName(index.RunFile(use));
            const std::string_view extension = use.runsText ? ".txt" : ".lua";
            if (name.size() < 4 || AsciiUpper(name.substr(name.size() - 4)) != AsciiUpper(extension)) name += extension;
            // One of that name in a folder of Market_def may be the one.
            if (lua.MarketFileNamed(name)) return;
            f.lookedIn = "Mir200/Envir/Market_Def/" + platform::DecodeFileName(name);
            f.noSuchFile = true;
        } else {
            if (use.runsText ? key != LabelMap::kNone && KeyInFiles(labels, key, CallChain(labels, file)) : lua.MayBeMade(parsed->second))
                return;
            f.lookedIn = platform::DecodeFileName(index.files[file].relative);
            f.luaFunction = !use.runsText;
            if (key != LabelMap::kNone)
                for (std::uint32_t l = labels.FirstWithKey(key); l != LabelMap::kNone; l = labels.NextWithKey(l))
                    if (labels.FileOf(l) != file && (index.files[labels.FileOf(l)].kind == FileKind::Lua) != use.runsText) {
                        f.definedIn = platform::DecodeFileName(index.files[labels.FileOf(l)].relative);
                        break;
                    }
        }
    } else {
        // A name with "." or ":" may be a table's function, which the index does not follow.
        if (key != LabelMap::kNone || lua.MayBeMade(parsed->second) ||
            parsed->second.find_first_of(".:") != std::string::npos)
            return;
        if (use.Form() == LabelForm::Link || use.Form() == LabelForm::Button)
            if (const FileDetails* d = index.files[place.file].details.get();
                d && std::find(d->namesUsed.begin(), d->namesUsed.end(), parsed->second) != d->namesUsed.end())
                return;
        f.luaFunction = true;
    }
    // Once per file and target (and file run), at its first place.
    const std::string saidKey = std::to_string(place.file) + "\n" + parsed->first + "\n" + parsed->second + "\n" +
                             std::string(index.RunFile(use));
    if (const auto it = said.find(saidKey); it != said.end()) {
        ++out[it->second].count;
        return;
    }
    said.emplace(saidKey, out.size());
    out.push_back(std::move(f));
}

void AddFindings(const VarIndex& index, const LabelMap& labels, const Profile& profile, std::vector<Finding>& out);

}  // namespace

void AddLabelFindings(const VarIndex& index, const LabelMap& labels, const Profile& profile, std::vector<Finding>& out) {
    const std::size_t first = out.size();
    AddFindings(index, labels, profile, out);
    MarkFilesNotRun(index, labels, out, first);
}

namespace {

void AddFindings(const VarIndex& index, const LabelMap& labels, const Profile& profile, std::vector<Finding>& out) {
    const ServerLabels& server = profile.ServerLabelsOf();
    // A file that runs only when called, and that no chain of #CALLs from a file the server
    // runs brings in, is either dead or loaded in a way the index does not know (996 loads
    // QuestDiary\Mobile beside its NPCs): its jumps and labels are not judged.
    std::vector<bool> orphan(index.files.size(), true);
    std::vector<std::uint32_t> run;
    for (std::uint32_t f = 0; f < index.files.size(); ++f)
        if (!CalledOnly(index, f)) orphan[f] = false, run.push_back(f);
    for (std::size_t i = 0; i < run.size(); ++i)
        for (std::uint32_t called : labels.Called(run[i]))
            if (orphan[called]) orphan[called] = false, run.push_back(called);
    const LuaLabelRules lua(index, labels);
    for (std::uint32_t f = 0; f < index.files.size(); ++f)
        if (index.files[f].kind == FileKind::Lua) orphan[f] = !lua.Runs(f);
    std::vector<bool> computedSaid(index.files.size(), false);
    // A target missing from a file is said once there, at its first place, with their count.
    std::unordered_map<std::string, std::size_t> missingSaid;  // key -> finding in `out`
    std::unordered_map<std::string, std::size_t> luaSaid;      // the same for Lua places and runs, by file
    std::uint32_t missingFile = LabelMap::kNone, chainFile = LabelMap::kNone;
    std::vector<std::uint32_t> chain;
    // What a file's merchant list names are the merchant's functions, which the server runs: a
    // link to one of those needs no label (file, a line break, marks and name in capitals).
    std::unordered_set<std::string> listed;
    for (const LabelMap::Place& place : labels.Places())
        if (labels.Use(place).Form() == LabelForm::List)
            if (const auto parsed = LabelMap::Parse(labels.Target(place)))
                listed.insert(std::to_string(place.file) + "\n" + parsed->first + parsed->second);
    for (const LabelMap::Place& place : labels.Places()) {
        if (place.label != LabelMap::kNone || orphan[place.file]) continue;
        const auto p = static_cast<std::uint32_t>(&place - labels.Places().data());
        const LabelUse& use = labels.Use(place);
        const LabelForm form = use.Form();
        if (use.lua || form == LabelForm::Run) {
            LuaMissing(index, labels, lua, server, place, luaSaid, out);
            continue;
        }
        // A merchant's list names functions, and a label kept in a variable is not a jump (but
        // for the value of a jump that only ever takes written targets: one that no file
        // defines is missing); a link on a command line is text kept or sent, and runs where a
        // dialog shows it.
        if (form == LabelForm::Value && labels.GivesJumpValue(p)) {
            const auto parsed = LabelMap::Parse(labels.Target(place));
            if (parsed && labels.KeyOfPlace(p) == LabelMap::kNone && !server.Handles(parsed->first, parsed->second)) {
                Finding f = PlaceFinding(FindingKind::MissingLabel, index, labels, place);
                f.count = 1;
                out.push_back(std::move(f));
            }
            continue;
        }
        if (form == LabelForm::List || form == LabelForm::Value || use.onCommandLine) continue;
        // A jump to a variable's value that only written targets give leads to those.
        if (use.computed && !labels.ValuesOf(p).empty()) continue;
        if (use.computed) {
            if (!computedSaid[place.file]) {
                computedSaid[place.file] = true;
                out.push_back(PlaceFinding(FindingKind::ComputedLabel, index, labels, place));
            }
            continue;
        }
        const auto parsed = LabelMap::Parse(labels.Target(place));
        if (!parsed || server.Handles(parsed->first, parsed->second)) continue;
        if (!listed.empty() && listed.count(std::to_string(place.file) + "\n" + parsed->first + parsed->second)) continue;
        if (missingFile != place.file) {
            missingFile = place.file;
            missingSaid.clear();
        }
        std::string said = parsed->first + "\n" + parsed->second;
        if (const auto it = missingSaid.find(said); it != missingSaid.end()) {
            ++out[it->second].count;
            continue;
        }
        const std::uint32_t called = form == LabelForm::Call ? labels.FileOfCalledPath(index.CalledFile(use)) : LabelMap::kNone;
        // A #CALL of a file that is not there is a missing include already.
        if (form == LabelForm::Call && called == LabelMap::kNone) continue;
        const std::uint32_t key = labels.KeyOfPlace(p);
        // The server runs these by name, a Lua function too.
        if (const std::string_view word = index.LabelWord(use);
            (form == LabelForm::Timer || word == "#AUTORUN" || word == "GMEXECUTE" || word == "GROUPMOVE" ||
             word == "GROUPMAPMOVE" || word == "HCALL") &&
            lua.MayBeFunction(key, parsed->second))
            continue;
        // A called file runs inside the NPC that calls its caller: a label of any file up the
        // chain, or called from one, may be the target.
        if (form != LabelForm::Call && key != LabelMap::kNone) {
            if (chainFile != place.file) {
                chainFile = place.file;
                chain = CallChain(labels, place.file);
            }
            if (KeyInFiles(labels, key, chain)) continue;
        }
        Finding f = PlaceFinding(FindingKind::MissingLabel, index, labels, place);
        f.count = 1;
        if (form == LabelForm::Call) {
            f.lookedIn = platform::DecodeFileName(index.files[called].relative);
            f.nearest = NearestLabel(index, *parsed, {called});
        } else {
            LookedIn(f, index, labels, place);
            if (chainFile != place.file) {
                chainFile = place.file;
                chain = CallChain(labels, place.file);
            }
            f.nearest = NearestLabel(index, *parsed, chain);
            for (const std::uint32_t file : chain)
                if (const FileDetails* d = index.files[file].details.get();
                    d && std::find(d->bareSections.begin(), d->bareSections.end(), parsed->second) != d->bareSections.end())
                    f.writtenBare = true;
        }
        // A label of that name elsewhere, out of the place's reach (a text script's, not a
        // Lua function).
        if (key != LabelMap::kNone)
            for (std::uint32_t l = labels.FirstWithKey(key); l != LabelMap::kNone; l = labels.NextWithKey(l))
                if (labels.FileOf(l) != place.file && index.files[labels.FileOf(l)].kind != FileKind::Lua) {
                    f.definedIn = platform::DecodeFileName(index.files[labels.FileOf(l)].relative);
                    break;
                }
        missingSaid.emplace(std::move(said), out.size());
        out.push_back(std::move(f));
    }
    // A called file runs inside each file that calls it: a jump there that finds its label in
    // a caller needs it in every caller that #CALLs the section the jump stands in.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> callsOf;  // section label -> #CALL places
    for (std::uint32_t q = 0; q < labels.Places().size(); ++q) {
        const LabelMap::Place& call = labels.Places()[q];
        if (call.label != LabelMap::kNone && labels.Use(call).Form() == LabelForm::Call) callsOf[call.label].push_back(q);
    }
    std::unordered_set<std::uint64_t> callerSaid;  // #CALL place and key
    for (std::uint32_t p = 0; p < labels.Places().size(); ++p) {
        const LabelMap::Place& place = labels.Places()[p];
        const std::uint32_t key = labels.KeyOfPlace(p);
        if (place.reach != LabelMap::Reach::Caller || key == LabelMap::kNone) continue;
        // A link kept in a variable runs where a dialog or a button shows it, not where the
        // file is #CALLed: it needs no label in the callers.
        if (labels.Use(place).onCommandLine) continue;
        // GMEXECUTE … @x and the like run QManage's label where a caller has none.
        const std::string_view word = labels.Word(place);
        if ((word == "GMEXECUTE" || word == "GROUPMOVE" || word == "GROUPMAPMOVE" || word == "HCALL") &&
            KeyInFiles(labels, key, labels.QManageFiles()))
            continue;
        const LabelUse& use = labels.Use(place);
        const auto section = index.LabelAt(place.file, use.line);
        if (!section) continue;
        const auto calls = callsOf.find(*section);
        if (calls == callsOf.end()) continue;
        for (const std::uint32_t q : calls->second) {
            const LabelMap::Place& call = labels.Places()[q];
            if (orphan[call.file] || !callerSaid.insert(std::uint64_t(q) << 32 | key).second) continue;
            if (KeyInFiles(labels, key, CallChain(labels, call.file))) continue;
            Finding f = PlaceFinding(FindingKind::MissingLabel, index, labels, call);
            f.subject = Decoded(labels.Target(place));
            f.jumpFile = platform::DecodeFileName(index.files[place.file].relative);
            f.jumpLine = use.line;
            f.count = 1;
            out.push_back(std::move(f));
        }
    }
    // Which names the places of each file give: a place in a { } block's lines before its
    // first label counts as standing outside blocks, so a label that another block of the
    // same file also has may be its target (when in doubt, a label counts as reached).
    std::vector<std::uint64_t> named;
    named.reserve(labels.Places().size());
    for (std::uint32_t p = 0; p < labels.Places().size(); ++p)
        if (const std::uint32_t key = labels.KeyOfPlace(p); key != LabelMap::kNone)
            named.push_back(std::uint64_t(labels.Places()[p].file) << 32 | key);
    std::sort(named.begin(), named.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> duplicates;  // file and line
    for (const Finding& f : out)
        if (f.kind == FindingKind::DuplicateLabel && f.file) duplicates.emplace_back(*f.file, f.line);
    std::sort(duplicates.begin(), duplicates.end());
    std::vector<bool> serverFile(index.files.size(), false);
    for (std::uint32_t f = 0; f < index.files.size(); ++f) serverFile[f] = index.files[f].fromTriggerFile;
    for (std::uint32_t f : labels.QManageFiles()) serverFile[f] = true;
    for (std::uint32_t f = 0; f < index.files.size(); ++f)
        if (ServerNpcFile(index.files[f].relative)) serverFile[f] = true;
    // A file that #CALLs a file that is not there may have its labels reached from it.
    std::vector<bool> callsMissing(index.files.size(), false);
    std::unordered_map<std::uint32_t, bool> missingPath;  // a called path as written (labelNames) -> not there
    for (const LabelMap::Place& place : labels.Places()) {
        const LabelUse& use = labels.Use(place);
        if (use.Form() != LabelForm::Call) continue;
        const auto [it, added] = missingPath.emplace(use.word, false);
        if (added) it->second = labels.FileOfCalledPath(index.CalledFile(use)) == LabelMap::kNone;
        if (it->second) callsMissing[place.file] = true;
    }
    for (std::uint32_t l = 0; l < labels.LabelCount(); ++l) {
        if (!labels.PlacesOf(l).empty()) continue;
        const std::uint32_t file = labels.FileOf(l);
        // A Lua function is not unreached for want of a link: the server and other Lua code
        // call functions by name in more ways than the index follows. A label a Lua place names
        // may be where it leads.
        if (index.files[file].kind == FileKind::Lua || labels.NamedFromLua(labels.KeyOfLabel(l))) continue;
        // The item-trigger file, QManage.txt and the server's other Q files hold labels it
        // enters by name.
        if (serverFile[file] || orphan[file] || callsMissing[file]) continue;
        const std::string_view name = index.LabelName(l);
        const auto parsed = LabelMap::Parse(name);
        if (!parsed || server.Enters(parsed->first, parsed->second)) continue;
        if (labels.ComputedMayReach(l)) continue;
        if (std::binary_search(named.begin(), named.end(), std::uint64_t(file) << 32 | labels.KeyOfLabel(l))) continue;
        // A second definition in the same scope is a duplicate label, said as such.
        if (std::binary_search(duplicates.begin(), duplicates.end(), std::make_pair(file, index.labels[l].line))) continue;
        Finding f;
        f.kind = FindingKind::UnreachedLabel;
        f.file = file;
        f.line = index.labels[l].line;
        f.subject = Decoded(name);
        out.push_back(std::move(f));
    }
}

}  // namespace

}  // namespace tolvane::index
