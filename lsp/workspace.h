// The servers the editor works on and the documents it holds open: each server folder's index,
// made again as documents change and files change on disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/labels/labels.h"
#include "index/profiles/profiles.h"
#include "index/var_index.h"
#include "platform/platform.h"
#include "present/team_notes.h"

namespace tolvane::lsp {

// One server folder (the one holding Mir200\Envir) and its index.
struct Tree {
    std::string root;  // native, ending with a separator, as the engine takes it
    std::string engine;  // the profile's name as asked for ("" : found from the server's files)
    index::Profile chosen;  // the profile that counts, with how the engine was found
    const index::Profile* profile = nullptr;  // &chosen
    std::shared_ptr<const index::VarIndex> index;
    // The index while its label findings are those of the index before (a change that moved
    // labels or the places leading to them): Workspace::FinishLabels makes them.
    std::shared_ptr<index::VarIndex> unfinished;
    // The index's label map, made when a question needs it: making it takes time in step with
    // the whole server, which a change of one file should not.
    const index::LabelMap& Labels() const;
    mutable std::unique_ptr<index::LabelMap> labels;
    present::TeamNotes notes;
    std::vector<std::uint32_t> variableOf;  // each reference's variable (kNoVariable for none)
    std::unordered_map<std::string, std::uint32_t> fileByKey;  // PathKey of the relative path
    // Script bytes of the files the editor holds open, by the path the engine opens
    // (VarIndex::FilePath): they stand for the files on disk.
    std::unordered_map<std::string, std::string> editorTexts;
    std::set<std::string> changed;  // paths changed since the index (native)
    bool changesUnknown = false;    // something changed that no path names: compare every file
    std::unique_ptr<platform::FolderWatcher> watcher;

    // The file of a native path in the index, if it has it.
    std::optional<std::uint32_t> FileOf(std::string_view path) const;
    // The script bytes of a file as the index reads it now: the editor's text, or the file.
    std::string ContentOf(std::uint32_t file) const;
    // The file: URI of a file of the index.
    std::string UriOf(std::uint32_t file) const;
};

// A document the editor holds open.
struct Document {
    std::string uri;
    std::string path;  // native
    std::string text;  // UTF-8, as the editor has it
    std::int64_t version = 0;
};

class Workspace {
public:
    explicit Workspace(index::Profiles profiles) : profiles_(std::move(profiles)) {}

    const index::Profiles& Profiles() const { return profiles_; }

    // The engine for trees made from now on and for those there are ("" for the default);
    // false for a name no profile has.
    bool SetEngine(const std::string& name);
    const std::string& Engine() const { return engine_; }

    // A folder the editor works in: the server folder it is, lies in or holds (a few levels
    // down), each one known from now on.
    void AddFolder(const std::string& path);

    // The tree a native path lies in, found by walking up from it; null for none.
    Tree* TreeOf(const std::string& path);
    const std::vector<std::unique_ptr<Tree>>& Trees() const { return trees_; }

    // Documents.
    Document* Open(const std::string& uri, const std::string& path, std::string text, std::int64_t version);
    Document* Find(const std::string& uri);
    void Change(Document& doc, std::string text, std::int64_t version);
    void Close(const std::string& uri);
    const std::map<std::string, Document>& Documents() const { return documents_; }
    // A file changed on disk (saved, or changed by another program).
    void Changed(const std::string& path);
    void ChangedUnknown(Tree& tree);

    // Makes a tree's index, or makes it again when something changed; true when the index
    // changed. `progress` is told files done and files known during a full index.
    bool Refresh(Tree& tree, const std::function<void(std::size_t, std::size_t)>& progress = {});
    bool Pending(const Tree& tree) const { return !tree.index || !tree.changed.empty() || tree.changesUnknown; }
    // Makes the label findings of a tree's index that a re-index left to be made (Tree::unfinished);
    // true when it did. The variable findings of a change are told before them.
    bool FinishLabels(Tree& tree);

    // The watcher's changes, taken on the server's thread.
    void TakeWatched();
    // Called on the watcher's thread when there is something for TakeWatched.
    std::function<void()> onWatched;

private:
    Tree* Add(const std::string& root);
    void SetEditorText(const Document& doc, bool open);
    void Watch(Tree& tree);

    index::Profiles profiles_;
    std::string engine_;
    std::vector<std::unique_ptr<Tree>> trees_;
    std::map<std::string, Document> documents_;
    std::mutex watchedMutex_;
    std::vector<std::pair<Tree*, platform::FolderChanges>> watched_;
};

// The script bytes of UTF-8 text; a character that has no GBK form becomes "?".
std::string ScriptBytesOf(std::string_view utf8);

// Whether the editor read a GBK file in another encoding: the document (UTF-8) shows U+FFFD
// where the file's bytes (`disk`, a UTF-8 byte order mark allowed) read cleanly as GBK. Such a
// text stands for nothing the file holds, so the index keeps the file's bytes instead.
bool Misread(std::string_view documentUtf8, std::string_view disk);

}  // namespace tolvane::lsp
