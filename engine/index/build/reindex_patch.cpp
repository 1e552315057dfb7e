// The re-index patch: a few files of an index made before read again and spliced in.
#include "index/build/reindex_patch.h"

#include <tuple>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "core/fast_decode.h"
#include "core/messages.h"
#include "index/build/build_parts.h"
#include "index/build/lua_tables.h"
#include "index/labels/label_findings.h"
#include "scan/text_lines.h"

namespace tolvane::index::build {

namespace {

// A re-index of a few files of an index made before, whose list of files stays as it was. The
// references, labels, includes and findings of the other files are copied as they are; those
// of the few are made anew; and what depends on all of them (each variable's references and
// counts, the variables' order and findings, the item triggers) is brought up to date from the
// difference. It gives up, leaving the work to a re-index that goes through every file, wherever
// the result might not be what a full index gives: a file that cannot be read now, includes
// that changed, a named variable whose first spelling went away.
class Patch {
public:
    Patch(const VarIndex& prev, const IndexOptions& options, const Profile& profile, const Letters& letters)
        : p_(prev), options_(options), profile_(profile), letters_(letters) {}

    // Whether `prev` was made to be re-indexed, in full, of this server with this engine, and
    // its store of lines has room left.
    static bool Fits(const VarIndex& prev, const std::string& serverRoot, const Profile& profile) {
        return prev.reindexable && !prev.cancelled && prev.serverRoot == serverRoot && prev.engine == profile.name &&
               prev.texts.BlockCount() <= 2 * prev.fullBlocks + 16 &&
               prev.commands.size() + 4096 < VarIndex::kMaxCommands &&
               // A Lua file's places depend on the name tables of every Lua file: what each gave
               // is kept, or the build reads them all again.
               (prev.luaNames ||
                std::none_of(prev.files.begin(), prev.files.end(), [](const IndexedFile& f) { return f.kind == FileKind::Lua; }));
    }

    // The files to read again after the system named `paths` (native): those it named whose
    // stamp changed, and those never kept (a link, a file that could not be read). Nothing when
    // a path tells of a change that no patch follows: a script file or folder come or gone, a
    // folder of scripts changed.
    std::optional<std::vector<std::uint32_t>> FromNotifications(const std::vector<std::string>& paths) {
        std::string root = fs_.NativePath(p_.serverRoot);
        while (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.pop_back();
        std::vector<bool> named(p_.files.size());
        for (const std::string& path : paths) {
            // The watcher watches below the server folder alone: a path elsewhere is spelled
            // otherwise than the index spells the folder, and no path it names can be trusted.
            if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
                (path[root.size()] != '/' && path[root.size()] != '\\'))
                return std::nullopt;
            std::string relative = platform::EnginePathOfNative(path.substr(root.size() + 1));
            std::replace(relative.begin(), relative.end(), '\\', '/');
            bool known = false, otherCase = false;
            for (std::uint32_t f = 0; f < p_.files.size() && !known; ++f) {
                const std::string& file = p_.files[f].relative;
                if (file.size() != relative.size()) continue;
                if (file == relative) named[f] = known = true;
                else otherCase = otherCase || SameFolded(file, relative);
            }
            // A file spelled in another case (renamed so, or named so by an include) has its
            // place in the order by its name: a full look.
            if (!known && (otherCase || !Unread(relative))) return std::nullopt;
        }
        std::vector<std::uint32_t> changed;
        for (std::uint32_t f = 0; f < p_.files.size(); ++f) {
            const auto& before = p_.files[f].stamp;
            // Files an include pulls in from outside Mir200\Envir lie where no watch sees them.
            if (!before || (named[f] && EditorText(options_, p_.FilePath(f)))) {
                changed.push_back(f);
            } else if (named[f] || !StartsFolded(p_.files[f].relative, "Mir200/Envir/")) {
                const auto now = fs_.Stamp(p_.FilePath(f));
                if (!now) return std::nullopt;  // gone, or no file now
                if (*now != *before) changed.push_back(f);
            }
        }
        return changed;
    }

    // The new index with the files `changedFiles` (in order) read again, or nothing. A changed
    // Lua file's names may change those of other Lua files (a name table's entry, the field a
    // call uses): they are read again too.
    std::optional<VarIndex> Run(const std::vector<std::uint32_t>& changedFiles) {
        const VarIndex& p = p_;
        if (!IncludeFindingsHold()) return std::nullopt;
        std::vector<std::uint32_t> changed = changedFiles;
        std::shared_ptr<const LuaNames> lua = p.luaNames;
        if (lua && std::any_of(changed.begin(), changed.end(), [&](std::uint32_t f) { return p.files[f].kind == FileKind::Lua; })) {
            std::vector<std::uint32_t> also;
            lua = RegatherNameTables(p, options_, letters_, fs_, changed, also);
            if (!lua) return std::nullopt;
            changed.insert(changed.end(), also.begin(), also.end());
            std::sort(changed.begin(), changed.end());
        }
        letters_.nameTables = lua ? &lua->server : nullptr;
        VarIndex n;
        n.serverRoot = p.serverRoot;
        n.engine = p.engine;
        n.profile = std::make_shared<const Profile>(profile_);
        n.reindexable = true;
        n.luaNames = std::move(lua);
        n.fullBlocks = p.fullBlocks;
        n.directoriesRead = p.directoriesRead;
        n.walkedFiles = p.walkedFiles;
        n.lua = p.lua;
        n.filesRead = changed.size();
        n.texts.Continue(p.texts);
        n.commands = p.commands;
        TextStore::Writer writer(n.texts);

        // ---- the changed files, read and scanned ----
        const auto prevVariables = static_cast<std::uint32_t>(p.variables.size());
        std::vector<Read> read(changed.size());
        std::unordered_map<std::string, std::uint16_t> commandIds;
        for (std::uint16_t c = 0; c < p.commands.size(); ++c) commandIds.emplace(p.commands[c], c);
        for (std::size_t k = 0; k < changed.size(); ++k) {
            Read& r = read[k];
            r.file = changed[k];
            if (!ReadFile(r, writer)) return std::nullopt;
            for (const std::string& word : r.scan.commands) {
                auto it = commandIds.find(word);
                if (it == commandIds.end()) {
                    if (n.commands.size() + 2 >= VarIndex::kMaxCommands) return std::nullopt;
                    it = commandIds.emplace(word, static_cast<std::uint16_t>(n.commands.size())).first;
                    n.commands.push_back(word);
                }
                r.commands.push_back(it->second);
            }
            r.variables.reserve(r.scan.refs.size());
            for (const FoundRef& found : r.scan.refs) {
                if (found.computed) {
                    r.variables.push_back(kNone);
                    continue;
                }
                const auto v = VariableOf(found, r.scan);
                if (!v) return std::nullopt;
                r.variables.push_back(*v);
            }
        }
        const auto allVariables = static_cast<std::uint32_t>(prevVariables + fresh_.size());

        // ---- each variable's references: those gone, those added ----
        // The references of changed file k were [oldBegin[k], oldEnd[k]) and are `count[k]` now.
        std::vector<std::uint32_t> oldBegin(changed.size()), oldEnd(changed.size());
        for (std::size_t k = 0; k < changed.size(); ++k) {
            oldBegin[k] = p.fileFirstRef[changed[k]];
            oldEnd[k] = changed[k] + 1 < p.fileFirstRef.size() ? p.fileFirstRef[changed[k] + 1]
                                                              : static_cast<std::uint32_t>(p.refs.size());
        }
        std::vector<Uses> uses(allVariables);
        std::vector<std::uint32_t> total(allVariables, 0);
        std::vector<bool> firstGone(prevVariables, false);
        for (std::uint32_t v = 0; v < prevVariables; ++v) {
            const Variable& pv = p.variables[v];
            uses[v] = {pv.reads, pv.writes, pv.unknown};
            total[v] = static_cast<std::uint32_t>(pv.refs.size());
            std::size_t k = 0;
            for (const std::uint32_t r : pv.refs) {
                while (k < changed.size() && r >= oldEnd[k]) ++k;
                if (k == changed.size()) break;
                if (r < oldBegin[k]) continue;
                const Role role = p.refs[r].role;
                uses[v].reads -= Reads(role);
                uses[v].writes -= Writes(role);
                uses[v].unknown -= role == Role::Unknown;
                --total[v];
                if (r == pv.refs.front()) firstGone[v] = true;
            }
        }
        // The new places: the references before changed file k move by shift[k].
        std::vector<std::int64_t> shift(changed.size() + 1, 0);
        for (std::size_t k = 0; k < changed.size(); ++k)
            shift[k + 1] = shift[k] + static_cast<std::int64_t>(read[k].scan.refs.size()) - (oldEnd[k] - oldBegin[k]);
        // Added references as (variable, new place), and each variable's first one.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> added;
        std::vector<std::uint32_t> firstAdded(allVariables, kNone);
        std::vector<std::string_view> firstSpelling(allVariables);
        for (std::size_t k = 0; k < changed.size(); ++k) {
            const Read& r = read[k];
            const auto begin = static_cast<std::uint32_t>(oldBegin[k] + shift[k]);
            for (std::size_t i = 0; i < r.scan.refs.size(); ++i) {
                const std::uint32_t v = r.variables[i];
                if (v == kNone) continue;
                const Role role = r.scan.refs[i].role;
                uses[v].reads += Reads(role);
                uses[v].writes += Writes(role);
                uses[v].unknown += role == Role::Unknown;
                ++total[v];
                const auto at = static_cast<std::uint32_t>(begin + i);
                added.emplace_back(v, at);
                if (firstAdded[v] == kNone) {
                    firstAdded[v] = at;
                    if (r.scan.refs[i].kind != FamilyKind::Numbered) firstSpelling[v] = r.scan.Name(r.scan.refs[i].number);
                }
            }
        }
        std::stable_sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        auto mapped = [&](std::uint32_t r) {  // an old reference not in a changed file: its new place
            const std::size_t k = static_cast<std::size_t>(std::upper_bound(oldEnd.begin(), oldEnd.end(), r) - oldEnd.begin());
            return static_cast<std::uint32_t>(r + shift[k]);
        };

        // ---- the variables: names, order ----
        std::vector<Variable> vars(allVariables);
        std::vector<bool> moved(allVariables, false);  // to be placed again: new, or its name changed
        for (std::uint32_t v = 0; v < prevVariables; ++v) {
            if (!total[v]) continue;
            const Variable& pv = p.variables[v];
            vars[v].name = pv.name;
            if (pv.kind == FamilyKind::Numbered) continue;
            // A named variable is shown as its first reference spells it.
            std::uint32_t keptFirst = kNone, keptOld = kNone;
            for (const std::uint32_t r : pv.refs) {
                const std::size_t k = static_cast<std::size_t>(std::upper_bound(oldEnd.begin(), oldEnd.end(), r) - oldEnd.begin());
                if (k < changed.size() && r >= oldBegin[k]) continue;
                keptFirst = mapped(r);
                keptOld = r;
                break;
            }
            std::string spelling;
            if (firstAdded[v] != kNone && (keptFirst == kNone || firstAdded[v] < keptFirst)) {
                spelling = Spelled(pv.kind, firstSpelling[v]);
            } else if (firstGone[v]) {
                auto spelled = SpelledAt(p, p.refs[keptOld], pv);
                if (!spelled) return std::nullopt;
                spelling = std::move(*spelled);
            } else {
                continue;
            }
            if (spelling != pv.name) {
                vars[v].name = std::move(spelling);
                moved[v] = true;
            }
        }
        for (std::uint32_t j = 0; j < fresh_.size(); ++j) {
            vars[prevVariables + j] = std::move(fresh_[j]);
            moved[prevVariables + j] = true;
        }
        for (std::uint32_t v = 0; v < allVariables; ++v) {
            if (v < prevVariables) {
                const Variable& pv = p.variables[v];
                vars[v].family = pv.family;
                vars[v].kind = pv.kind;
                vars[v].number = pv.number;
            }
            vars[v].reads = uses[v].reads;
            vars[v].writes = uses[v].writes;
            vars[v].unknown = uses[v].unknown;
        }
        const VariableOrder by(profile_);
        std::vector<std::uint32_t> staying, placed;
        for (std::uint32_t v = 0; v < allVariables; ++v) {
            if (!total[v]) continue;
            (moved[v] ? placed : staying).push_back(v);
        }
        std::vector<int> rank(allVariables);
        std::vector<std::string> key(allVariables);
        for (const std::uint32_t v : placed) rank[v] = by.Rank(vars[v]), key[v] = by.Key(vars[v]);
        auto before = [&](std::uint32_t a, std::uint32_t b) {
            return VariableOrder::Before(vars[a], rank[a], key[a], vars[b], rank[b], key[b]);
        };
        std::sort(placed.begin(), placed.end(), before);
        std::vector<bool> ranked(allVariables, false);
        for (const std::uint32_t v : placed) ranked[v] = true;
        std::vector<std::uint32_t> order;
        order.reserve(staying.size() + placed.size());
        {
            auto from = staying.begin();
            for (const std::uint32_t v : placed) {
                auto at = std::upper_bound(from, staying.end(), v, [&](std::uint32_t a, std::uint32_t b) {
                    if (!ranked[b]) rank[b] = by.Rank(vars[b]), key[b] = by.Key(vars[b]), ranked[b] = true;
                    return before(a, b);
                });
                order.insert(order.end(), from, at);
                order.push_back(v);
                from = at;
            }
            order.insert(order.end(), from, staying.end());
        }
        const bool sameVariables = placed.empty() && staying.size() == prevVariables;

        // ---- the references, labels and includes, file by file ----
        const std::size_t refCount = static_cast<std::size_t>(static_cast<std::int64_t>(p.refs.size()) + shift.back());
        // The references are most of an index. Where the caller allows it and few files
        // changed, the old index's table is taken and the changed files' references spliced
        // into it at the end, instead of a copy being made beside it.
        const bool takeRefs = options_.mayTakePrevious && changed.size() <= 8;
        std::vector<std::vector<Reference>> changedRefs(takeRefs ? changed.size() : 0);
        std::size_t refsSoFar = 0;  // references of the new index so far
        if (!takeRefs) {
            n.refs.reserve(refCount);
            platform::PreferLargePages(n.refs.data(), n.refs.capacity() * sizeof(Reference));
        }
        n.files = p.files;
        n.fileFirstRef.resize(p.files.size());
        n.fileFirstLabel.resize(p.files.size());
        n.fileFirstLabelUse.resize(p.files.size());
        n.labelUses.reserve(p.labelUses.size() + 64);
        n.fileFirstInclude.resize(p.files.size());
        n.labelNames = p.labelNames;
        std::unordered_map<std::string_view, std::uint32_t> labelNameIds;
        std::size_t k = 0;
        std::uint32_t fromFile = 0;
        auto copyUpTo = [&](std::uint32_t endFile) {  // files [fromFile, endFile) as they were
            if (endFile == fromFile) return;
            const std::uint32_t refBegin = p.fileFirstRef[fromFile];
            const std::uint32_t refEnd = endFile < p.fileFirstRef.size() ? p.fileFirstRef[endFile] : static_cast<std::uint32_t>(p.refs.size());
            const std::uint32_t labelBegin = p.fileFirstLabel[fromFile];
            const std::uint32_t labelEnd = endFile < p.fileFirstLabel.size() ? p.fileFirstLabel[endFile] : static_cast<std::uint32_t>(p.labels.size());
            const std::uint32_t useBegin = p.LabelUsesOf(fromFile).first;
            const std::uint32_t useEnd = p.LabelUsesOf(endFile - 1).second;
            const std::uint32_t includeBegin = p.fileFirstInclude[fromFile];
            const std::uint32_t includeEnd = endFile < p.fileFirstInclude.size() ? p.fileFirstInclude[endFile] : static_cast<std::uint32_t>(p.includes.size());
            const auto refMove = static_cast<std::int64_t>(refsSoFar) - refBegin;
            const auto labelMove = static_cast<std::int64_t>(n.labels.size()) - labelBegin;
            const auto includeMove = static_cast<std::int64_t>(n.includes.size()) - includeBegin;
            const auto useMove = static_cast<std::int64_t>(n.labelUses.size()) - useBegin;
            for (std::uint32_t f = fromFile; f < endFile; ++f) {
                n.fileFirstRef[f] = static_cast<std::uint32_t>(p.fileFirstRef[f] + refMove);
                n.fileFirstLabel[f] = static_cast<std::uint32_t>(p.fileFirstLabel[f] + labelMove);
                n.fileFirstInclude[f] = static_cast<std::uint32_t>(p.fileFirstInclude[f] + includeMove);
                n.fileFirstLabelUse[f] = static_cast<std::uint32_t>(p.LabelUsesOf(f).first + useMove);
            }
            CopyLabelBlocks(p.labelBlocks, labelBegin, labelEnd, labelMove, n.labelBlocks);
            if (!takeRefs) n.refs.insert(n.refs.end(), p.refs.begin() + refBegin, p.refs.begin() + refEnd);
            refsSoFar += refEnd - refBegin;
            n.labels.insert(n.labels.end(), p.labels.begin() + labelBegin, p.labels.begin() + labelEnd);
            n.labelUses.insert(n.labelUses.end(), p.labelUses.begin() + useBegin, p.labelUses.begin() + useEnd);
            n.includes.insert(n.includes.end(), p.includes.begin() + includeBegin, p.includes.begin() + includeEnd);
        };
        std::vector<Finding> changedFindings;
        for (; k < changed.size(); ++k) {
            Read& r = read[k];
            const std::uint32_t f = r.file;
            copyUpTo(f);
            fromFile = f + 1;
            n.fileFirstRef[f] = static_cast<std::uint32_t>(refsSoFar);
            n.fileFirstLabel[f] = static_cast<std::uint32_t>(n.labels.size());
            n.fileFirstInclude[f] = static_cast<std::uint32_t>(n.includes.size());
            n.fileFirstLabelUse[f] = static_cast<std::uint32_t>(n.labelUses.size());
            FileDetails& details = r.details;
            std::size_t lastComputed = changedFindings.size();
            for (std::size_t i = 0; i < r.scan.refs.size(); ++i) {
                const FoundRef& found = r.scan.refs[i];
                const Reference ref = ReferenceOf(found, r.commands[found.command]);
                (takeRefs ? changedRefs[k] : n.refs).push_back(ref);
                ++refsSoFar;
                if (found.computed) {
                    ComputedFinding(r.scan, i > 0 ? &r.scan.refs[i - 1] : nullptr, found, f, changedFindings, lastComputed);
                    NoteComputed(details, found.letter, ref.role);
                } else if (found.startsRun && found.kind == FamilyKind::Numbered) {
                    AddLetter(details.runs, found.letter);
                }
            }
            for (const FoundLoopWrite& loop : r.scan.loopWrites) changedFindings.push_back(LoopFinding(loop, f));
            details.customWrites = r.scan.computedCustomWrites;
            auto labelName = [&](std::string_view written) {
                auto name = labelNameIds.find(written);
                if (name == labelNameIds.end()) {
                    name = labelNameIds.emplace(written, static_cast<std::uint32_t>(n.labelNames.size())).first;
                    n.labelNames.push_back(writer.Add(written));
                }
                return name->second;
            };
            AddLabelBlocks(r.scan, static_cast<std::uint32_t>(n.labels.size()), n.labelBlocks);
            for (const FoundLabel& label : r.scan.labels) n.labels.push_back({label.line, labelName(r.scan.Name(label.name))});
            AddLabelUses(r.scan, n.labelUses, labelName);
            FromLabels(r.scan, f, n.texts, changedFindings, details.triggerLabels);
            for (const FoundInclude& inc : r.scan.includes) n.includes.emplace_back(inc.line, writer.Add(inc.path));
            if (details.partial) {
                Finding u;
                u.kind = FindingKind::Unreadable;
                u.file = f;
                u.line = details.partial->first;
                u.said = details.partial->second;
                u.text = English(u.said);
                changedFindings.push_back(std::move(u));
            }
            for (Finding& finding : r.includeFindings) changedFindings.push_back(std::move(finding));
            IndexedFile& file = n.files[f];
            file.stamp = r.stamp;
            details.bareSections = r.scan.bareSections;
            details.npcFiles = r.scan.npcFiles;
            details.madeFunctions = r.scan.madeFunctions;
            details.namesUsed = r.scan.namesUsed;
            for (const FoundLoad& load : r.scan.loads) details.loads.emplace_back(load.path, load.computed);
            const bool none = details.triggerLabels.empty() && !details.partial && details.computed.empty() && details.runs.empty() &&
                              details.bareSections.empty() && details.customWrites.empty() && details.madeFunctions.empty() &&
                              details.namesUsed.empty() && details.loads.empty() && details.npcFiles.empty();
            file.details = none ? nullptr : std::make_shared<const FileDetails>(std::move(details));
        }
        copyUpTo(static_cast<std::uint32_t>(p.files.size()));
        if (takeRefs) {
            // From the last changed file back, so that each old place is still where p says.
            std::vector<Reference>& refs = const_cast<VarIndex&>(p).refs;
            if (refs.capacity() < refCount) refs.reserve(refCount + refCount / 64);
            for (std::size_t k = changed.size(); k-- > 0;) {
                const std::uint32_t f = changed[k];
                const std::uint32_t oldBegin = p.fileFirstRef[f];
                const std::uint32_t oldEnd = f + 1 < p.fileFirstRef.size() ? p.fileFirstRef[f + 1] : static_cast<std::uint32_t>(refs.size());
                const std::size_t common = std::min<std::size_t>(oldEnd - oldBegin, changedRefs[k].size());
                std::copy_n(changedRefs[k].begin(), common, refs.begin() + oldBegin);
                if (changedRefs[k].size() > common)
                    refs.insert(refs.begin() + oldEnd, changedRefs[k].begin() + static_cast<std::ptrdiff_t>(common), changedRefs[k].end());
                else
                    refs.erase(refs.begin() + oldBegin + static_cast<std::ptrdiff_t>(common), refs.begin() + oldEnd);
            }
            n.refs = std::move(refs);
        }

        // ---- each variable's list ----
        std::vector<std::uint32_t> newPlace(allVariables, kNone);
        for (std::uint32_t i = 0; i < order.size(); ++i) newPlace[order[i]] = i;
        std::size_t listed = 0;
        for (const std::uint32_t v : order) listed += total[v];
        n.refOrder.reserve(listed);
        platform::PreferLargePages(n.refOrder.data(), n.refOrder.capacity() * sizeof(std::uint32_t));
        std::vector<std::uint32_t> firstOf(order.size() + 1);
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            const std::uint32_t v = order[i];
            firstOf[i] = static_cast<std::uint32_t>(n.refOrder.size());
            auto add = std::lower_bound(added.begin(), added.end(), v, [](const auto& a, std::uint32_t x) { return a.first < x; });
            if (v < prevVariables) {
                std::size_t c = 0;
                std::int64_t move = 0;
                for (const std::uint32_t r : p.variables[v].refs) {
                    while (c < changed.size() && r >= oldEnd[c]) move = shift[++c];
                    if (c < changed.size() && r >= oldBegin[c]) continue;
                    const auto at = static_cast<std::uint32_t>(r + move);
                    while (add != added.end() && add->first == v && add->second < at) n.refOrder.push_back((add++)->second);
                    n.refOrder.push_back(at);
                }
            }
            while (add != added.end() && add->first == v) n.refOrder.push_back((add++)->second);
        }
        firstOf[order.size()] = static_cast<std::uint32_t>(n.refOrder.size());
        n.variables.reserve(order.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            n.variables.push_back(std::move(vars[order[i]]));
            n.variables.back().refs = std::span<const std::uint32_t>(n.refOrder.data() + firstOf[i], firstOf[i + 1] - firstOf[i]);
        }

        // ---- item triggers, families, findings ----
        std::vector<bool> isChanged(p.files.size(), false);
        for (const std::uint32_t f : changed) isChanged[f] = true;
        for (const Trigger& t : p.triggers)
            if (!isChanged[t.file]) n.triggers.push_back(t);
        for (const std::uint32_t f : changed)
            if (TriggersCount(n.files[f]) && n.files[f].details)
                for (const Trigger& t : n.files[f].details->triggerLabels) n.triggers.push_back(t);
        std::sort(n.triggers.begin(), n.triggers.end(), [](const Trigger& a, const Trigger& b) {
            return std::tie(a.number, a.file, a.line) < std::tie(b.number, b.file, b.line);
        });
        std::string computedReads, computedWrites;
        std::vector<FamilyKind> customWrites;
        for (const IndexedFile& file : n.files) {
            if (!file.details) continue;
            for (const char c : file.details->computed) AddFamily(n.computedFamilies, c);
            for (const char c : file.details->runs) AddFamily(n.runFamilies, c), AddLetter(computedWrites, c);
            for (const char c : file.details->computedReads) AddLetter(computedReads, c);
            for (const char c : file.details->computedWrites) AddLetter(computedWrites, c);
            for (const FamilyKind kind : file.details->customWrites)
                if (std::find(customWrites.begin(), customWrites.end(), kind) == customWrites.end()) customWrites.push_back(kind);
        }
        n.findings.reserve(p.findings.size() + changedFindings.size());
        if (sameVariables) {
            n.lookup = p.lookup;
        } else {
            for (std::uint32_t i = 0; i < n.variables.size(); ++i)
                n.lookup.emplace(AsciiUpper(Decoded(n.variables[i].name)), i);
        }
        // Where the changed files' labels, the places that lead to them and their writes of the
        // variables jumps take the values of are as they were, so are the label findings of the
        // whole server (the file list is the same).
        // The NPC list decides which files the server runs, which the findings say.
        const bool keepLabelFindings =
            options_.labelFindings && p.labelFindings && !p.labelFindingsPending && SameLabels(p, n, changed) &&
            SameJumpValueWrites(p, n, isChanged) &&
            std::none_of(changed.begin(), changed.end(), [&](std::uint32_t f) { return p.files[f].kind == FileKind::NpcList; });
        // Those of the index before stand until they are made (the file list is the same).
        const bool deferLabelFindings = !keepLabelFindings && options_.labelFindings && options_.deferLabelFindings && p.labelFindings;
        for (const Finding& f : p.findings) {
            if (IsLabelFinding(f.kind)) {
                if (keepLabelFindings || deferLabelFindings) n.findings.push_back(f);
                continue;
            }
            if (f.kind == FindingKind::NeverWritten || f.kind == FindingKind::NeverRead || f.kind == FindingKind::OutOfRange)
                continue;
            if (f.file && isChanged[*f.file]) continue;
            n.findings.push_back(f);
        }
        for (Finding& f : changedFindings) n.findings.push_back(std::move(f));
        VariableFindings(n, profile_, computedReads, computedWrites, customWrites);
        if (keepLabelFindings || deferLabelFindings) {
            n.jumpValueNames = p.jumpValueNames;
            n.labelFindingsPending = deferLabelFindings;
        } else if (options_.labelFindings) {
            const LabelMap labels(n);
            AddLabelFindings(n, labels, profile_, n.findings);
            n.jumpValueNames = labels.JumpValueNames();
        }
        n.labelFindings = options_.labelFindings;
        SortFindings(n.findings);
        n.complete = std::none_of(n.findings.begin(), n.findings.end(),
                                  [](const Finding& f) { return f.kind == FindingKind::Unreadable; });
        if (options_.progress) options_.progress(p.files.size(), p.files.size());
        return n;
    }

private:
    static constexpr std::uint32_t kNone = VarIndex::kNoVariable;

    // Whether files `changed` have the labels (line, name, block) and the places that lead to
    // labels (place, form, target, command) they had in `p`.
    // Whether the changed files write the variables jumps go to the values of as they did before:
    // where those jumps lead depends on every write of them.
    static bool SameJumpValueWrites(const VarIndex& p, const VarIndex& n, const std::vector<bool>& isChanged) {
        auto writes = [&](const VarIndex& x, const std::string& name) {
            std::vector<std::tuple<std::uint32_t, std::uint32_t, Role>> out;
            const auto v = x.lookup.find(name);
            if (v == x.lookup.end()) return out;
            for (const std::uint32_t r : x.variables[v->second].refs) {
                const std::uint32_t file = x.FileOf(r);
                if (file < isChanged.size() && isChanged[file] && x.refs[r].role != Role::Read)
                    out.emplace_back(file, x.refs[r].line, x.refs[r].role);
            }
            return out;
        };
        for (const std::string& name : p.jumpValueNames)
            if (writes(p, name) != writes(n, name)) return false;
        return true;
    }

    static bool SameLabels(const VarIndex& p, const VarIndex& n, const std::vector<std::uint32_t>& changed) {
        auto labelRange = [](const VarIndex& x, std::uint32_t f) {
            const std::uint32_t end = f + 1 < x.fileFirstLabel.size() ? x.fileFirstLabel[f + 1] : static_cast<std::uint32_t>(x.labels.size());
            return std::make_pair(x.fileFirstLabel[f], end);
        };
        for (const std::uint32_t f : changed) {
            const auto [pa, pz] = labelRange(p, f);
            const auto [na, nz] = labelRange(n, f);
            if (pz - pa != nz - na) return false;
            for (std::uint32_t i = 0; i < pz - pa; ++i)
                if (p.labels[pa + i].line != n.labels[na + i].line || p.LabelName(pa + i) != n.LabelName(na + i) ||
                    (p.LabelBlock(pa + i) == 0) != (n.LabelBlock(na + i) == 0) ||
                    (i > 0 && (p.LabelBlock(pa + i) == p.LabelBlock(pa + i - 1)) != (n.LabelBlock(na + i) == n.LabelBlock(na + i - 1))))
                    return false;
            const auto [pu, pv] = p.LabelUsesOf(f);
            const auto [nu, nv] = n.LabelUsesOf(f);
            if (pv - pu != nv - nu) return false;
            for (std::uint32_t i = 0; i < pv - pu; ++i) {
                const LabelUse& a = p.labelUses[pu + i];
                const LabelUse& b = n.labelUses[nu + i];
                if (a.line != b.line || a.column != b.column || a.formBits != b.formBits || a.computed != b.computed ||
                    a.callX != b.callX || a.onCommandLine != b.onCommandLine || a.lua != b.lua || a.runsText != b.runsText ||
                    p.LabelNameOf(a.target) != n.LabelNameOf(b.target) || p.LabelNameOf(a.word) != n.LabelNameOf(b.word))
                    return false;
            }
        }
        return true;
    }

    struct Read {
        std::uint32_t file = 0;
        FileScan scan;
        std::optional<platform::FileStamp> stamp;
        FileDetails details;
        std::vector<std::uint16_t> commands;   // each command word of the scan in the new index
        std::vector<std::uint32_t> variables;  // each reference's variable; kNone for a computed name
        std::vector<Finding> includeFindings;
    };

    // Reads and scans a changed file; false when it cannot be read, or its includes differ
    // from before, or something about them was found before.
    bool ReadFile(Read& r, TextStore::Writer& writer) {
        const std::string path = p_.FilePath(r.file);
        try {
            const std::string* edited = EditorText(options_, path);
            if (!edited) r.stamp = fs_.Stamp(path);  // before the read, as a full index takes it
            Slot slot;
            const std::string_view content = ScriptContent(edited ? std::string_view(*edited) : fs_.ReadInto(path, buffer_), path, slot, p_.files[r.file].kind);
            if (!ReaderOf(p_.files[r.file]).read(content, letters_, r.scan, &writer, options_.cancel)) return false;
            slot.scan.stopLine = r.scan.stopLine;
            slot.scan.stopWhy = r.scan.stopWhy;
            StoppedReader(slot, path);
            if (slot.partial) r.details.partial.emplace(slot.partialLine, std::move(*slot.partial));
        } catch (const FileError&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        InPlaceOrder(r.scan.refs);
        // Which Lua files' functions are global follows from every file's loads: those of a
        // changed file stay as they were, or a full index works it out again.
        {
            std::vector<std::pair<std::string, bool>> loads;
            for (const FoundLoad& load : r.scan.loads) loads.emplace_back(load.path, load.computed);
            const FileDetails* before = p_.files[r.file].details.get();
            if (loads != (before ? before->loads : std::vector<std::pair<std::string, bool>>())) return false;
        }
        const std::uint32_t first = p_.fileFirstInclude[r.file];
        const std::uint32_t end = r.file + 1 < p_.fileFirstInclude.size() ? p_.fileFirstInclude[r.file + 1]
                                                                          : static_cast<std::uint32_t>(p_.includes.size());
        if (end - first != r.scan.includes.size()) return false;
        for (std::uint32_t i = first; i < end; ++i)
            if (p_.texts.Get(p_.includes[i].second) != r.scan.includes[i - first].path) return false;
        // What was found of an include stays, at its line now (IncludeFindingsHold sees that it
        // still holds); what names a file's path in its text is made afresh by a full run.
        for (std::uint32_t i = first; i < end; ++i) {
            const Finding* finding = IncludeFinding(r.file, p_.includes[i].first);
            if (!finding) continue;
            if (finding->kind != FindingKind::MissingInclude) return false;
            r.includeFindings.push_back(*finding);
            r.includeFindings.back().line = r.scan.includes[i - first].line;
        }
        return true;
    }

    // A finding of file `file` about its include at `line`, if any.
    const Finding* IncludeFinding(std::uint32_t file, std::uint32_t line) const {
        auto it = std::lower_bound(p_.findings.begin(), p_.findings.end(), std::make_pair(file, line), [](const Finding& f, const auto& at) {
            return std::make_pair(f.file ? std::int64_t(*f.file) : -1, f.line) < std::make_pair(std::int64_t(at.first), at.second);
        });
        for (; it != p_.findings.end() && it->file == file && it->line == line; ++it)
            if (it->kind == FindingKind::MissingInclude || (it->kind == FindingKind::Unreadable && line > 0)) return &*it;
        return nullptr;
    }

    // Whether every include that was missing, or named a folder, still does.
    bool IncludeFindingsHold() {
        for (std::uint32_t f = 0; f < p_.files.size(); ++f) {
            const std::uint32_t first = p_.fileFirstInclude[f];
            const std::uint32_t end = f + 1 < p_.fileFirstInclude.size() ? p_.fileFirstInclude[f + 1]
                                                                        : static_cast<std::uint32_t>(p_.includes.size());
            for (std::uint32_t i = first; i < end; ++i) {
                const Finding* finding = IncludeFinding(f, p_.includes[i].first);
                if (!finding) continue;
                const auto target = IncludeTarget(p_.serverRoot, p_.texts.Get(p_.includes[i].second));
                if (!target) {
                    if (finding->kind == FindingKind::MissingInclude) return false;
                    continue;  // leads out of the server folder as written
                }
                if (fs_.Stamp(target->first)) return false;  // a file there now
                const bool folder = fs_.Enumerate(target->first + "\\", [](const platform::DirEntry&) {});
                if (folder != (finding->kind == FindingKind::Unreadable)) return false;
            }
        }
        return true;
    }

    // Whether a path below the server folder that the index does not have is of no matter to
    // it: not a script, nor a folder that holds scripts or may now.
    bool Unread(const std::string& relative) {
        // A folder above files of the index (moved, removed, made again), or the server's own.
        const std::string below = relative + "/";
        for (const IndexedFile& file : p_.files)
            if (StartsFolded(file.relative, below)) return false;
        const std::string key = platform::PathKey(relative);
        if (key == "MIR200" || key == "MIR200\\ENVIR") return false;
        static constexpr std::string_view kEnvirKey = "MIR200\\ENVIR\\";
        if (key.compare(0, kEnvirKey.size(), kEnvirKey) != 0) return true;
        const std::string_view rest = std::string_view(key).substr(kEnvirKey.size());
        const std::size_t cut = rest.find('\\');
        const std::string_view top = rest.substr(0, cut);
        const bool scriptFolder = std::find(std::begin(kScriptFolders), std::end(kScriptFolders), top) != std::end(kScriptFolders);
        if (cut == std::string_view::npos) return !scriptFolder && top != "MERCHANT.TXT";
        if (!scriptFolder) return true;
        // In a script folder: a script, or a folder that may hold some now.
        if (IsWalkedScript(relative)) return false;
        return !fs_.Enumerate(p_.serverRoot + relative + "\\", [](const platform::DirEntry&) {});
    }

    // The variable a reference names: of the index before, or a new one; nothing when that
    // cannot be told for sure.
    std::optional<std::uint32_t> VariableOf(const FoundRef& found, const FileScan& scan) {
        const std::string name = found.kind == FamilyKind::Numbered ? NumberedName(found.letter, found.number)
                                                                    : Spelled(found.kind, scan.Name(found.number));
        const auto prevVariables = static_cast<std::uint32_t>(p_.variables.size());
        if (auto it = p_.lookup.find(AsciiUpper(Decoded(name))); it != p_.lookup.end()) {
            const Variable& v = p_.variables[it->second];
            if (v.kind != found.kind || !NameTable::Same(v.name, name)) return std::nullopt;
            return it->second;
        }
        const auto next = static_cast<std::uint32_t>(prevVariables + fresh_.size());
        const std::uint32_t id = freshIds_.FindOrAdd(name, next);
        if (id == next) {
            Variable v;
            v.kind = found.kind;
            v.family = FamilyOf(found.kind, found.letter);
            v.number = found.kind == FamilyKind::Numbered ? found.number : 0;
            v.name = name;
            fresh_.push_back(std::move(v));
        }
        return id;
    }

    // Paths compared as the file system may: ASCII letters in any case, '/' and '\\' alike. It
    // may find two the same that a double-byte name tells apart; then the re-index takes the
    // longer way, never a wrong one.
    static char Folded(char c) { return c == '\\' ? '/' : AsciiUpper(c); }
    static bool SameFolded(std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Folded(x) == Folded(y); });
    }
    static bool StartsFolded(std::string_view path, std::string_view start) {
        return path.size() >= start.size() && SameFolded(path.substr(0, start.size()), start);
    }

    static void AddFamily(std::vector<std::string>& families, char letter) {
        const std::string family = NumberedFamily(letter);
        if (std::find(families.begin(), families.end(), family) == families.end()) families.push_back(family);
    }

    const VarIndex& p_;
    const IndexOptions& options_;
    const Profile& profile_;
    Letters letters_;  // with the name tables as the changed files give them
    platform::FileSystem fs_;
    std::string buffer_;
    std::vector<Variable> fresh_;  // variables the index before did not have
    NameTable freshIds_;
};

}  // namespace

bool PatchFits(const VarIndex& prev, const std::string& serverRoot, const Profile& profile) {
    return Patch::Fits(prev, serverRoot, profile);
}

std::optional<VarIndex> PatchNotified(const VarIndex& prev, const IndexOptions& options, const Profile& profile,
                                      const Letters& letters, const std::vector<std::string>& paths) {
    Patch patch(prev, options, profile, letters);
    if (const auto changed = patch.FromNotifications(paths)) return patch.Run(*changed);
    return std::nullopt;
}

std::optional<VarIndex> PatchFiles(const VarIndex& prev, const IndexOptions& options, const Profile& profile,
                                   const Letters& letters, const std::vector<std::uint32_t>& changed) {
    Patch patch(prev, options, profile, letters);
    return patch.Run(changed);
}

}  // namespace tolvane::index::build
