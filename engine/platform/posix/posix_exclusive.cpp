// Exclusive create and replace by rename on POSIX. A writer also takes an flock on its lock
// file: not as the lock (exclusive create is that), but so that another program can tell a
// lock whose writer still runs from one left by a writer that was killed. Where the file
// system has no flock (some shares), only the lock's age tells.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/messages.h"
#include "platform/exclusive_file.h"
#include "platform/platform.h"

namespace tolvane::platform {

namespace {

[[noreturn]] void FailCreate(const std::string& native, int code) {
    throw FileError(FileFailure(SaidId::CreateFile, native, SystemErrorText(code)));
}

std::string Native(const std::string& path) { return FileSystem().NativePath(path); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool SameVersion(const struct stat& a, const struct stat& b) {
    return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The whole content of an open regular file, from its start; nothing when it cannot be read.
std::optional<std::string> ReadAll(int fd) {
    std::string out;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return out;
        out.append(buffer, static_cast<size_t>(got));
        at += got;
        if (out.size() > kLargestScriptFile) return std::nullopt;
    }
}

std::chrono::milliseconds AgeOf(const struct stat& st) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long ms = (static_cast<long long>(now.tv_sec) - st.st_mtim.tv_sec) * 1000 +
                         (now.tv_nsec - st.st_mtim.tv_nsec) / 1000000;
    return std::chrono::milliseconds(ms < 0 ? 0 : ms);
}

}  // namespace

std::unique_ptr<ExclusiveFile> ExclusiveFile::Make(const std::string& path) {
    const std::string native = Native(path);
    const int fd = open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return nullptr;
        FailCreate(native, errno);
    }
    flock(fd, LOCK_EX | LOCK_NB);  // tells others that this writer runs; not the lock itself
    std::unique_ptr<ExclusiveFile> file(new ExclusiveFile);
    file->path_ = native;
    file->handle_ = fd;
    return file;
}

ExclusiveFile::~ExclusiveFile() {
    if (handle_ < 0) return;
    // Removed only while the name is still this file: a lock taken over is the new owner's.
    if (!replaced_ && StillHeld()) unlink(path_.c_str());
    close(static_cast<int>(handle_));
}

void ExclusiveFile::Write(std::string_view data) {
    const int fd = static_cast<int>(handle_);
    auto fail = [&](int code) {
        throw FileError(FileFailure(SaidId::WriteFile, path_, SystemErrorText(code)));
    };
    if (ftruncate(fd, 0) != 0) fail(errno);
    off_t at = 0;
    while (static_cast<size_t>(at) < data.size()) {
        const ssize_t put = pwrite(fd, data.data() + at, data.size() - static_cast<size_t>(at), at);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail(errno);
        if (put == 0) fail(EIO);
        at += put;
    }
    if (fsync(fd) != 0) fail(errno);
}

void ExclusiveFile::KeepAccessOf(const std::string& path) {
    struct stat st;
    if (stat(Native(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const int fd = static_cast<int>(handle_);
    if (fchmod(fd, st.st_mode & 07777) != 0) return;
    if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Only a member of the group may give it; the permissions matter more.
    }
}

bool ExclusiveFile::StillHeld() const {
    struct stat mine, named;
    return fstat(static_cast<int>(handle_), &mine) == 0 && lstat(path_.c_str(), &named) == 0 && SameFile(mine, named);
}

ExclusiveFile::Replaced ExclusiveFile::Replace(const std::string& target, const std::optional<std::string>& expected,
                                               std::optional<std::string>* overwritten) {
    const std::string native = Native(target);
    // The target as it is just before the rename, held open so that a write into it after
    // the check, which the rename would drop, can still be seen.
    const int old = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) close(fd);
        }
    } closer{old};
    struct stat before {};
    if (old < 0) {
        if (errno != ENOENT) FailCreate(native, errno);
        if (expected) return Replaced::TargetChanged;
    } else {
        if (fstat(old, &before) != 0) FailCreate(native, errno);
        if (!S_ISREG(before.st_mode))
            throw FileError(FileFailure(SaidId::CreateFile, native, kNotARegularFile));
        if (!expected) return Replaced::TargetChanged;
        const auto now = ReadAll(old);
        if (!now) FailCreate(native, EIO);
        if (*now != *expected) return Replaced::TargetChanged;
    }
    if (rename(path_.c_str(), native.c_str()) != 0) FailCreate(native, errno);
    replaced_ = true;
    // The folder's entry on the disk too, so that a crash cannot bring the old file back.
    const std::string folder = native.substr(0, native.rfind('/') + 1);
    if (const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    struct stat after {};
    if (old >= 0 && overwritten && fstat(old, &after) == 0 && !SameVersion(before, after)) {
        if (auto content = ReadAll(old); content && content != expected) *overwritten = std::move(content);
    }
    return Replaced::Done;
}

std::optional<LockState> InspectLock(const std::string& path) {
    const std::string native = Native(path);
    struct stat st;
    if (lstat(native.c_str(), &st) != 0) return std::nullopt;
    LockState state;
    state.age = AgeOf(st);
    const int fd = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        state.held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        close(fd);
    }
    return state;
}

bool RemoveStaleLock(const std::string& path, std::chrono::milliseconds stale) {
    const std::string native = Native(path);
    struct stat named;
    if (lstat(native.c_str(), &named) != 0 || AgeOf(named) < stale) return false;
    if (S_ISLNK(named.st_mode)) return unlink(native.c_str()) == 0;  // no writer makes a link
    const int fd = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held;
    // Held while it is removed, so that a second program removing the same stale lock at once
    // finds the name leading elsewhere and leaves it.
    if (!(flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) && fstat(fd, &held) == 0 &&
        lstat(native.c_str(), &named) == 0 && SameFile(held, named) && AgeOf(held) >= stale)
        removed = unlink(native.c_str()) == 0;
    close(fd);
    return removed;
}

}  // namespace tolvane::platform
