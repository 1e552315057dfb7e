// The operating-system layer: directory listing, whole-file reads and writes, error texts,
// name collation and decoding for display. One implementation per operating system, chosen
// by the build. Paths are Windows-style byte strings ("D:\Mirserver\..."), as the scans build
// them; the POSIX side maps them onto its file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/said.h"

namespace tolvane::platform {

// Memory for large tables that are read all over, in blocks of kLargeBlock bytes: where the
// system can, backed by large pages, which spare the processor most of its address look-ups.
// Pages are made as they are first written. AllocateLargeBlock throws std::bad_alloc.
constexpr std::size_t kLargeBlock = std::size_t(2) << 20;
void* AllocateLargeBlock();
void FreeLargeBlock(void* block);
// Asks for large pages under memory the program holds already; a hint, nothing more.
void PreferLargePages(void* start, std::size_t bytes);

// The attribute bits of a directory entry, as Windows reports them.
enum Attribute : std::uint32_t {
    kAttrReadOnly = 0x1,
    kAttrHidden = 0x2,
    kAttrSystem = 0x4,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrNormal = 0x80,
    kAttrReparsePoint = 0x400,
};

// A file's size and when it was last written, as the system keeps them: a file whose stamp has
// not changed is taken to hold what it held.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t written = 0;  // in the system's own units (ns on POSIX, 100 ns on Windows)
    bool operator==(const FileStamp&) const = default;
};

struct DirEntry {
    std::string name;  // bytes as the file system stores them (a backslash in a POSIX name as NUL)
    std::uint32_t attributes = 0;
    std::optional<FileStamp> stamp;  // a file's, when the listing was asked for them
};

// File access for one command. It may remember path lookups for its own lifetime, so make a
// new one for every command. The callback of Enumerate may use the same object again.
class FileSystem {
public:
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // How much of a file's attribute word a listing must give.
    enum class Detail {
        Full,
        // The directory, reparse-point and hidden bits: a file's read-only bit may be left
        // out where it costs a call per file (POSIX).
        Kinds,
        // The kinds, and each regular file's stamp (a link: the stamp of what it leads to).
        Stamps,
    };

    // Lists every entry of the folder `dir` ("." and ".." and hidden entries included) in the
    // order the file system gives them. Returns false, having listed nothing, when the folder
    // cannot be listed. When it exists but cannot be listed and `failure` is given, *failure
    // receives why (SaidId::OpenFolder).
    bool Enumerate(const std::string& dir, const std::function<void(const DirEntry&)>& onEntry,
                   Detail detail = Detail::Full, Said* failure = nullptr);

    // The path as the user's system names it, absolute, so that a terminal or an editor can
    // open it: the mapped native path on POSIX, the full path on Windows. Messages show it.
    std::string NativePath(const std::string& path);

    // The file's stamp, or nothing when it is not there or not a regular file.
    std::optional<FileStamp> Stamp(const std::string& path);

    // The path with every link and relative step resolved, as the system names the file it
    // leads to; nothing when it leads nowhere.
    std::optional<std::string> RealPath(const std::string& path);

    // Who may hold the file for writing while it is read.
    enum class Sharing {
        // Other programs may read the file meanwhile but not hold it for writing (on POSIX: an
        // flock, fcntl or lockf write lock): a file held so is refused as busy.
        Readers,
        // Anyone: the file is read without a lock and never keeps a writer out. For files that
        // are replaced whole by a rename; the caller checks that it read one version.
        Anyone,
    };

    // Reads the whole file into the front of `buffer` and returns it. Throws FileError (Open)
    // on failure: also for anything but a regular file (looked at before opening, so a FIFO or
    // a device never blocks), a file larger than kLargestScriptFile, and when the memory for
    // it runs out. The buffer's size only grows, so reading many files into one buffer costs
    // no clearing.
    std::string_view ReadInto(const std::string& path, std::string& buffer, Sharing sharing = Sharing::Readers);

    // Up to `size` bytes of a regular file from `offset` (fewer at its end), shared with
    // anyone, for looking into files that are not scripts (an executable's headers). Throws
    // FileError (Open) as ReadInto does, except that a file of any size is read from.
    void ReadPart(const std::string& path, std::uint64_t offset, std::size_t size, std::string& out);

    // The same, leaving `buffer` holding exactly the file's content.
    void ReadWholeFile(const std::string& path, std::string& buffer, Sharing sharing = Sharing::Readers) {
        buffer.resize(ReadInto(path, buffer, sharing).size());
    }

    // Replaces the file's content with `data`: written to a new file beside it, held unshared
    // meanwhile, which is then renamed over it, so a failed write keeps the old file. A link
    // is followed to the file it names. Throws FileError: Create when the file cannot be
    // created or replaced (another program holds it; it is a folder, a FIFO or a device),
    // Write (naming the file and the reason) when not all could be written.
    void WriteWholeFile(const std::string& path, std::string_view data);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What changed in the watched folders since the last report: the paths of the files and
// folders the notifications named (native and absolute, as FileSystem::NativePath gives
// them), each once; and whether there may be changes they do not name (notifications lost,
// a watched folder gone or made again, a name the system's code page cannot spell).
struct FolderChanges {
    std::vector<std::string> paths;
    bool all = false;
};

// Tells when something changes in some folders, through the system's notifications: inotify
// on Linux (a watch per folder; folders that appear below a watched tree are watched too),
// ReadDirectoryChangesW on Windows. Changes are gathered until `quiet` passes without one, or
// for two seconds at the most while they keep coming; then `changed` is called with them, on
// the watcher's own thread. Stops, and waits for that thread, when destroyed.
class FolderWatcher {
public:
    struct Folder {
        std::string path;      // as the engine names it
        bool subtree = false;  // its folders too
    };
    FolderWatcher(const std::vector<Folder>& folders, std::function<void(FolderChanges)> changed, int quietMs = 300);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;
    // False when the system watches none of the folders: changes then show only when the
    // files are compared (a share that sends no notifications, too many folders).
    bool Watching() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The path as messages show it, the one the user can open: on Windows the full path
// (GetFullPathNameA); elsewhere the native path, absolute, with the drive mapped and the
// existing part resolved as the file system names it, the rest as given, joined with "/".
std::string FullPath(const std::string& path);

// Whether the real path `path` (from RealPath) is `folder` or lies below it.
bool IsInside(std::string_view path, std::string_view folder);

// The system's text for an error code, in the user's language, with trailing blanks, control
// characters and full stops removed.
std::string SystemErrorText(int code);

// Orders and identifies names: two names are the same entry exactly when their keys are
// equal, and keys compare (as plain bytes) in the order the names sort. Names that differ
// only in letter case are the same entry. A name longer than the system's sort call takes
// is keyed in pieces where the system allows that, and otherwise refused with NameTooLong.
class Collation {
public:
    virtual ~Collation() = default;
    virtual std::string Key(std::string_view name) const = 0;
};

// The collation of the user's locale, as the environment gives it.
std::shared_ptr<const Collation> UserCollation();
// The collation of the named locale ("" or "C" or "POSIX": the neutral order). Only where the
// platform can name locales; elsewhere this is the user's collation.
std::shared_ptr<const Collation> CollationFor(std::string_view locale);

// Decodes script text (names, lines) from the scripts' code page to UTF-8 for display.
enum class Undecodable {
    Private,      // each undecodable byte becomes a private-use character of its own
    Replacement,  // each undecodable byte becomes U+FFFD
};
std::string DecodeScriptText(std::string_view bytes, Undecodable mode = Undecodable::Private);

// Makes standard output carry bytes as written (no line-end translation). A standard stream
// closed at the start stays closed (POSIX): no file opened later takes its place.
void UseBinaryStdout();

// Writes all of `bytes` to standard output or standard error, unbuffered and as bytes.
// Returns 0, or the system's error code (for SystemErrorText) when not all could be written.
enum class StandardStream { Output, Error };
int WriteStandardStream(StandardStream stream, std::string_view bytes);

// The width in character cells of the terminal standard output goes to, or 0 when it is none.
unsigned TerminalWidth();

// Decodes a path or file name from the file system's encoding to UTF-8 for display.
std::string DecodeFileName(std::string_view bytes);

// Text the user typed (command-line arguments, in the system's encoding) as UTF-8.
std::string UserTextToUtf8(std::string_view bytes);
// The same, or nothing when the bytes are not valid in the system's encoding (GBK bytes typed
// under a UTF-8 locale): for text that is stored, where a guess would mix two encodings. The C
// locale takes UTF-8.
std::optional<std::string> CheckedUserText(std::string_view bytes);

// A path written inside a script (code page bytes) as the file system's encoding has it.
std::string ScriptPathToFileName(std::string_view scriptBytes);

// A key under which two spellings of one path compare equal where the file system ignores
// letter case (ASCII letters, never the second byte of a double-byte character).
std::string PathKey(std::string_view path);

// The folder for the user's settings and profiles ($XDG_CONFIG_HOME/tolvane or
// ~/.config/tolvane; %APPDATA%\Tolvane on Windows). Not created here.
std::string UserConfigFolder();

// UTF-8 text as script bytes (GBK, code page 936); nothing when a character has no GBK form.
std::optional<std::string> EncodeScriptText(std::string_view utf8);

// A path given as UTF-8 (an editor's file: URI) in the file system's encoding; nothing when
// the file system cannot spell it (Windows: a character outside the ANSI code page). POSIX
// names are bytes: they are taken as they are, a backslash as a character of a name
// (EnginePathOfNative).
std::optional<std::string> FileNameFromUtf8(std::string_view utf8);

// A native path (as the system, its watcher or RealPath names a file) as the engine's paths
// spell it. Those take a backslash for a separator, as Windows does; on POSIX it is a
// character of a name, which they spell as a NUL byte (no POSIX name holds one), and which is
// a backslash again where a name goes to the system or is shown. On Windows: the same path.
std::string EnginePathOfNative(std::string_view native);

// The bytes a file: URI of the path percent-encodes: on POSIX the name's own bytes, whatever
// their encoding, so that the URI names the file on disk; on Windows its UTF-8.
std::string UriBytesOfPath(std::string_view path);

}  // namespace tolvane::platform
