// POSIX file access. Windows-style paths are mapped onto the file system the way Wine maps
// them: "X:" goes through $WINEPREFIX/dosdevices/x: (C: falls back to the home folder), both
// separators count, and a path component that does not exist under its exact name is matched
// without regard to ASCII letter case, since server trees are copied from Windows with their
// folder names in whatever case their authors typed.
//
// A backslash is a character of a name here, not a separator: the names a listing gives spell
// it as a NUL byte, which no name on the system holds, and it is a backslash again wherever a
// name goes to the system or to a person (DecodeFileName).
//
// Folders are opened relative to their parent's handle (openat), so a tree deeper than
// PATH_MAX is walked and read like any other; only a few handles stay open at a time.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <list>
#include <new>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/messages.h"
#include "platform/platform.h"

namespace tolvane::platform {

namespace {

// A handle that only names a folder: it can be held on a folder that may be passed through
// but not listed, as a path can.
#ifdef O_PATH
constexpr int kFolderHandle = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderHandle = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
constexpr std::size_t kOpenFolders = 24;  // per FileSystem; each reading thread has its own
constexpr int kLinkHops = 40;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A name as the engine spells it, as the system does: a NUL is the name's backslash.
std::string SystemName(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '\0', '\\');
    return out;
}

bool HasDrive(std::string_view path) {
    if (path.size() < 2 || path[1] != ':') return false;
    const char c = path[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string WinePrefix() {
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
    return HomeFolder() + "/.wine";
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void Reset(int f = -1) {
        if (fd >= 0) close(fd);
        fd = f;
    }
};

// The native folder a drive letter stands for, or nothing when the drive does not exist.
std::optional<std::string> DriveRoot(char letter) {
    const char lower = AsciiLower(letter);
    std::string link = WinePrefix() + "/dosdevices/" + lower + ":";
    if (Exists(link)) return link;
    if (lower == 'c') return HomeFolder();
    return std::nullopt;
}

// The entry of the folder `dirFd` named like `name` but for ASCII letter case; the lowest in
// byte order when several match.
std::optional<std::string> FindIgnoringCase(int dirFd, std::string_view name) {
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (const dirent* e = readdir(d)) {
        std::string_view entry(e->d_name);
        if (EqualsIgnoringAsciiCase(entry, name) && (!best || entry < *best)) best = entry;
    }
    closedir(d);
    return best;
}

std::optional<std::string> FindIgnoringCase(const std::string& dir, std::string_view name) {
    Fd fd(open(dir.c_str(), kFolderHandle));
    if (fd.fd < 0) return std::nullopt;
    return FindIgnoringCase(fd.fd, name);
}

std::string Join(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (out.empty() || out.back() != '/') out += '/';
    out.append(name);
    return out;
}

// Maps a Windows-style path to a native one, component by component. Nothing when the drive
// does not exist.
std::optional<std::string> MapPath(std::string_view path) {
    std::string native;
    std::string_view rest = path;
    if (HasDrive(path)) {
        auto root = DriveRoot(path[0]);
        if (!root) return std::nullopt;
        native = *root;
        rest.remove_prefix(2);
    } else if (!path.empty() && IsSeparator(path[0])) {
        native = "/";
    } else {
        native = ".";
    }

    std::vector<std::string> parts;
    bool prefixExists = true;  // once a component is missing, nothing below it can exist
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t end = pos;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::string_view comp = rest.substr(pos, end - pos);
        pos = end + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {  // Windows resolves ".." by the text, never above the root
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(SystemName(comp));
    }
    for (const std::string& part : parts) {
        std::string exact = Join(native, part);
        if (!prefixExists || Exists(exact)) {
            native = std::move(exact);
            continue;
        }
        if (auto match = FindIgnoringCase(native, part)) {
            native = Join(native, *match);
        } else {
            native = std::move(exact);
            prefixExists = false;
        }
    }
    return native;
}

// The path as the user can open it: absolute, its longest existing part with links and
// relative steps resolved, and the rest as given.
std::string Resolved(std::string path) {
    if (path.empty()) path = ".";
    std::string rest;
    for (;;) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            std::string out(real);
            std::free(real);
            return rest.empty() ? out : Join(out, rest);
        }
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        const size_t cut = path.rfind('/');
        if (cut == std::string::npos && path == ".") return rest.empty() ? path : Join(path, rest);
        const std::string leaf = cut == std::string::npos ? path : path.substr(cut + 1);
        rest = rest.empty() ? leaf : leaf + "/" + rest;
        path = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    }
}

std::uint32_t AttributesOf(int dirFd, const char* name) {
    std::uint32_t attrs = 0;
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return kAttrArchive;
    if (S_ISLNK(st.st_mode)) {
        attrs |= kAttrReparsePoint;
        struct stat target;
        const bool toDir = fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        attrs |= toDir ? kAttrDirectory : kAttrArchive;
    } else if (S_ISDIR(st.st_mode)) {
        attrs |= kAttrDirectory;
    } else {
        attrs |= kAttrArchive;
        if (!(st.st_mode & S_IWUSR)) attrs |= kAttrReadOnly;
    }
    if (name[0] == '.') attrs |= kAttrHidden;
    return attrs;
}

// Whether another open of the file holds an fcntl or lockf lock that conflicts with a lock of
// `type` (F_RDLCK: a write lock; F_WRLCK: any lock). The open-file-description query sees the
// record locks of this process too, which the classic one leaves out.
bool HeldByOthers(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
#ifdef F_OFD_GETLK
    if (fcntl(fd, F_OFD_GETLK, &lock) == 0) return lock.l_type != F_UNLCK;
    lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
#endif
    return fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

std::string RandomSuffix() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(8, '0');
    for (char& c : s) c = kDigits[random() % (sizeof kDigits - 1)];
    return s;
}

}  // namespace

struct FileSystem::Impl {
    struct Folder {
        std::string native;        // absolute, as messages show it
        Folder* parent = nullptr;  // none: a root, opened by its native path
        std::string leaf;          // its name in the parent folder
        int fd = -1;               // open handle, or -1
        std::list<Folder*>::iterator place;  // in `open`, while fd >= 0
    };
    struct Hash {  // lets a string_view look up without making a string
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Windows folder path (as given, up to its last separator) -> folder.
    std::unordered_map<std::string, Folder, Hash, std::equal_to<>> folders;
    std::list<Folder*> open;  // the folders with a handle, most recently used first

    ~Impl() {
        for (Folder* f : open) close(f->fd);
    }

    // The folder's handle, or -1 with errno set. Valid until the next call: it may close
    // handles that were not used for a while.
    int Handle(Folder& f) {
        if (f.fd >= 0) {
            open.splice(open.begin(), open, f.place);
            return f.fd;
        }
        // Opened from the nearest folder above that has a handle (or a root), one level at a
        // time down to this one: no recursion, however deep the folder lies.
        std::vector<Folder*> chain;
        Folder* top = &f;
        while (top->fd < 0 && top->parent) {
            chain.push_back(top);
            top = top->parent;
        }
        int fd = top->fd;
        if (fd < 0) {
            fd = ::open(top->native.c_str(), kFolderHandle);
            if (fd < 0) return -1;
            Keep(*top, fd);
        } else {
            open.splice(open.begin(), open, top->place);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const int parent = (*it)->parent->fd;
            fd = openat(parent, (*it)->leaf.c_str(), kFolderHandle);
            if (fd < 0) return -1;
            Keep(**it, fd);
        }
        return fd;
    }

    // Takes `fd` as the folder's handle, closing those not used for longest beyond the limit
    // (never the folder's own parent chain that is being opened: they were used just now).
    void Keep(Folder& f, int fd) {
        f.fd = fd;
        open.push_front(&f);
        f.place = open.begin();
        while (open.size() > kOpenFolders) {
            Folder* old = open.back();
            open.pop_back();
            close(old->fd);
            old->fd = -1;
        }
    }

    // A folder is mapped from its parent's mapping, so a walk costs one lookup per folder.
    // Nothing when its drive does not exist.
    Folder* FolderOf(std::string_view folder) {
        auto it = folders.find(folder);
        if (it != folders.end()) return &it->second;
        // The folders from the nearest known one above down to this one, made in that order:
        // no recursion, however many levels the path has.
        std::vector<std::string_view> missing;
        Folder* parent = nullptr;
        std::string_view at = folder;
        for (;;) {
            missing.push_back(at);
            std::string_view trimmed = at;
            while (!trimmed.empty() && IsSeparator(trimmed.back())) trimmed.remove_suffix(1);
            size_t cut = trimmed.size();
            while (cut > 0 && !IsSeparator(trimmed[cut - 1])) --cut;
            const std::string_view leaf = trimmed.substr(cut);
            if (cut == 0 || leaf == "." || leaf == "..") break;  // made from the text below
            at = trimmed.substr(0, cut);
            if (auto up = folders.find(at); up != folders.end()) {
                parent = &up->second;
                break;
            }
        }
        for (auto m = missing.rbegin(); m != missing.rend(); ++m) {
            std::string_view trimmed = *m;
            while (!trimmed.empty() && IsSeparator(trimmed.back())) trimmed.remove_suffix(1);
            size_t cut = trimmed.size();
            while (cut > 0 && !IsSeparator(trimmed[cut - 1])) --cut;
            const std::string_view leaf = trimmed.substr(cut);
            Folder f;
            if (!parent) {
                // A root, a bare name, or a step to resolve by the text.
                auto native = MapPath(*m);
                if (!native) return nullptr;
                f.native = Resolved(*native);
            } else {
                f.parent = parent;
                f.leaf = SystemName(leaf);
                const int dir = Handle(*parent);
                struct stat st;
                if (dir >= 0 && fstatat(dir, f.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
                    errno == ENOENT) {
                    if (auto match = FindIgnoringCase(dir, f.leaf)) f.leaf = *match;
                }
                f.native = Join(parent->native, f.leaf);
            }
            parent = &folders.emplace(std::string(*m), std::move(f)).first->second;
        }
        return parent;
    }

    // Where a file path leads: its folder's handle and its name there. With `matchCase`, a
    // name missing as given is matched without regard to case; without it, the caller tries
    // the exact name first and calls MatchCase when that is missing. `error` is set when the
    // folder cannot be opened.
    struct Located {
        int dir = AT_FDCWD;
        std::string name;
        std::string native;
        int error = 0;
        std::string given;  // the name as the path has it, as the system spells it
        Folder* folder = nullptr;
    };
    // Takes the entry named like the given name but for case, if there is one. False when
    // there is none.
    // The stat of what the entry leads to, its name's letter case matched when it is not found
    // as written; 0, or the errno.
    int StatOf(Located& file, struct stat& st) {
        if (fstatat(file.dir, file.name.c_str(), &st, 0) == 0) return 0;
        const int code = errno;
        if (code != ENOENT || !MatchCase(file)) return code;
        return fstatat(file.dir, file.name.c_str(), &st, 0) == 0 ? 0 : errno;
    }

    bool MatchCase(Located& file) {
        struct stat st;
        if (!file.folder || fstatat(file.dir, file.given.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return false;  // the exact name is there (a link to nothing)
        auto match = FindIgnoringCase(file.dir, file.given);
        if (!match || *match == file.name) return false;
        file.name = *match;
        file.native = Join(file.folder->native, file.name);
        return true;
    }
    Located Locate(const std::string& path, bool matchCase = true) {
        Located out;
        size_t cut = path.size();
        while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
        const std::string_view leaf = std::string_view(path).substr(cut);
        if (leaf.empty() || leaf == "." || leaf == ".." || (cut == 0 && HasDrive(path))) {
            auto native = MapPath(path);  // a folder or a drive
            if (!native) {
                out.native = path;
                out.error = ENOENT;
            } else {
                out.native = out.name = Resolved(*native);
            }
            return out;
        }
        Folder* folder = FolderOf(std::string_view(path).substr(0, cut));
        if (!folder) {  // on a drive that does not exist
            out.native = path;
            out.error = ENOENT;
            return out;
        }
        out.name = out.given = SystemName(leaf);
        out.dir = Handle(*folder);
        out.native = Join(folder->native, out.name);
        if (out.dir < 0) {
            out.error = errno;
            return out;
        }
        out.folder = folder;
        struct stat st;
        if (matchCase && fstatat(out.dir, out.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            MatchCase(out);
        return out;
    }
};

FileSystem::FileSystem() : impl_(std::make_unique<Impl>()) {}
FileSystem::~FileSystem() = default;

bool FileSystem::Enumerate(const std::string& dir,
                           const std::function<void(const DirEntry&)>& onEntry, Detail detail,
                           Said* failure) {
    Impl::Folder* folder = impl_->FolderOf(dir);
    if (!folder) return false;
    // A folder that is not there lists nothing; one that is there but cannot be read is a
    // failure to report.
    auto fail = [&](int code) {
        if (failure && code != ENOENT && code != ENOTDIR)
            *failure = FileFailure(SaidId::OpenFolder, folder->native, SystemErrorText(code));
        return false;
    };
    const int handle = impl_->Handle(*folder);
    if (handle < 0) return fail(errno);
    const int fd = openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    DIR* d = fdopendir(fd);
    if (!d) {
        const int code = errno;
        close(fd);
        return fail(code);
    }
    // Read the whole listing before handing out entries, so that a deep walk holds one open
    // listing at a time instead of one per level.
    std::vector<DirEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* e = readdir(d);
        if (!e) break;
        std::uint32_t attrs;
        if (detail != Detail::Full && (e->d_type == DT_REG || e->d_type == DT_DIR)) {
            attrs = e->d_type == DT_DIR ? kAttrDirectory : kAttrArchive;  // no stat needed
            if (e->d_name[0] == '.') attrs |= kAttrHidden;
        } else {
            attrs = AttributesOf(fd, e->d_name);
        }
        DirEntry entry{e->d_name, attrs, std::nullopt};
        std::replace(entry.name.begin(), entry.name.end(), '\\', '\0');
        struct stat st;
        if (detail == Detail::Stamps && !(attrs & kAttrDirectory) && fstatat(fd, e->d_name, &st, 0) == 0 &&
            S_ISREG(st.st_mode))
            entry.stamp = FileStamp{static_cast<std::uint64_t>(st.st_size),
                                    static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        entries.push_back(std::move(entry));
    }
    const int code = errno;
    closedir(d);
    if (code != 0) return fail(code);
    for (const DirEntry& entry : entries) onEntry(entry);
    return true;
}

std::string_view FileSystem::ReadInto(const std::string& path, std::string& buffer, Sharing sharing) {
    Impl::Located file = impl_->Locate(path, false);
    auto fail = [&](std::string_view reason) {
        throw FileError(FileFailure(SaidId::OpenFile, file.native, reason));
    };
    auto failCode = [&](int code) { fail(SystemErrorText(code)); };
    auto checkKind = [&](const struct stat& st) {
        if (S_ISDIR(st.st_mode)) failCode(EISDIR);
        if (!S_ISREG(st.st_mode)) fail(kNotARegularFile);
        if (static_cast<std::uint64_t>(st.st_size) > kLargestScriptFile) fail(kFileTooLarge);
    };
    if (file.error) failCode(file.error);

    // The kind before opening: opening a FIFO waits for a writer, and opening a device may
    // do anything. Opened non-blocking, in case the entry is swapped for one meanwhile: a
    // read then ends at once or at the size limit, so no second look is needed.
    struct stat st;
    if (const int code = impl_->StatOf(file, st)) failCode(code);
    checkKind(st);
    Fd fd(openat(file.dir, file.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.fd < 0) failCode(errno);
    // Readers share; a program that holds the file for writing, with flock or with an fcntl
    // or lockf record lock, keeps us out.
    if (sharing == Sharing::Readers) {
        if (flock(fd.fd, LOCK_SH | LOCK_NB) != 0) failCode(errno == EWOULDBLOCK ? EBUSY : errno);
        if (HeldByOthers(fd.fd, F_RDLCK)) failCode(EBUSY);
    }

    // Read until end of file: the size is only a hint, the file may change meanwhile. A short
    // read of a regular file is its end. One byte past the limit shows that it grew too large.
    constexpr size_t kCap = kLargestScriptFile + 1;
    size_t size = 0;
    size_t want = std::min<size_t>(static_cast<size_t>(st.st_size) + 1, kCap);
    try {
        for (;;) {
            if (buffer.size() < size + want) buffer.resize(size + want);
            const size_t room = std::min(buffer.size(), kCap) - size;
            const ssize_t got = read(fd.fd, buffer.data() + size, room);
            if (got < 0) {
                if (errno == EINTR) continue;
                failCode(errno);
            }
            size += static_cast<size_t>(got);
            if (size >= kCap) fail(kFileTooLarge);
            if (got == 0 || static_cast<size_t>(got) < room) break;
            if (size == buffer.size()) want = std::min(std::max<size_t>(size, 65536), kCap - size);
        }
    } catch (const std::bad_alloc&) {
        throw FileError(Said{SaidId::OutOfMemory, SaidWhy::None, file.native});
    }
    return std::string_view(buffer.data(), size);
}

void FileSystem::ReadPart(const std::string& path, std::uint64_t offset, std::size_t size, std::string& out) {
    out.clear();
    Impl::Located file = impl_->Locate(path, false);
    auto fail = [&](std::string_view reason) {
        throw FileError(FileFailure(SaidId::OpenFile, file.native, reason));
    };
    auto failCode = [&](int code) { fail(SystemErrorText(code)); };
    if (file.error) failCode(file.error);
    struct stat st;
    if (const int code = impl_->StatOf(file, st)) failCode(code);
    if (S_ISDIR(st.st_mode)) failCode(EISDIR);
    if (!S_ISREG(st.st_mode)) fail(kNotARegularFile);
    Fd fd(openat(file.dir, file.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.fd < 0) failCode(errno);
    if (offset >= static_cast<std::uint64_t>(st.st_size)) return;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, static_cast<std::uint64_t>(st.st_size) - offset));
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd.fd, out.data() + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            failCode(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
}

// The new content goes to a file beside the target, which is renamed over it once all is
// written: a failed write leaves the old file as it was.
void FileSystem::WriteWholeFile(const std::string& path, std::string_view data) {
    const Impl::Located target = impl_->Locate(path);
    std::string native = target.native;
    auto failCreate = [&](std::string_view reason) {
        throw FileError(FileFailure(SaidId::CreateFile, native, reason));
    };
    auto failCreateCode = [&](int code) { failCreate(SystemErrorText(code)); };
    if (target.error) failCreateCode(target.error);

    // A link is followed to the file it names, which is then replaced.
    int dir = target.dir;
    std::string name = target.name;
    Fd linkDir;
    struct stat st;
    bool exists = false;
    for (int hops = 0;; ++hops) {
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) failCreateCode(errno);
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (hops == kLinkHops) failCreateCode(ELOOP);
        std::string to(PATH_MAX, '\0');
        const ssize_t n = readlinkat(dir, name.c_str(), to.data(), to.size());
        if (n < 0) failCreateCode(errno);
        to.resize(static_cast<size_t>(n));
        const size_t cut = to.rfind('/');
        const std::string toDir = cut == std::string::npos ? "." : cut == 0 ? "/" : to.substr(0, cut);
        name = cut == std::string::npos ? to : to.substr(cut + 1);
        const std::string from = native.substr(0, native.rfind('/'));
        native = Resolved(to[0] == '/' ? to : Join(from.empty() ? "/" : from, to));
        if (name.empty() || name == "." || name == "..") failCreateCode(EISDIR);
        const int next = openat(dir, toDir.c_str(), kFolderHandle);
        if (next < 0) failCreateCode(errno);
        linkDir.Reset(next);
        dir = next;
    }

    Fd old;
    if (exists) {
        if (S_ISDIR(st.st_mode)) failCreateCode(EISDIR);
        if (!S_ISREG(st.st_mode)) failCreate(kNotARegularFile);
        if (faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0) failCreateCode(errno);
        // Held by another program, for reading or writing: not replaced, as on Windows.
        old.Reset(openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
        if (old.fd < 0) failCreateCode(errno);
        if (fstat(old.fd, &st) != 0) failCreateCode(errno);
        if (!S_ISREG(st.st_mode)) failCreate(kNotARegularFile);
        if (flock(old.fd, LOCK_EX | LOCK_NB) != 0) failCreateCode(errno == EWOULDBLOCK ? EBUSY : errno);
        if (HeldByOthers(old.fd, F_WRLCK)) failCreateCode(EBUSY);
    }

    // A hidden name beside the target, made for this write alone.
    Fd file;
    std::string temp;
    for (int attempt = 0; file.fd < 0; ++attempt) {
        temp = "." + name.substr(0, 200) + "." + RandomSuffix();
        file.Reset(openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW,
                          exists ? 0600 : 0666));
        if (file.fd < 0 && (errno != EEXIST || attempt == 100)) failCreateCode(errno);
    }
    struct Remover {
        int dir;
        const std::string& name;
        bool keep = false;
        ~Remover() {
            if (!keep) unlinkat(dir, name.c_str(), 0);
        }
    } remover{dir, temp};

    auto failWrite = [&](int code) {
        throw FileError(FileFailure(SaidId::WriteFile, native, SystemErrorText(code)));
    };
    flock(file.fd, LOCK_EX);  // unshared while written
    if (exists) {
        if (fchmod(file.fd, st.st_mode & 07777) != 0) failCreateCode(errno);
        if (fchown(file.fd, st.st_uid, st.st_gid) != 0) {
            // Only the owner's own files can keep their owner; the content matters more.
        }
    }
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t put = write(file.fd, p, left);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) failWrite(errno);
        if (put == 0) failWrite(EIO);
        p += put;
        left -= static_cast<size_t>(put);
    }
    if (fsync(file.fd) != 0) failWrite(errno);
    const int fd = file.fd;
    file.fd = -1;
    if (close(fd) != 0) failWrite(errno);
    if (renameat(dir, temp.c_str(), dir, name.c_str()) != 0) failCreateCode(errno);
    remover.keep = true;
}

std::string FileSystem::NativePath(const std::string& path) { return impl_->Locate(path).native; }

std::string FullPath(const std::string& path) { return FileSystem().NativePath(path); }

std::optional<FileStamp> FileSystem::Stamp(const std::string& path) {
    struct stat st;
    if (stat(impl_->Locate(path).native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<std::string> FileSystem::RealPath(const std::string& path) {
    char* real = realpath(impl_->Locate(path).native.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string out(real);
    std::free(real);
    return out;
}

bool IsInside(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (path.substr(0, folder.size()) != folder) return false;
    return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

namespace {
bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t more = c < 0x80 ? 0 : (c >= 0xC2 && c <= 0xDF) ? 1 : (c >> 4) == 0xE ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 4;
        if (more == 4 || s.size() - i <= more) return false;
        for (std::size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}
}  // namespace

// Names are UTF-8 on a modern system; trees unpacked from a Chinese Windows keep GBK names,
// which are shown decoded as such, so that every text made from them is UTF-8. A message may
// hold both, a GBK name and the system's UTF-8 text: each stretch of non-ASCII bytes is
// decoded on its own. A stretch takes in a byte 0x40-0x7E right after a non-ASCII byte, which
// may be the second byte of a GBK character.
std::optional<std::string> FileNameFromUtf8(std::string_view utf8) { return EnginePathOfNative(utf8); }

std::string EnginePathOfNative(std::string_view native) {
    std::string out(native);
    std::replace(out.begin(), out.end(), '\\', '\0');
    return out;
}

std::string UriBytesOfPath(std::string_view path) { return SystemName(path); }

std::string DecodeFileName(std::string_view engineBytes) {
    const std::string system = SystemName(engineBytes);
    const std::string_view bytes = system;
    if (IsUtf8(bytes)) return system;
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out += bytes[i++];
            continue;
        }
        std::size_t j = i + 1;
        while (j < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[j]);
            if (c < 0x80 && !(c >= 0x40 && c <= 0x7E && static_cast<unsigned char>(bytes[j - 1]) >= 0x80)) break;
            ++j;
        }
        const std::string_view stretch = bytes.substr(i, j - i);
        if (IsUtf8(stretch)) out.append(stretch);
        else out += DecodeScriptText(stretch, Undecodable::Replacement);
        i = j;
    }
    return out;
}

std::string UserTextToUtf8(std::string_view bytes) { return std::string(bytes); }

// Linux file names are UTF-8, as Wine stores what a Windows program names in its code page.
std::string ScriptPathToFileName(std::string_view scriptBytes) {
    return DecodeScriptText(scriptBytes, Undecodable::Replacement);
}

// UTF-8 never has an ASCII byte inside a multi-byte character.
std::string PathKey(std::string_view path) {
    std::string key(path);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        else if (c == '/') c = '\\';
    }
    return key;
}

std::string UserConfigFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/tolvane";
    return HomeFolder() + "/.config/tolvane";
}

void* AllocateLargeBlock() {
    // Twice the size, so that a block on a large-page boundary lies inside; the rest goes back.
    const std::size_t span = 2 * kLargeBlock;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kLargeBlock - 1) & ~(std::uintptr_t(kLargeBlock) - 1);
    if (aligned > start) munmap(raw, aligned - start);
    if (aligned + kLargeBlock < start + span)
        munmap(reinterpret_cast<void*>(aligned + kLargeBlock), start + span - aligned - kLargeBlock);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(block, kLargeBlock, MADV_HUGEPAGE);
#endif
    return block;
}

void FreeLargeBlock(void* block) {
    if (block) munmap(block, kLargeBlock);
}

void PreferLargePages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    // Only whole large pages inside the range.
    const auto from = (reinterpret_cast<std::uintptr_t>(start) + kLargeBlock - 1) & ~(std::uintptr_t(kLargeBlock) - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(std::uintptr_t(kLargeBlock) - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace tolvane::platform
