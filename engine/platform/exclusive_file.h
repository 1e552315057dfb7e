// A small file that several programs change, each by writing its new content into a lock file
// made with exclusive create and renaming that over the file, as git changes its refs and
// index. The lock is the new file: it needs no lasting lock file whose permissions can go
// wrong, and exclusive create works on network shares where flock does not. Readers take no
// lock: a rename replaces the file whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::platform {

class ExclusiveFile {
public:
    // Makes the file at `path` (a path as FileSystem takes it) for this program alone, or gives
    // nothing when the name is taken (another writer holds the lock). Never follows a link.
    // Throws FileError (Create) on any other failure.
    static std::unique_ptr<ExclusiveFile> Make(const std::string& path);
    // Removes the file unless it has replaced another.
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Makes `data` the whole content, on the disk. Throws FileError (Write).
    void Write(std::string_view data);
    // Gives the file the permissions (and, where allowed, the group) of the file at `path`,
    // so that a replaced file keeps them. Quietly does nothing where it cannot.
    void KeepAccessOf(const std::string& path);
    // Whether the name still leads to this file: false when another program took the lock
    // over, having found it stale.
    bool StillHeld() const;

    enum class Replaced { Done, TargetChanged };
    // Renames this file over `target`, in the same file system, unless the target no longer
    // holds `expected` (nothing: the target must not exist), which the caller read before:
    // then nothing happens and TargetChanged is returned. Where the system lets the old file be
    // looked at after the rename (POSIX) and a program wrote into it meanwhile (an editor
    // saving in place), `overwritten` receives what it holds then. On Windows the rename is
    // tried again for a moment while another program holds the target without sharing.
    // Throws FileError (Create) when the rename fails.
    Replaced Replace(const std::string& target, const std::optional<std::string>& expected,
                     std::optional<std::string>* overwritten);

private:
    ExclusiveFile() = default;
    std::string path_;    // native
    std::intptr_t handle_ = -1;
    bool replaced_ = false;
};

// A lock file left by a writer: how long ago it was last written, and whether a program still
// holds it (on POSIX where the file system supports flock, on Windows always known). Nothing
// when there is no such file.
struct LockState {
    std::chrono::milliseconds age{0};
    bool held = false;
};
std::optional<LockState> InspectLock(const std::string& path);

// Removes the lock file at `path` when it has not been written for `stale` and no program holds
// it. True when it was removed by this call.
bool RemoveStaleLock(const std::string& path, std::chrono::milliseconds stale);

}  // namespace tolvane::platform
