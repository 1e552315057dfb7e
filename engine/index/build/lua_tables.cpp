#include "index/build/lua_tables.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "index/build/build_parts.h"
#include "index/readers/lua/lua_reader.h"

namespace tolvane::index::build {

namespace {

// Gives file `f` to `into`, step `step` of GatherLuaNames, reading with `known`.
void Gather(const VarIndex& index, std::uint32_t f, const IndexOptions& options, const Letters& letters,
            platform::FileSystem& fs, lua::NameTables& into, GatherStep step, const lua::NameTables* known,
            std::string& buffer) {
    const std::string path = index.FilePath(f);
    try {
        Slot slot;
        const std::string* edited = EditorText(options, path);
        const std::string_view content =
            ScriptContent(edited ? std::string_view(*edited) : fs.ReadInto(path, buffer), path, slot, FileKind::Lua);
        GatherLuaNames(content, letters, into, step, index.files[f].relative, known);
    } catch (const std::exception&) {
        // Unreadable now: the scan reads it again and says why.
    }
}

// Gives each of `files` (ids of index.files) to its own tables, on a thread per core: what a
// file gives in a step depends on it alone and on `known`.
void GatherEach(const VarIndex& index, const std::vector<std::uint32_t>& files, const IndexOptions& options,
                const Letters& letters, std::vector<std::shared_ptr<lua::NameTables>>& into, GatherStep step,
                const lua::NameTables* known) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        platform::FileSystem fs;
        std::string buffer;
        for (std::size_t k; (k = next++) < files.size();) {
            if (options.cancel && options.cancel->load()) return;
            Gather(index, files[k], options, letters, fs, *into[files[k]], step, known, buffer);
        }
    };
    const std::size_t threads = std::min<std::size_t>(files.size() / 4, std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1);
    std::vector<std::thread> others;
    try {
        for (std::size_t t = 0; t < threads; ++t) others.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: those there are do the work.
    }
    work();
    for (std::thread& t : others) t.join();
}

// What the steps after the first read with: the wrappers every file gave in the first (and,
// for the last step, the wrappers of wrappers every file gave in the second).
lua::NameTables KnownFor(const std::vector<std::shared_ptr<lua::NameTables>>& files, bool deeper) {
    lua::NameTables known;
    for (const auto& file : files)
        if (file) known.wrappers.Merge(file->wrappers);
    if (deeper)
        for (const auto& file : files)
            if (file) known.wrappers.Merge(file->deeper);
    return known;
}

// The server's tables from every file's, in file order: the wrappers of wrappers after all the
// wrappers, as they were found.
void MergeAll(LuaNames& names) {
    for (const auto& file : names.files)
        if (file) names.server.Merge(*file);
    names.server.wrappers.Merge(names.server.deeper);
    names.server.deeper = {};
    names.server.Finish();
}

std::vector<std::uint32_t> LuaFiles(const VarIndex& index) {
    std::vector<std::uint32_t> lua;
    for (std::uint32_t f = 0; f < index.files.size(); ++f)
        if (index.files[f].kind == FileKind::Lua) lua.push_back(f);
    return lua;
}

}  // namespace

std::shared_ptr<const LuaNames> GatherNameTables(const VarIndex& index, const IndexOptions& options, const Letters& letters,
                                                 platform::FileSystem&) {
    const std::vector<std::uint32_t> lua = LuaFiles(index);
    if (lua.empty()) return nullptr;
    std::vector<std::shared_ptr<lua::NameTables>> files(index.files.size());
    for (const std::uint32_t f : lua) files[f] = std::make_shared<lua::NameTables>();
    // In steps, each once every file gave the one before (GatherStep): a wrapper's calls are
    // known once every file gave its wrappers, a wrapper of a wrapper's once every file gave those.
    GatherEach(index, lua, options, letters, files, GatherStep::Tables, nullptr);
    const lua::NameTables first = KnownFor(files, false);
    if (!first.wrappers.empty()) {
        GatherEach(index, lua, options, letters, files, GatherStep::Wrappers, &first);
        const lua::NameTables second = KnownFor(files, true);
        if (!(second.wrappers == first.wrappers)) GatherEach(index, lua, options, letters, files, GatherStep::DeepUses, &second);
    }
    auto names = std::make_shared<LuaNames>();
    names->firstWrappers = first.wrappers;
    names->files.assign(files.begin(), files.end());
    MergeAll(*names);
    // What each file keeps for a re-index: the rows the server's uses take, as the server keeps.
    for (const auto& file : files)
        if (file) file->PruneRows(names->server);
    return names;
}

std::shared_ptr<const LuaNames> RegatherNameTables(const VarIndex& prev, const IndexOptions& options, const Letters& letters,
                                                   platform::FileSystem& fs, const std::vector<std::uint32_t>& changed,
                                                   std::vector<std::uint32_t>& alsoRead) {
    const LuaNames& before = *prev.luaNames;
    auto names = std::make_shared<LuaNames>();
    names->firstWrappers = before.firstWrappers;
    names->files = before.files;
    names->files.resize(prev.files.size());
    std::vector<std::shared_ptr<lua::NameTables>> gathered;
    std::string buffer;
    lua::NameTables::Changes changes;
    std::vector<bool> isChanged(prev.files.size());
    lua::NameTables first;
    first.wrappers = before.firstWrappers;
    static const lua::NameTables kNothing;
    for (const std::uint32_t f : changed) {
        if (prev.files[f].kind != FileKind::Lua) continue;
        isChanged[f] = true;
        auto now = std::make_shared<lua::NameTables>();
        Gather(prev, f, options, letters, fs, *now, GatherStep::Tables, nullptr, buffer);
        const lua::NameTables& was = before.files[f] ? *before.files[f] : kNothing;
        // A wrapper that changed may change what any call names: every Lua file is read again.
        if (!(now->wrappers == was.wrappers)) return nullptr;
        if (!first.wrappers.empty()) {
            Gather(prev, f, options, letters, fs, *now, GatherStep::Wrappers, &first, buffer);
            if (!(now->deeper == was.deeper)) return nullptr;
            Gather(prev, f, options, letters, fs, *now, GatherStep::DeepUses, &before.server, buffer);
        }
        lua::NameTables::Differences(was, *now, changes);
        names->files[f] = now;
        gathered.push_back(std::move(now));
    }
    // Data rows keep only the fields some use takes: a change of their uses or rows is followed
    // by reading every Lua file again.
    auto rows = [](const std::string& table) { return !table.empty() && table[0] == '@'; };
    for (const auto& [table, key] : changes.defined)
        if (rows(table)) return nullptr;
    for (const auto& [table, key] : changes.used)
        if (rows(table)) return nullptr;
    for (const std::string& table : changes.tables)
        if (rows(table)) return nullptr;
    MergeAll(*names);
    for (const auto& file : gathered) file->PruneRows(names->server);
    // A table whose numbers are flags, or no longer, reads anew in every file that defines it.
    const auto& was = before.server.FlagTables();
    const auto& now = names->server.FlagTables();
    std::set_symmetric_difference(was.begin(), was.end(), now.begin(), now.end(),
                                  std::inserter(changes.tables, changes.tables.end()));
    if (!changes.empty())
        for (std::uint32_t f = 0; f < names->files.size(); ++f)
            if (!isChanged[f] && names->files[f] && names->files[f]->Touches(changes)) alsoRead.push_back(f);
    return names;
}

}  // namespace tolvane::index::build
