// The full index: walks the script folders, reads and scans every file on every core, follows
// the includes, and makes the variables, their references, the item triggers and the findings.
#include "index/var_index.h"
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
#include "core/ascii.h"
#include "core/messages.h"
#include "core/prefetch.h"
#include "index/readers/text/commands.h"
#include "index/readers/reader.h"
#include "scan/collect.h"
#include "scan/text_lines.h"
#include "index/build/lua_globals.h"
#include "index/build/lua_tables.h"
#include "index/build/build_parts.h"
#include "index/labels/label_findings.h"
#include "index/build/parallel_scan.h"
#include "index/build/reindex_patch.h"

namespace tolvane::index {

namespace build {

namespace {

class Builder {
public:
    Builder(const std::string& serverRoot, const IndexOptions& options, const Profiles& profiles)
        : options_(options),
          profile_(options.profile ? *options.profile : profiles.Default()),
          letters_(Letters::For(profile_, profiles.All())) {
        index_.serverRoot = serverRoot;
        if (!index_.serverRoot.empty() && index_.serverRoot.back() != '\\' &&
            index_.serverRoot.back() != '/')
            index_.serverRoot += '\\';
        index_.engine = profile_.name;
        index_.profile = std::make_shared<const Profile>(profile_);
        rootReal_ = fs_.RealPath(index_.serverRoot);
        index_.commands.push_back("text");
        commandIds_.emplace("text", 0);
        KeepFrom(options.previous);
    }

    VarIndex Run() {
        Walk();
        index_.walkedFiles = index_.files.size();
        // The same files as before: only those whose stamps changed are read.
        if (prev_ && !Cancelled() && PatchFits(*prev_, index_.serverRoot, profile_)) {
            if (const auto changed = WalkedAsBefore()) {
                if (auto index = PatchFiles(*prev_, options_, profile_, letters_, *changed)) return std::move(*index);
            }
        }
        // What a Lua file's places are depends on the name tables of every Lua file: where the
        // re-index above did not follow what changed, each is read again, with the tables as
        // they are now.
        for (std::size_t f = 0; f < kept_.size(); ++f)
            if (index_.files[f].kind == FileKind::Lua) kept_[f] = kNone;
        // Lua files name variables through tables other Lua files define: all of them are
        // looked at before any is read.
        index_.luaNames = GatherNameTables(index_, options_, letters_, fs_);
        letters_.nameTables = index_.luaNames ? &index_.luaNames->server : nullptr;
        std::size_t round = index_.files.size();
        // Room for what a typical server's files hold, so the big tables grow without being
        // copied; room that is not used costs no memory. It is only a hint: where the system
        // will not give that much at once, the tables grow as they go.
        try {
            const std::size_t room = std::min<std::size_t>(round * 128, std::size_t(1) << 26);
            index_.refs.reserve(room);
            smallVarOf_.reserve(room);
            index_.labels.reserve(room / 4);
            index_.labelUses.reserve(room / 4);
        } catch (const std::exception&) {
        }
        LargePagesForRefs();
        std::size_t firstOfRound = 0;
        while (round > 0) {
            ScanRound(firstOfRound, round);
            if (Cancelled()) break;
            // Files that #CALL or #INCLUDE pull in from outside the walked folders.
            firstOfRound = index_.files.size();
            ResolvePending();
            round = index_.files.size() - firstOfRound;
        }
        if (Cancelled()) index_.complete = false, index_.cancelled = true;
        index_.reindexable = options_.reindexable;
        Finish();
        index_.fullBlocks = prev_ ? prev_->fullBlocks : index_.texts.BlockCount();
        return std::move(index_);
    }

private:
    bool Cancelled() const { return options_.cancel && options_.cancel->load(); }

    // ---- the walk ----

    // What the walk of a folder tree finds, each in walk order.
    struct Found {
        std::vector<std::string> files;                             // below the server folder
        std::vector<std::optional<platform::FileStamp>> stamps;     // theirs, for a re-index
        std::vector<std::pair<Said, std::string>> failures;         // why, folder
        std::size_t folders = 0;                                    // folders listed
        std::size_t lists = 0;  // LuaFuncList.txt files, not walked: a list of functions, no script
        bool luaOnly = false;  // a folder of Envir that is no script folder: its Lua files alone
    };

    // The script folders are walked in one order, always the same: each one's entries by
    // name, a folder's tree in the place of the folder. The folders right below a script
    // folder are walked on a few threads at once, and what they find is put in its place.
    void Walk() {
        const std::string envir = index_.serverRoot + std::string(kEnvir);
        std::vector<platform::DirEntry> entries;
        Said failure;
        if (!fs_.Enumerate(envir, [&](const platform::DirEntry& e) { entries.push_back(e); },
                           platform::FileSystem::Detail::Kinds, &failure)) {
            FolderFailure(failure, "Mir200/Envir");
            return;
        }
        ++index_.directoriesRead;
        // The plan: files and failures of the script folders themselves, and trees to walk.
        struct Step {
            enum Kind { File, Tree, Failure } kind = File;
            std::string path;      // the file, or the folder that could not be listed
            Said message;          // why not
            std::size_t tree = 0;  // the tree that goes here
            FileKind file = FileKind::Script;  // which reader reads it
            std::optional<platform::FileStamp> stamp = std::nullopt;
        };
        std::vector<Step> plan;
        struct Tree {
            std::string dir, relative;
            Found found;
        };
        std::vector<Tree> trees;
        // Where the script folders really are: a folder link that leads into one of them
        // holds nothing the walk does not read anyway.
        for (const auto& e : entries)
            if (EntersFolder(e.attributes) && e.name[0] != '.' &&
                std::find(std::begin(kScriptFolders), std::end(kScriptFolders), AsciiUpper(e.name)) != std::end(kScriptFolders))
                if (auto real = fs_.RealPath(envir + e.name)) scriptFoldersReal_.push_back(std::move(*real));
        for (std::string_view wanted : kScriptFolders) {
            std::vector<std::string> names;
            for (const auto& e : entries) {
                if (e.name[0] == '.' || AsciiUpper(e.name) != wanted) continue;
                if (EntersFolder(e.attributes)) names.push_back(e.name);
                else if ((e.attributes & platform::kAttrDirectory) && (e.attributes & platform::kAttrReparsePoint))
                    plan.push_back({Step::Failure, "Mir200/Envir/" + e.name, LinkMessage(fs_.NativePath(envir + e.name))});
            }
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) {
                Found top;
                std::vector<std::pair<std::string, std::string>> below;
                List(fs_, envir + name + "\\", "Mir200/Envir/" + name, top, &below);
                index_.directoriesRead += top.folders;
                index_.lua.lists += top.lists;
                for (auto& [message, folder] : top.failures) plan.push_back({Step::Failure, folder, message});
                // `below` and `top.files` are in name order, as List met them.
                std::size_t f = 0;
                auto file = [&] {
                    const FileKind kind = WalkedKind(top.files[f]);
                    plan.push_back({Step::File, std::move(top.files[f]), {}, 0, kind, top.stamps[f]});
                    ++f;
                };
                for (auto& [dir, relative] : below) {
                    while (f < top.files.size() && top.files[f] < relative) file();
                    plan.push_back({Step::Tree, {}, {}, trees.size()});
                    trees.push_back({std::move(dir), std::move(relative), {}});
                }
                while (f < top.files.size()) file();
            }
        }

        // The NPC list names variables too (an NPC may show one as its name).
        for (const auto& e : entries) {
            if (AsciiUpper(e.name) != "MERCHANT.TXT" || (e.attributes & platform::kAttrDirectory)) continue;
            const std::string relative = "Mir200/Envir/" + e.name;
            if (e.attributes & platform::kAttrReparsePoint) {
                if (auto outside = Outside(fs_, envir + e.name)) {
                    plan.push_back({Step::Failure, relative, *outside});
                    continue;
                }
            }
            plan.push_back({Step::File, relative, {}, 0, FileKind::NpcList, std::nullopt});
        }

        // Files known so far, for the progress shown meanwhile.
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> found{static_cast<std::size_t>(
            std::count_if(plan.begin(), plan.end(), [](const Step& s) { return s.kind == Step::File; }))};
        auto work = [&](platform::FileSystem& fs, bool caller) {
            for (std::size_t t; (t = next.fetch_add(1)) < trees.size();) {
                List(fs, trees[t].dir, trees[t].relative, trees[t].found, nullptr, 1);
                found.fetch_add(trees[t].found.files.size(), std::memory_order_relaxed);
                if (caller && options_.progress) options_.progress(0, found.load(std::memory_order_relaxed));
            }
        };
        {
            const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
            std::vector<std::jthread> helpers;
            if (trees.size() >= 4)
                for (std::size_t h = 0; h < std::min<std::size_t>(cores - 1, 7); ++h)
                    helpers.emplace_back([&] {
                        platform::FileSystem fs;
                        work(fs, false);
                    });
            work(fs_, true);
        }
        for (Step& step : plan) {
            if (step.kind == Step::File) {
                AddFile(std::move(step.path), step.file, step.stamp);
                continue;
            }
            if (step.kind == Step::Failure) {
                FolderFailure(step.message, step.path);
                continue;
            }
            Found& tree = trees[step.tree].found;
            index_.directoriesRead += tree.folders;
            index_.lua.lists += tree.lists;
            for (auto& [message, folder] : tree.failures) FolderFailure(message, folder);
            for (std::size_t f = 0; f < tree.files.size(); ++f) {
                const FileKind kind = WalkedKind(tree.files[f]);
                AddFile(std::move(tree.files[f]), kind, tree.stamps[f]);
            }
        }
        // A server with Lua scripts keeps Lua libraries in other folders of Envir too
        // (Extension, a Lua folder): their functions and name tables are the scripts' own. Only
        // their Lua files are read, and only on such a server, so that a server of text
        // scripts is walked as it always was.
        if (std::any_of(index_.files.begin(), index_.files.end(), [](const IndexedFile& f) { return f.kind == FileKind::Lua; })) {
            std::vector<std::string> others;
            for (const auto& e : entries)
                if (EntersFolder(e.attributes) && e.name[0] != '.' &&
                    std::find(std::begin(kScriptFolders), std::end(kScriptFolders), AsciiUpper(e.name)) == std::end(kScriptFolders))
                    others.push_back(e.name);
            std::sort(others.begin(), others.end());
            for (const std::string& name : others) {
                Found found;
                found.luaOnly = true;
                List(fs_, envir + name + "\\", "Mir200/Envir/" + name, found, nullptr);
                index_.directoriesRead += found.folders;
                for (auto& [message, folder] : found.failures) FolderFailure(message, folder);
                for (std::size_t f = 0; f < found.files.size(); ++f)
                    AddFile(std::move(found.files[f]), FileKind::Lua, found.stamps[f]);
            }
        }
        if (options_.progress) options_.progress(0, index_.files.size());
    }

    // Lists the folder tree at `dir` into `out`, in walk order. With `below`, the folders right
    // inside `dir` are not entered but given there, in name order. `depth`: how many folders
    // below a script folder `dir` lies.
    void List(platform::FileSystem& fs, const std::string& dir, const std::string& relative, Found& out,
              std::vector<std::pair<std::string, std::string>>* below, std::size_t depth = 0) {
        if (Cancelled()) return;
        std::vector<platform::DirEntry> entries;
        Said failure;
        if (!fs.Enumerate(dir, [&](const platform::DirEntry& e) { entries.push_back(e); },
                          prev_ ? platform::FileSystem::Detail::Stamps : platform::FileSystem::Detail::Kinds, &failure)) {
            if (failure.id != SaidId::Text) out.failures.emplace_back(std::move(failure), relative);
            return;
        }
        ++out.folders;
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const auto& e : entries) {
            if (e.name.empty() || e.name[0] == '.') continue;
            const std::string path = dir + e.name;
            if (EntersFolder(e.attributes)) {
                if (depth + 1 > kMaxFolderDepth) {
                    out.failures.emplace_back(TooDeepFailure(fs.NativePath(path)), relative + "/" + e.name);
                } else if (below) {
                    below->emplace_back(path + "\\", relative + "/" + e.name);
                } else {
                    List(fs, path + "\\", relative + "/" + e.name, out, nullptr, depth + 1);
                }
            } else if (e.attributes & platform::kAttrReparsePoint) {
                // A link: a file one is read where it leads inside the server folder; a folder
                // one is not entered, and says so.
                if (e.attributes & platform::kAttrDirectory) {
                    if (!IntoScriptFolder(fs, path))
                        out.failures.emplace_back(LinkMessage(fs.NativePath(path)), relative + "/" + e.name);
                } else if ((out.luaOnly ? EndsWithLua(e.name) : IsWalkedScript(e.name))) {
                    if (auto outside = Outside(fs, path)) out.failures.emplace_back(*outside, relative + "/" + e.name);
                    else out.files.push_back(relative + "/" + e.name), out.stamps.push_back(std::nullopt);
                }
            } else if (!(e.attributes & platform::kAttrDirectory) && AsciiUpper(e.name) == "LUAFUNCLIST.TXT") {
                ++out.lists;
            } else if (!(e.attributes & platform::kAttrDirectory) && (out.luaOnly ? EndsWithLua(e.name) : IsWalkedScript(e.name))) {
                out.files.push_back(relative + "/" + e.name);
                out.stamps.push_back(e.stamp);
            }
        }
    }

    // Why the file at `path` is not read because it lies outside the server folder, or nothing.
    std::optional<Said> Outside(platform::FileSystem& fs, const std::string& path) const {
        const auto real = fs.RealPath(path);
        if (real && rootReal_ && platform::IsInside(*real, *rootReal_)) return std::nullopt;
        return Said{SaidId::LeadsOutside, SaidWhy::None, fs.NativePath(path), real ? *real : std::string()};
    }
    // Whether the folder link at `path` leads into a script folder, whose files the walk reads.
    bool IntoScriptFolder(platform::FileSystem& fs, const std::string& path) const {
        const auto real = fs.RealPath(path);
        if (!real) return false;
        for (const std::string& folder : scriptFoldersReal_)
            if (platform::IsInside(*real, folder)) return true;
        return false;
    }
    static Said LinkMessage(const std::string& native) { return Said{SaidId::LinkToFolder, SaidWhy::None, native}; }

    void FolderFailure(const Said& why, const std::string& relative) {
        Finding f;
        f.kind = FindingKind::Unreadable;
        f.folder = relative;
        f.said = DecodedSaid(why);
        f.text = WithFullStop(English(f.said));
        index_.findings.push_back(std::move(f));
        index_.complete = false;
    }

    // `seen`: the file's stamp as its folder's listing gave it.
    // A file an include adds is a text script whatever its name: the engine reads it as one.
    std::uint32_t AddFile(std::string relative, FileKind kind = FileKind::Script, std::optional<platform::FileStamp> seen = {}) {
        const auto id = static_cast<std::uint32_t>(index_.files.size());
        fileIds_.emplace(platform::PathKey(relative), id);
        IndexedFile file;
        file.relative = std::move(relative);
        file.kind = kind;
        index_.files.push_back(std::move(file));
        fileLabels_.emplace_back();
        kept_.push_back(KeptFile(id, seen));
        return id;
    }

    // ---- reading ----

    // Files [firstFile, firstFile + count), which stay as they are meanwhile.
    void ScanRound(std::size_t firstFile, std::size_t count) {
        if (writers_.empty()) writers_.assign(ParallelScan::Scanners(), TextStore::Writer(index_.texts));
        ParallelScan scan(index_, firstFile, count, letters_, options_.cancel, writers_, kept_, options_.reindexable,
                          options_.editorTexts);
        auto tick = [&] {
            if (options_.progress)
                options_.progress(firstFile + scan.Done(), index_.files.size());
        };
        for (std::size_t i = 0; i < count; ++i) {
            Slot& slot = scan.Take(i, tick);
            const auto file = static_cast<std::uint32_t>(firstFile + i);
            index_.fileFirstRef.push_back(static_cast<std::uint32_t>(index_.refs.size()));
            index_.fileFirstLabel.push_back(static_cast<std::uint32_t>(index_.labels.size()));
            index_.fileFirstLabelUse.push_back(static_cast<std::uint32_t>(index_.labelUses.size()));
            index_.fileFirstInclude.push_back(static_cast<std::uint32_t>(index_.includes.size()));
            if (slot.kept) {
                Replay(file, kept_[file]);
            } else if (slot.error || slot.cancelled) {
                if (slot.error) Unreadable(file, *slot.error);
                index_.complete = false;
            } else {
                ++index_.filesRead;
                if (options_.reindexable) index_.files[file].stamp = slot.stamp;
                Merge(file, slot.scan);
                if (slot.partial) Details(file).partial.emplace(slot.partialLine, std::move(*slot.partial));
                ReadInPart(file);
            }
            scan.Release(i);
            if (index_.refs.capacity() != refsCapacity_ ||
                (wideIds_ ? varOf_.capacity() : smallVarOf_.capacity()) != varOfCapacity_)
                LargePagesForRefs();  // they grew
            if (i % 256 == 255) tick();
        }
        tick();
    }

    // The references are read all over (the lists, the windows, JSON): large pages spare the
    // address look-ups. The variable of each reference is kept beside them until they are
    // grouped; large pages also make the first touch of both cheaper.
    void LargePagesForRefs() {
        refsCapacity_ = index_.refs.capacity();
        varOfCapacity_ = wideIds_ ? varOf_.capacity() : smallVarOf_.capacity();
        platform::PreferLargePages(index_.refs.data(), refsCapacity_ * sizeof(Reference));
        if (wideIds_) platform::PreferLargePages(varOf_.data(), varOfCapacity_ * sizeof(std::uint32_t));
        else platform::PreferLargePages(smallVarOf_.data(), varOfCapacity_ * sizeof(std::uint16_t));
    }

    // The finding of a file read only in part.
    void ReadInPart(std::uint32_t file) {
        const FileDetails* details = index_.files[file].details.get();
        if (!details || !details->partial) return;
        const auto& partial = details->partial;
        Finding f;
        f.kind = FindingKind::Unreadable;
        f.file = file;
        f.line = partial->first;
        f.said = partial->second;
        f.text = English(f.said);
        index_.findings.push_back(std::move(f));
        index_.complete = false;
    }

    void Unreadable(std::uint32_t file, const Said& why) {
        Finding f;
        f.kind = FindingKind::Unreadable;
        f.file = file;
        f.said = DecodedSaid(why);
        f.text = WithFullStop(English(f.said));
        index_.findings.push_back(std::move(f));
    }

    void Merge(std::uint32_t file, FileScan& scan) {
        if (index_.files[file].kind == FileKind::Lua) {
            VarIndex::LuaFiles& lua = index_.lua;
            if (scan.description) ++lua.descriptions;
            else if (scan.stopWhy == SaidWhy::LuaCompiled) ++lua.compiled;
            else ++lua.read, lua.dataRows += scan.dataRows, lua.unloadable += scan.stopWhy != SaidWhy::None;
        }
        // Command words go into the index's own table (the lines are in its store already).
        commandMap_.resize(scan.commands.size());
        for (std::size_t c = 0; c < scan.commands.size(); ++c) {
            // Words of the command table are known by their row after their first file.
            const std::int32_t row = c < scan.commandRows.size() ? scan.commandRows[c] : -1;
            if (row >= 0 && static_cast<std::size_t>(row) < rowIds_.size() && rowIds_[row] != kNone) {
                commandMap_[c] = static_cast<std::uint16_t>(rowIds_[row]);
                continue;
            }
            auto it = commandIds_.find(scan.commands[c]);
            if (it == commandIds_.end()) {
                if (index_.commands.size() + 1 == VarIndex::kMaxCommands) {
                    commandMap_[c] = static_cast<std::uint16_t>(index_.commands.size());
                    index_.commands.push_back("?");
                    continue;
                }
                if (index_.commands.size() == VarIndex::kMaxCommands) {
                    commandMap_[c] = static_cast<std::uint16_t>(index_.commands.size() - 1);
                    continue;
                }
                it = commandIds_.emplace(scan.commands[c], static_cast<std::uint16_t>(index_.commands.size())).first;
                index_.commands.push_back(scan.commands[c]);
            }
            commandMap_[c] = it->second;
            if (row >= 0) {
                if (rowIds_.size() <= static_cast<std::size_t>(row)) rowIds_.resize(AllCommands().size(), kNone);
                rowIds_[row] = it->second;
            }
        }

        InPlaceOrder(scan.refs);
        // The variables of all of the file's references first, in the same order: the places
        // they are looked up in are asked for ahead, so that the waits for them overlap.
        for (const FoundRef& found : scan.refs) PrefetchVariable(found, scan);
        variables_.clear();
        for (const FoundRef& found : scan.refs) variables_.push_back(found.computed ? kNone : VariableFor(found, scan));
        for (const std::uint32_t variable : variables_)
            if (variable != kNone) tolvane::Prefetch(&uses_[variable]);
        std::size_t lastComputed = index_.findings.size();
        for (std::size_t i = 0; i < scan.refs.size(); ++i) {
            const FoundRef& found = scan.refs[i];
            const Reference ref = ReferenceOf(found, commandMap_[found.command]);
            index_.refs.push_back(ref);
            if (found.computed) {
                NoteVariable(kNone);
                ComputedFamily(found.letter, ref);
                ComputedFinding(scan, i > 0 ? &scan.refs[i - 1] : nullptr, found, file, index_.findings, lastComputed);
                NoteComputed(Details(file), found.letter, ref.role);
                continue;
            }
            if (found.startsRun && found.kind == FamilyKind::Numbered) {
                Run(found.letter);
                AddLetter(Details(file).runs, found.letter);
            }
            Count(variables_[i], ref.role);
        }

        for (const FoundLoopWrite& loop : scan.loopWrites) index_.findings.push_back(LoopFinding(loop, file));
        for (const FamilyKind kind : scan.computedCustomWrites) {
            CustomWrite(kind);
            Details(file).customWrites.push_back(kind);
        }
        AddLabelBlocks(scan, static_cast<std::uint32_t>(index_.labels.size()), index_.labelBlocks);
        for (const FoundLabel& label : scan.labels)
            index_.labels.push_back({label.line, LabelNameId(scan.Name(label.name))});
        AddLabelUses(scan, index_.labelUses, [this](std::string_view name) { return LabelNameId(name); });
        std::vector<Trigger> triggers;
        FromLabels(scan, file, index_.texts, index_.findings, triggers);
        if (!triggers.empty()) {
            fileLabels_[file] = triggers;
            Details(file).triggerLabels = std::move(triggers);
        }
        if (!scan.bareSections.empty()) Details(file).bareSections = scan.bareSections;
        if (!scan.npcFiles.empty()) Details(file).npcFiles = scan.npcFiles;
        if (!scan.madeFunctions.empty()) Details(file).madeFunctions = scan.madeFunctions;
        if (!scan.namesUsed.empty()) Details(file).namesUsed = scan.namesUsed;
        if (!scan.loads.empty()) {
            for (const FoundLoad& load : scan.loads) Details(file).loads.emplace_back(load.path, load.computed);
            if (luaLoads_.size() <= file) luaLoads_.resize(index_.files.size());
            luaLoads_[file] = std::move(scan.loads);
        }
        for (const FoundInclude& inc : scan.includes) {
            if (!options_.reindexable) {
            } else if (inc.path.size() <= kLongestPath) {
                index_.includes.emplace_back(inc.line, index_.texts.Add(inc.path));
            } else {
                index_.files[file].stamp.reset();  // not kept: read again by a re-index
            }
            Include(file, inc);
        }
    }

    // ---- a re-index ----

    // Makes ready to take unchanged files from `previous`, when it is of this server and engine.
    void KeepFrom(const VarIndex* previous) {
        // Lines no longer used stay in the shared store: past half its room, read all again.
        if (!previous || previous->serverRoot != index_.serverRoot || previous->engine != index_.engine ||
            previous->texts.BlockCount() > 2 * previous->fullBlocks + 16)
            return;
        prev_ = previous;
        index_.texts.Continue(previous->texts);
        for (std::uint32_t f = 0; f < previous->files.size(); ++f)
            prevIds_.emplace(platform::PathKey(previous->files[f].relative), f);
    }

    // What Replay needs of the index made before, made when a file is first taken from it.
    void ReadyToReplay() {
        if (replayReady_) return;
        replayReady_ = true;
        const VarIndex* previous = prev_;
        prevVarOf_.assign(previous->refs.size(), kNone);
        for (std::uint32_t v = 0; v < previous->variables.size(); ++v)
            for (std::uint32_t r : previous->variables[v].refs) prevVarOf_[r] = v;
        newVariable_.assign(previous->variables.size(), kNone);
        newCommand_.assign(previous->commands.size(), kNone);
        newLabelName_.assign(previous->labelNames.size(), kNone);
        // What each file's merge found that the end does not make again.
        prevFindings_.resize(previous->files.size());
        for (std::uint32_t i = 0; i < previous->findings.size(); ++i) {
            const Finding& f = previous->findings[i];
            if (f.file && (f.kind == FindingKind::ComputedName || f.kind == FindingKind::DuplicateLabel ||
                           f.kind == FindingKind::FamilyOverwritten))
                prevFindings_[*f.file].push_back(i);
        }
    }

    // When the walk found the files the index made before has, and the same folders it could
    // not read: the files to read again (those whose stamps changed, and those never kept).
    std::optional<std::vector<std::uint32_t>> WalkedAsBefore() {
        const VarIndex& p = *prev_;
        const std::size_t walked = index_.files.size();
        if (walked != p.walkedFiles || p.files.size() < walked) return std::nullopt;
        for (std::size_t f = 0; f < walked; ++f)
            if (index_.files[f].relative != p.files[f].relative || index_.files[f].kind != p.files[f].kind)
                return std::nullopt;
        std::size_t folders = 0;
        for (const Finding& f : p.findings) {
            if (f.file) continue;
            if (folders >= index_.findings.size() || index_.findings[folders].folder != f.folder ||
                index_.findings[folders].text != f.text)
                return std::nullopt;
            ++folders;
        }
        if (folders != index_.findings.size()) return std::nullopt;
        std::vector<std::uint32_t> changed;
        for (std::uint32_t f = 0; f < walked; ++f)
            if (kept_[f] == kNone) changed.push_back(f);
        // The files includes add are not in the walk: their stamps are asked for.
        for (auto f = static_cast<std::uint32_t>(walked); f < p.files.size(); ++f) {
            const auto now = fs_.Stamp(p.FilePath(f));
            if (!now) return std::nullopt;
            if (!p.files[f].stamp || *now != *p.files[f].stamp) changed.push_back(f);
        }
        return changed;
    }

    // The file of the index made before that file `id` is taken from, or kNone when it is read.
    std::uint32_t KeptFile(std::uint32_t id, const std::optional<platform::FileStamp>& seen) {
        if (!prev_) return kNone;
        const IndexedFile& file = index_.files[id];
        auto it = prevIds_.find(platform::PathKey(file.relative));
        if (it == prevIds_.end()) return kNone;
        const IndexedFile& before = prev_->files[it->second];
        if (!before.stamp || before.kind != file.kind || before.relative != file.relative) return kNone;
        if (EditorText(options_, index_.FilePath(id))) return kNone;
        const auto now = seen ? seen : fs_.Stamp(index_.FilePath(id));
        return now && *now == *before.stamp ? it->second : kNone;
    }

    // Merges file `file` as the index made before had it (its file `old`), as Merge would.
    void Replay(std::uint32_t file, std::uint32_t old) {
        ReadyToReplay();
        const VarIndex& p = *prev_;
        IndexedFile& into = index_.files[file];
        into.stamp = p.files[old].stamp;
        into.details = p.files[old].details;  // shared: neither index changes it
        const std::uint32_t first = p.fileFirstRef[old];
        const std::uint32_t end = old + 1 < p.fileFirstRef.size() ? p.fileFirstRef[old + 1] : static_cast<std::uint32_t>(p.refs.size());
        const std::vector<std::uint32_t>& findings = prevFindings_[old];
        std::size_t nextFinding = 0;
        auto next = [&](FindingKind kind) -> const Finding* {
            while (nextFinding < findings.size() && p.findings[findings[nextFinding]].kind != kind) ++nextFinding;
            return nextFinding < findings.size() ? &p.findings[findings[nextFinding++]] : nullptr;
        };
        // A computed finding has a family for each of its references, in their order.
        const Finding* computed = nullptr;
        std::size_t family = 0;
        for (std::uint32_t r = first; r < end; ++r) {
            Reference ref = p.refs[r];
            ref.command = NewCommand(ref.command);
            index_.refs.push_back(ref);
            if (ref.computed) {
                NoteVariable(kNone);
                if (!computed || family == computed->families.size()) {
                    computed = next(FindingKind::ComputedName);
                    family = 0;
                    if (computed) {
                        Finding f = *computed;
                        f.file = file;
                        index_.findings.push_back(std::move(f));
                    }
                }
                if (computed && family < computed->families.size()) ComputedFamily(computed->families[family++], ref);
                continue;
            }
            const std::uint32_t before = prevVarOf_[r];
            if (before == kNone) {  // not the old index's way: cannot happen, but count nothing
                NoteVariable(kNone);
                continue;
            }
            const Variable& pv = p.variables[before];
            if (ref.startsRun && pv.kind == FamilyKind::Numbered) Run(FamilyLetter(pv.family));
            Count(NewVariable(before, p.refs[r]), ref.role);
        }
        // After its references, as Merge makes them: its loops over a family's whole range.
        while (const Finding* f = next(FindingKind::FamilyOverwritten)) {
            Finding copy = *f;
            copy.file = file;
            index_.findings.push_back(std::move(copy));
        }
        if (into.details)
            for (const FamilyKind kind : into.details->customWrites) CustomWrite(kind);
        const std::uint32_t firstLabel = p.fileFirstLabel[old];
        const std::uint32_t labelsEnd = old + 1 < p.fileFirstLabel.size() ? p.fileFirstLabel[old + 1]
                                                                          : static_cast<std::uint32_t>(p.labels.size());
        CopyLabelBlocks(p.labelBlocks, firstLabel, labelsEnd,
                        static_cast<std::int64_t>(index_.labels.size()) - firstLabel, index_.labelBlocks);
        for (std::uint32_t l = firstLabel; l < labelsEnd; ++l)
            index_.labels.push_back({p.labels[l].line, NewLabelName(p.labels[l].name)});
        const auto [firstUse, usesEnd] = p.LabelUsesOf(old);
        for (std::uint32_t u = firstUse; u < usesEnd; ++u) {
            LabelUse use = p.labelUses[u];
            use.target = NewLabelName(use.target);
            use.word = NewLabelName(use.word);
            index_.labelUses.push_back(use);
        }
        nextFinding = 0;
        while (const Finding* f = next(FindingKind::DuplicateLabel)) {
            Finding copy = *f;
            copy.file = file;
            index_.findings.push_back(std::move(copy));
        }
        if (into.details) {
            for (Trigger t : into.details->triggerLabels) {
                t.file = file;
                fileLabels_[file].push_back(t);
            }
        }
        const std::uint32_t includesEnd = old + 1 < p.fileFirstInclude.size() ? p.fileFirstInclude[old + 1]
                                                                             : static_cast<std::uint32_t>(p.includes.size());
        for (std::uint32_t i = p.fileFirstInclude[old]; i < includesEnd; ++i) {
            index_.includes.push_back(p.includes[i]);
            Include(file, FoundInclude{std::string(p.texts.Get(p.includes[i].second)), p.includes[i].first});
        }
        ReadInPart(file);
    }

    std::uint16_t NewCommand(std::uint16_t before) {
        std::uint32_t& id = newCommand_[before];
        if (id == kNone) {
            const std::string& word = prev_->commands[before];
            auto it = commandIds_.find(word);
            if (it != commandIds_.end()) {
                id = it->second;
            } else if (index_.commands.size() >= VarIndex::kMaxCommands) {
                id = static_cast<std::uint32_t>(index_.commands.size() - 1);
            } else {
                id = static_cast<std::uint32_t>(index_.commands.size());
                commandIds_.emplace(word, static_cast<std::uint16_t>(id));
                index_.commands.push_back(word);
            }
        }
        return static_cast<std::uint16_t>(id);
    }

    // `ref`: the reference of the index before that names it, whose spelling a variable new to
    // this index takes, as a full index would.
    std::uint32_t NewVariable(std::uint32_t before, const Reference& ref) {
        std::uint32_t& id = newVariable_[before];
        if (id == kNone) {
            const Variable& v = prev_->variables[before];
            id = v.kind == FamilyKind::Numbered ? VariableFor(v.kind, FamilyLetter(v.family), v.number, {})
                                                : VariableFor(v.kind, 0, 0, SpelledAt(*prev_, ref, v).value_or(v.name));
        }
        return id;
    }

    // A custom kind a computed name may write: none of its names is said never written.
    void CustomWrite(FamilyKind kind) {
        if (std::find(customWrites_.begin(), customWrites_.end(), kind) == customWrites_.end()) customWrites_.push_back(kind);
    }

    // The details of a file being merged, made on first need.
    FileDetails& Details(std::uint32_t file) {
        std::shared_ptr<const FileDetails>& details = index_.files[file].details;
        if (!details) details = std::make_shared<FileDetails>();
        return const_cast<FileDetails&>(*details);  // made here, and not shared yet
    }

    // A name of the index made before in this one's labelNames.
    std::uint32_t NewLabelName(std::uint32_t old) {
        std::uint32_t& name = newLabelName_[old];
        if (name == kNone) name = LabelNameId(prev_->texts.Get(prev_->labelNames[old]), prev_->labelNames[old]);
        return name;
    }

    // A label's name in VarIndex::labelNames, kept once.
    // `stored`: where the store holds it already (a name kept from the index before).
    std::uint32_t LabelNameId(std::string_view written, std::optional<std::uint32_t> stored = std::nullopt) {
        auto it = labelNameIds_.find(written);
        if (it != labelNameIds_.end()) return it->second;
        const auto id = static_cast<std::uint32_t>(index_.labelNames.size());
        index_.labelNames.push_back(stored ? *stored : index_.texts.Add(written));
        labelNameIds_.emplace(std::string(written), id);
        return id;
    }

    void PrefetchVariable(const FoundRef& found, const FileScan& scan) const {
        if (found.computed) return;
        if (found.kind != FamilyKind::Numbered) {
            namedIds_.Prefetch(scan.Name(found.number));
        } else if (found.number < kDirectNumbers) {
            const auto& table = direct_[static_cast<unsigned char>(found.letter) - 'A'];
            if (!table.empty()) tolvane::Prefetch(&table[found.number]);
        }
    }

    // The variable a reference names (its place in index_.variables), made on first sight.
    // Numbered ones are found by letter and number, named ones by their name without regard
    // to ASCII case; "N$", "S$" and the kind words are shown in capitals whatever the
    // script's spelling.
    std::uint32_t VariableFor(const FoundRef& found, const FileScan& scan) {
        return found.kind == FamilyKind::Numbered ? VariableFor(found.kind, found.letter, found.number, {})
                                                  : VariableFor(found.kind, 0, 0, scan.Name(found.number));
    }
    // A numbered variable by letter and number, a named one by its name as written.
    std::uint32_t VariableFor(FamilyKind kind, char letter, std::uint32_t number, std::string_view written) {
        const auto next = static_cast<std::uint32_t>(index_.variables.size());
        std::uint32_t id;
        bool fresh;
        if (kind == FamilyKind::Numbered && number < kDirectNumbers) {
            // Most numbers are small: a table per letter finds them without hashing.
            auto& table = direct_[static_cast<unsigned char>(letter) - 'A'];
            if (table.empty()) table.assign(kDirectNumbers, kNone);
            std::uint32_t& slot = table[number];
            fresh = slot == kNone;
            if (fresh) slot = next;
            id = slot;
        } else if (kind == FamilyKind::Numbered) {
            const std::uint64_t key = (std::uint64_t(std::uint8_t(letter)) << 32) | number;
            auto [it, added] = numberedIds_.emplace(key, next);
            id = it->second;
            fresh = added;
        } else {
            id = namedIds_.FindOrAdd(written, next);
            fresh = id == next;
        }
        if (fresh) {
            Variable v;
            v.kind = kind;
            v.family = FamilyOf(kind, letter);
            v.number = kind == FamilyKind::Numbered ? number : 0;
            v.name = kind == FamilyKind::Numbered ? NumberedName(letter, number) : Spelled(kind, written);
            index_.variables.push_back(std::move(v));
            uses_.push_back({});
        }
        return id;
    }

    // A reference to `variable` with `role`, the last of index_.refs.
    void Count(std::uint32_t variable, Role role) {
        NoteVariable(variable);
        // Counted apart from the variables, in a table small enough to stay in the cache.
        Uses& uses = uses_[variable];
        uses.reads += Reads(role);
        uses.writes += Writes(role);
        uses.unknown += role == Role::Unknown;
    }

    void NoteVariable(std::uint32_t id) {
        if (!wideIds_ && id != kNone && id >= 0xFFFF) {
            varOf_.reserve(smallVarOf_.capacity());
            varOfCapacity_ = varOf_.capacity();
            platform::PreferLargePages(varOf_.data(), varOfCapacity_ * sizeof(std::uint32_t));
            for (std::uint16_t v : smallVarOf_) varOf_.push_back(v == 0xFFFF ? kNone : v);
            decltype(smallVarOf_)().swap(smallVarOf_);
            wideIds_ = true;
        }
        if (wideIds_) varOf_.push_back(id);
        else smallVarOf_.push_back(static_cast<std::uint16_t>(id));
    }

    // A reference that computes a name of the family `letter`.
    void ComputedFamily(char letter, const Reference& ref) {
        const std::string family = NumberedFamily(letter);
        if (std::find(index_.computedFamilies.begin(), index_.computedFamilies.end(), family) ==
            index_.computedFamilies.end())
            index_.computedFamilies.push_back(family);
        if (Reads(ref.role) || ref.role == Role::Unknown) AddLetter(computedReads_, letter);
        if (Writes(ref.role) || ref.role == Role::Unknown) AddLetter(computedWrites_, letter);
    }

    // A run fills numbers after the one named, how many only the server knows: none of the
    // family is then said never to be written, and its free numbers are uncertain.
    void Run(char letter) {
        const std::string family = NumberedFamily(letter);
        if (std::find(index_.runFamilies.begin(), index_.runFamilies.end(), family) == index_.runFamilies.end())
            index_.runFamilies.push_back(family);
        AddLetter(computedWrites_, letter);
    }

    // ---- #CALL and #INCLUDE ----

    // An include of a file merged now: an edge when it names a file the index has; else it is
    // looked at once the round is done.
    void Include(std::uint32_t file, const FoundInclude& inc) {
        // Many scripts name the same few files: each written path is worked out once.
        auto cached = includeTargets_.find(inc.path);
        if (cached == includeTargets_.end()) {
            std::optional<Target> target;
            if (auto named = IncludeTarget(index_.serverRoot, inc.path))
                target = Target{named->first, named->second, platform::PathKey(named->second)};
            cached = includeTargets_.emplace(inc.path, std::move(target)).first;
        }
        if (!cached->second) {  // outside the server folder: not read
            IncludeNotRead(file, inc.line, Said{SaidId::LeadsOutside, SaidWhy::None, Decoded(inc.path)});
            return;
        }
        Target& target = *cached->second;
        if (target.file == kNone) {
            if (auto it = fileIds_.find(target.key); it != fileIds_.end()) target.file = it->second;
        }
        if (target.file != kNone) {
            edges_.emplace_back(file, target.file);
            return;
        }
        pending_.push_back({file, inc.line, &*cached});
    }

    // Includes of files the index does not have yet, in file and line order: the file joins
    // the next round when it exists, else the include is a finding.
    void ResolvePending() {
        for (const Pending& p : pending_) {
            const Target& target = *p.target->second;
            auto it = fileIds_.find(target.key);
            std::uint32_t id;
            if (it != fileIds_.end()) {
                id = it->second;
            } else if (const Entry entry = Lookup(target.path); entry == Entry::File) {
                if (auto outside = Outside(fs_, target.path)) {
                    IncludeNotRead(p.file, p.line, DecodedSaid(std::move(*outside)));
                    continue;
                }
                id = AddFile(target.relative);
            } else if (entry == Entry::Folder) {
                IncludeNotRead(p.file, p.line, Said{SaidId::IncludesFolder, SaidWhy::None, Decoded(p.target->first)});
                continue;
            } else {
                Finding f;
                f.kind = FindingKind::MissingInclude;
                f.file = p.file;
                f.line = p.line;
                f.subject = Decoded(p.target->first);
                index_.findings.push_back(std::move(f));
                continue;
            }
            edges_.emplace_back(p.file, id);
        }
        pending_.clear();
    }

    // `why`'s paths are UTF-8; the finding says where the include stands.
    void IncludeNotRead(std::uint32_t file, std::uint32_t line, Said why) {
        Finding f;
        f.kind = FindingKind::Unreadable;
        f.file = file;
        f.line = line;
        why.includeLine = line;
        why.includeFile = platform::DecodeFileName(platform::FullPath(index_.FilePath(file)));
        f.text = English(why);
        f.said = std::move(why);
        index_.findings.push_back(std::move(f));
        index_.complete = false;
    }

    // What a path names, from its folder's listing, which is read once per index run however
    // many includes look into that folder.
    enum class Entry { None, File, Folder };
    Entry Lookup(const std::string& path) {
        if (path.size() > kLongestPath) return Entry::None;
        std::size_t cut = path.size();
        while (cut > 0 && path[cut - 1] != '\\') --cut;
        const std::string folder = path.substr(0, cut);
        auto listed = listings_.find(platform::PathKey(folder));
        if (listed == listings_.end()) {
            std::unordered_map<std::string, bool> names;  // name key -> is a folder
            fs_.Enumerate(folder, [&](const platform::DirEntry& e) {
                names.emplace(platform::PathKey(e.name), (e.attributes & platform::kAttrDirectory) != 0);
            }, platform::FileSystem::Detail::Kinds);
            listed = listings_.emplace(platform::PathKey(folder), std::move(names)).first;
        }
        auto it = listed->second.find(platform::PathKey(std::string_view(path).substr(cut)));
        if (it == listed->second.end()) return Entry::None;
        return it->second ? Entry::Folder : Entry::File;
    }

    // ---- the end ----

    void Finish() {
        for (std::size_t v = 0; v < uses_.size(); ++v) {
            index_.variables[v].reads = uses_[v].reads;
            index_.variables[v].writes = uses_[v].writes;
            index_.variables[v].unknown = uses_[v].unknown;
        }
        Triggers();
        MarkLuaGlobals(index_, luaLoads_);
        // What only the reading needed makes room for what follows.
        decltype(fileIds_)().swap(fileIds_);
        decltype(fileLabels_)().swap(fileLabels_);
        decltype(luaLoads_)().swap(luaLoads_);
        decltype(includeTargets_)().swap(includeTargets_);
        decltype(listings_)().swap(listings_);
        decltype(numberedIds_)().swap(numberedIds_);
        namedIds_ = NameTable{};
        for (auto& table : direct_) std::vector<std::uint32_t>().swap(table);
        if (wideIds_) index_.GroupReferences(varOf_);
        else index_.GroupReferences(smallVarOf_);
        decltype(varOf_)().swap(varOf_);
        decltype(smallVarOf_)().swap(smallVarOf_);
        decltype(labelNameIds_)().swap(labelNameIds_);
        decltype(uses_)().swap(uses_);
        SortVariables();
        VariableFindings(index_, profile_, computedReads_, computedWrites_, customWrites_);
        for (std::uint32_t i = 0; i < index_.variables.size(); ++i)
            index_.lookup.emplace(AsciiUpper(Decoded(index_.variables[i].name)), i);
        if (options_.labelFindings) {
            const LabelMap labels(index_);
            AddLabelFindings(index_, labels, profile_, index_.findings);
            index_.jumpValueNames = labels.JumpValueNames();
        }
        index_.labelFindings = options_.labelFindings;
        SortFindings(index_.findings);
    }

    void Triggers() {
        const auto start = fileIds_.find(std::string(kTriggerFileKey));
        std::vector<bool> seen(index_.files.size());
        std::vector<std::uint32_t> todo;
        if (start != fileIds_.end()) {
            todo.push_back(start->second);
            seen[start->second] = true;
        }
        std::vector<std::uint32_t> closure;
        // The includes of each file, found by a binary search in the sorted list.
        std::sort(edges_.begin(), edges_.end());
        while (!todo.empty()) {
            const std::uint32_t f = todo.back();
            todo.pop_back();
            closure.push_back(f);
            for (auto e = std::lower_bound(edges_.begin(), edges_.end(), std::make_pair(f, std::uint32_t(0)));
                 e != edges_.end() && e->first == f; ++e)
                if (!seen[e->second]) {
                    seen[e->second] = true;
                    todo.push_back(e->second);
                }
        }
        for (std::uint32_t f : closure) index_.files[f].fromTriggerFile = true;
        for (std::uint32_t f = 0; f < index_.files.size(); ++f)
            if (TriggersCount(index_.files[f]))
                for (const Trigger& t : fileLabels_[f]) index_.triggers.push_back(t);
        std::sort(index_.triggers.begin(), index_.triggers.end(), [](const Trigger& a, const Trigger& b) {
            return std::tie(a.number, a.file, a.line) < std::tie(b.number, b.file, b.line);
        });
    }

    void SortVariables() {
        const VariableOrder by(profile_);
        std::vector<std::string> keys(index_.variables.size());
        std::vector<int> ranks(index_.variables.size());
        for (std::uint32_t i = 0; i < index_.variables.size(); ++i) {
            ranks[i] = by.Rank(index_.variables[i]);
            keys[i] = by.Key(index_.variables[i]);
        }
        std::vector<std::uint32_t> order(index_.variables.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return VariableOrder::Before(index_.variables[a], ranks[a], keys[a], index_.variables[b], ranks[b], keys[b]);
        });
        std::vector<Variable> sorted;
        sorted.reserve(order.size());
        for (std::uint32_t i : order) sorted.push_back(std::move(index_.variables[i]));
        index_.variables = std::move(sorted);
    }

    const IndexOptions& options_;
    const Profile& profile_;
    std::optional<std::string> rootReal_;  // the server folder with its links resolved
    std::vector<std::string> scriptFoldersReal_;  // the script folders walked, likewise
    Letters letters_;
    VarIndex index_;
    platform::FileSystem fs_;
    std::unordered_map<std::string, std::uint32_t> fileIds_;  // PathKey(relative) -> file
    static constexpr std::uint32_t kDirectNumbers = 4096;
    static constexpr std::uint32_t kNone = VarIndex::kNoVariable;
    std::vector<std::uint32_t> direct_[27];  // by letter from A, kFlagLetter last
    std::unordered_map<std::uint64_t, std::uint32_t> numberedIds_;
    NameTable namedIds_;
    std::unordered_map<std::string, std::uint16_t> commandIds_;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> labelNameIds_;
    std::vector<std::uint16_t> commandMap_;
    std::vector<TextStore::Writer> writers_;  // one per scanning thread, kept between rounds
    std::size_t refsCapacity_ = 0;            // of index_.refs when it last had large pages
    std::size_t varOfCapacity_ = 0;           // the same for the variable of each reference
    std::vector<Uses> uses_;  // per variable, while references come in
    std::vector<std::uint32_t> variables_;  // of the references of the file being merged
    std::vector<std::uint32_t> rowIds_;  // command table row -> index_.commands, once seen
    // Each reference's variable, kNone for a computed name; in 16 bits while there are few.
    std::vector<std::uint16_t> smallVarOf_;
    std::vector<std::uint32_t> varOf_;
    bool wideIds_ = false;

    std::vector<std::vector<Trigger>> fileLabels_;          // item-trigger labels per file
    std::vector<std::vector<FoundLoad>> luaLoads_;          // the loads of each Lua file
    // A re-index: the index made before, and for each file the one of it taken (kNone: read).
    const VarIndex* prev_ = nullptr;
    std::vector<std::uint32_t> kept_;
    std::unordered_map<std::string, std::uint32_t> prevIds_;  // PathKey(relative) -> its file
    bool replayReady_ = false;
    std::vector<std::uint32_t> prevVarOf_;   // its references' variables
    std::vector<std::uint32_t> newVariable_, newCommand_, newLabelName_;  // its ids -> this index's
    std::vector<std::vector<std::uint32_t>> prevFindings_;  // per file: computed names, repeated labels
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges_;  // file includes file
    std::string computedReads_, computedWrites_;  // letters of families
    std::vector<FamilyKind> customWrites_;        // custom families a computed name may write
    // An include as written -> the path it names and that path's key; none when outside.
    struct Target {
        std::string path, relative, key;
        std::uint32_t file = kNone;  // the file, once the index has it
    };
    std::unordered_map<std::string, std::optional<Target>> includeTargets_;
    struct Pending {
        std::uint32_t file, line;
        const std::pair<const std::string, std::optional<Target>>* target;
    };
    std::vector<Pending> pending_;
    // Folder key -> its entries' keys, each with whether it is a folder.
    std::unordered_map<std::string, std::unordered_map<std::string, bool>> listings_;
};

}  // namespace

}  // namespace build

VarIndex BuildIndex(const std::string& serverRoot, const IndexOptions& options) {
    static const Profiles builtIn;
    // Told what changed: only those files are looked at, where that is enough.
    if (options.previous && options.changes && options.reindexable) {
        const Profile& profile = options.profile ? *options.profile : builtIn.Default();
        std::string root = serverRoot;
        if (!root.empty() && root.back() != '\\' && root.back() != '/') root += '\\';
        if (build::PatchFits(*options.previous, root, profile)) {
            const Letters letters = Letters::For(profile, builtIn.All());
            if (auto index = build::PatchNotified(*options.previous, options, profile, letters, *options.changes))
                return std::move(*index);
        }
    }
    build::Builder builder(serverRoot, options, builtIn);
    return builder.Run();
}

}  // namespace tolvane::index
