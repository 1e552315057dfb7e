#include "workspace.h"

#include <algorithm>

#include "core/messages.h"
#include "index/labels/label_findings.h"
#include "index/profiles/engine_choice.h"
#include "index/readers/text/utf8_files.h"
#include "index/var_index.h"
#include "lsp/uri.h"

namespace tolvane::lsp {

namespace {

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// The folder holding a native path, or "" at the top.
std::string Parent(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1])) --end;
    while (end > 0 && !IsSeparator(path[end - 1])) --end;
    while (end > 1 && IsSeparator(path[end - 1])) --end;
    return end == 0 ? std::string() : path.substr(0, end);
}

std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
    return path;
}

bool IsServerFolder(const std::string& folder) {
    return !folder.empty() && !index::ServerFolderProblem(folder + "\\");
}

// Whether native `path` lies in native folder `folder` (no separator at its end).
bool LiesIn(std::string_view path, std::string_view folder) {
    if (path.size() <= folder.size() || !IsSeparator(path[folder.size()])) return false;
    return platform::PathKey(path.substr(0, folder.size())) == platform::PathKey(folder);
}

// The bytes that stand for the file of an open document: its text's, unless the editor misread
// the file (then none, and the file on disk counts).
std::optional<std::string> EditorBytes(const Document& doc) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    if (doc.text.find(kReplacement) != std::string::npos) {
        std::string disk;
        try {
            platform::FileSystem fs;
            fs.ReadWholeFile(doc.path, disk);
        } catch (const std::exception&) {
            disk.clear();
        }
        if (Misread(doc.text, disk)) return std::nullopt;
    }
    return ScriptBytesOf(doc.text);
}

}  // namespace

bool Misread(std::string_view text, std::string_view disk) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    if (text.find(kReplacement) == std::string_view::npos) return false;
    if (disk.substr(0, 3) == "\xEF\xBB\xBF") disk.remove_prefix(3);
    // A file that holds the character itself, or bytes GBK cannot read, is no misreading.
    if (disk.empty() || disk.find(kReplacement) != std::string_view::npos) return false;
    return platform::DecodeScriptText(disk, platform::Undecodable::Replacement).find(kReplacement) == std::string::npos;
}

std::string ScriptBytesOf(std::string_view utf8) { return index::ScriptBytesOf(utf8); }

std::optional<std::uint32_t> Tree::FileOf(std::string_view path) const {
    const std::string native = WithoutTrailingSeparator(root.substr(0, root.size() - 1));
    if (!LiesIn(path, native)) return std::nullopt;
    std::string relative(path.substr(native.size() + 1));
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const auto it = fileByKey.find(platform::PathKey(relative));
    if (it == fileByKey.end()) return std::nullopt;
    return it->second;
}

const index::LabelMap& Tree::Labels() const {
    if (!labels) labels = std::make_unique<index::LabelMap>(*index);
    return *labels;
}

std::string Tree::UriOf(std::uint32_t file) const {
    // The root as the system names it, once; below it the path as the index has it.
    const std::string native = WithoutTrailingSeparator(root.substr(0, root.size() - 1));
    std::string relative = index->files[file].relative;
#ifdef _WIN32
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return UriOfPath(native + "\\" + relative);
#else
    return UriOfPath(native + "/" + relative);
#endif
}

std::string Tree::ContentOf(std::uint32_t file) const {
    const std::string path = index->FilePath(file);
    if (auto it = editorTexts.find(path); it != editorTexts.end()) return it->second;
    std::string content;
    try {
        platform::FileSystem fs;
        fs.ReadWholeFile(path, content);
    } catch (const FileError&) {
        return {};
    }
    if (content.size() >= 2 && (content.compare(0, 2, "\xFF\xFE") == 0 || content.compare(0, 2, "\xFE\xFF") == 0)) return {};
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
    return content;
}

bool Workspace::SetEngine(const std::string& asked) {
    const std::string name = asked == index::kAutoEngine ? std::string() : asked;
    if (!name.empty() && !profiles_.Find(name)) return false;
    engine_ = name;
    for (auto& tree : trees_) {
        if (tree->engine == name) continue;
        tree->engine = name;
        tree->chosen = index::ProfileForServer(profiles_, name, tree->root).value_or(profiles_.Default());
        tree->profile = &tree->chosen;
        tree->labels.reset();
        tree->unfinished.reset();
        tree->index.reset();  // made again with the new engine's families and ranges
    }
    return true;
}

Tree* Workspace::Add(const std::string& folder) {
    const std::string root = WithoutTrailingSeparator(folder) + "\\";
    for (auto& tree : trees_)
        if (platform::PathKey(tree->root) == platform::PathKey(root)) return tree.get();
    auto tree = std::make_unique<Tree>();
    tree->root = root;
    tree->engine = engine_;
    tree->chosen = index::ProfileForServer(profiles_, engine_, root).value_or(profiles_.Default());
    tree->profile = &tree->chosen;
    // The documents already open there count from the start.
    for (const auto& [uri, doc] : documents_) {
        const std::string native = WithoutTrailingSeparator(folder);
        if (!LiesIn(doc.path, native)) continue;
        std::string relative = doc.path.substr(native.size() + 1);
        std::replace(relative.begin(), relative.end(), '/', '\\');
        if (auto bytes = EditorBytes(doc)) tree->editorTexts[root + relative] = std::move(*bytes);
    }
    trees_.push_back(std::move(tree));
    Watch(*trees_.back());
    return trees_.back().get();
}

void Workspace::AddFolder(const std::string& path) {
    const std::string folder = WithoutTrailingSeparator(path);
    if (IsServerFolder(folder)) {
        Add(folder);
        return;
    }
    for (std::string up = Parent(folder); !up.empty(); up = Parent(up)) {
        if (IsServerFolder(up)) {
            Add(up);
            return;
        }
        if (up == Parent(up)) break;
    }
    // Below it: a folder of servers, or a repository holding one.
    std::function<void(const std::string&, int)> look = [&](const std::string& dir, int depth) {
        std::vector<std::string> folders;
        platform::FileSystem fs;
        fs.Enumerate(dir, [&](const platform::DirEntry& e) {
            if ((e.attributes & platform::kAttrDirectory) && e.name != "." && e.name != ".." &&
                !(e.attributes & platform::kAttrReparsePoint) && e.name.front() != '.')
                folders.push_back(e.name);
        }, platform::FileSystem::Detail::Kinds);
        for (const std::string& name : folders) {
#ifdef _WIN32
            const std::string child = dir + "\\" + name;
#else
            const std::string child = dir + "/" + name;
#endif
            if (IsServerFolder(child)) Add(child);
            else if (depth > 1) look(child, depth - 1);
        }
    };
    look(folder, 3);
}

Tree* Workspace::TreeOf(const std::string& path) {
    Tree* best = nullptr;
    for (auto& tree : trees_) {
        const std::string native = WithoutTrailingSeparator(tree->root.substr(0, tree->root.size() - 1));
        if (LiesIn(path, native) && (!best || tree->root.size() > best->root.size())) best = tree.get();
    }
    if (best) return best;
    for (std::string up = Parent(path); !up.empty(); up = Parent(up)) {
        if (IsServerFolder(up)) return Add(up);
        if (up == Parent(up)) break;
    }
    return nullptr;
}

void Workspace::SetEditorText(const Document& doc, bool open) {
    Tree* tree = TreeOf(doc.path);
    if (!tree) return;
    const std::string native = WithoutTrailingSeparator(tree->root.substr(0, tree->root.size() - 1));
    std::string relative = doc.path.substr(native.size() + 1);
    std::replace(relative.begin(), relative.end(), '/', '\\');
    const std::string key = tree->root + relative;
    std::optional<std::string> bytes = open ? EditorBytes(doc) : std::nullopt;
    if (bytes) tree->editorTexts[key] = std::move(*bytes);
    else tree->editorTexts.erase(key);
    tree->changed.insert(doc.path);
}

Document* Workspace::Open(const std::string& uri, const std::string& path, std::string text, std::int64_t version) {
    Document& doc = documents_[uri];
    doc.uri = uri;
    doc.path = path;
    doc.text = std::move(text);
    doc.version = version;
    SetEditorText(doc, true);
    return &doc;
}

Document* Workspace::Find(const std::string& uri) {
    const auto it = documents_.find(uri);
    return it == documents_.end() ? nullptr : &it->second;
}

void Workspace::Change(Document& doc, std::string text, std::int64_t version) {
    doc.text = std::move(text);
    doc.version = version;
    SetEditorText(doc, true);
}

void Workspace::Close(const std::string& uri) {
    const auto it = documents_.find(uri);
    if (it == documents_.end()) return;
    SetEditorText(it->second, false);
    documents_.erase(it);
}

void Workspace::Changed(const std::string& path) {
    if (Tree* tree = TreeOf(path)) tree->changed.insert(path);
}

void Workspace::ChangedUnknown(Tree& tree) { tree.changesUnknown = true; }

void Workspace::Watch(Tree& tree) {
    const std::string root = tree.root;
    Tree* at = &tree;
    try {
        tree.watcher = std::make_unique<platform::FolderWatcher>(
            std::vector<platform::FolderWatcher::Folder>{{root, false}, {root + "Mir200\\Envir", true}},
            [this, at](platform::FolderChanges changes) {
                {
                    std::lock_guard<std::mutex> lock(watchedMutex_);
                    watched_.emplace_back(at, std::move(changes));
                }
                if (onWatched) onWatched();
            });
    } catch (const std::exception&) {
        tree.watcher.reset();  // changes then show when a document is saved
    }
}

void Workspace::TakeWatched() {
    std::vector<std::pair<Tree*, platform::FolderChanges>> taken;
    {
        std::lock_guard<std::mutex> lock(watchedMutex_);
        taken.swap(watched_);
    }
    for (auto& [tree, changes] : taken) {
        if (changes.all) tree->changesUnknown = true;
        for (std::string& p : changes.paths) tree->changed.insert(std::move(p));
    }
}

namespace {

void VariablesOfReferences(Tree& tree) {
    const index::VarIndex& ix = *tree.index;
    tree.variableOf.assign(ix.refs.size(), index::VarIndex::kNoVariable);
    for (std::uint32_t v = 0; v < ix.variables.size(); ++v)
        for (std::uint32_t r : ix.variables[v].refs) tree.variableOf[r] = v;
}

}  // namespace

bool Workspace::Refresh(Tree& tree, const std::function<void(std::size_t, std::size_t)>& progress) {
    if (!Pending(tree)) return false;
    index::IndexOptions options;
    options.profile = tree.profile;
    options.reindexable = true;
    // The diagnostics say what check says, the label findings included: a change that leaves
    // the changed files' labels and the places that lead to them as they were keeps them; one
    // that does not carries them until FinishLabels makes them again.
    options.labelFindings = true;
    options.deferLabelFindings = true;
    options.editorTexts = &tree.editorTexts;
    std::vector<std::string> changes(tree.changed.begin(), tree.changed.end());
    // Each re-index adds the lines it reads to the store it shares with the index before. Past
    // an eighth more than a full index made, the index is made whole again with a store of its
    // own, the old one let go first so that the two are never held at once.
    if (tree.index && tree.index->texts.BlockCount() > tree.index->fullBlocks + std::max<std::size_t>(2, tree.index->fullBlocks / 8)) {
        tree.labels.reset();
        tree.unfinished.reset();
        std::vector<std::uint32_t>().swap(tree.variableOf);
        tree.index.reset();
    }
    if (tree.index) {
        options.previous = tree.index.get();
        options.mayTakePrevious = true;  // it is let go after the re-index, whatever happens
        if (!tree.changesUnknown) options.changes = &changes;
    } else {
        options.progress = progress;
        tree.notes = present::ReadTeamNotes(tree.root);
    }
    // What is made from the index goes first: the new index is made beside the old one.
    tree.labels.reset();
    tree.unfinished.reset();
    std::vector<std::uint32_t>().swap(tree.variableOf);
    std::shared_ptr<index::VarIndex> made;
    try {
        made = std::make_shared<index::VarIndex>(index::BuildIndex(tree.root, options));
    } catch (...) {
        // The old index may have lost tables to the failed re-index: the next one is whole.
        tree.index.reset();
        throw;
    }
    tree.changed.clear();
    tree.changesUnknown = false;
    // The notes may have changed with the files.
    for (const std::string& path : changes)
        if (path.size() >= 17 && platform::PathKey(path.substr(path.size() - 17)) == platform::PathKey("tolvane-notes.txt"))
            tree.notes = present::ReadTeamNotes(tree.root);
    tree.labels.reset();
    bool sameFiles = tree.index && tree.index->files.size() == made->files.size();
    for (std::size_t f = 0; sameFiles && f < made->files.size(); ++f)
        sameFiles = tree.index->files[f].relative == made->files[f].relative;
    if (made->labelFindingsPending) tree.unfinished = made;
    tree.index = std::move(made);
    const index::VarIndex& ix = *tree.index;
    VariablesOfReferences(tree);
    // A re-index keeps the files in their order unless files came or went.
    if (!sameFiles) {
        tree.fileByKey.clear();
        for (std::uint32_t f = 0; f < ix.files.size(); ++f) tree.fileByKey.emplace(platform::PathKey(ix.files[f].relative), f);
    }
    return true;
}

bool Workspace::FinishLabels(Tree& tree) {
    if (!tree.unfinished || Pending(tree)) return false;
    // Tried once: should it fail, the findings carried stand until the next change.
    const std::shared_ptr<index::VarIndex> unfinished = std::move(tree.unfinished);
    // The label map they are made from answers the questions about labels from now on.
    tree.labels = index::CompleteLabelFindings(*unfinished);
    return true;
}

}  // namespace tolvane::lsp
