// POSIX file access. Windows-style paths are mapped onto the file system the way Wine maps
// them: "X:" goes through $WINEPREFIX/dosdevices/x: (C: falls back to the home folder), both
// separators count, and a path component that does not exist under its exact name is matched
// without regard to ASCII letter case, since server trees are copied from Windows with their
// folder names in whatever case their authors typed.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/messages.h"
#include "platform/platform.h"

namespace tolvane::platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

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

// The native folder a drive letter stands for, or nothing when the drive does not exist.
std::optional<std::string> DriveRoot(char letter) {
    const char lower = AsciiLower(letter);
    std::string link = WinePrefix() + "/dosdevices/" + lower + ":";
    if (Exists(link)) return link;
    if (lower == 'c') return HomeFolder();
    return std::nullopt;
}

// The entry of `dir` named like `name` but for ASCII letter case; the lowest in byte order
// when several match.
std::optional<std::string> FindIgnoringCase(const std::string& dir, std::string_view name) {
    DIR* d = opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* e = readdir(d)) {
        std::string_view entry(e->d_name);
        if (EqualsIgnoringAsciiCase(entry, name) && (!best || entry < *best)) best = entry;
    }
    closedir(d);
    return best;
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
        parts.emplace_back(comp);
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

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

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

}  // namespace

struct FileSystem::Impl {
    // Windows folder path (as given, up to its last separator) -> native folder path.
    std::unordered_map<std::string, std::string> folders;

    // A folder is mapped from its parent's mapping, so a walk costs one lookup per folder.
    std::optional<std::string> NativeFolder(std::string_view folder) {
        auto it = folders.find(std::string(folder));
        if (it != folders.end()) return it->second;
        std::string_view trimmed = folder;
        while (!trimmed.empty() && IsSeparator(trimmed.back())) trimmed.remove_suffix(1);
        size_t cut = trimmed.size();
        while (cut > 0 && !IsSeparator(trimmed[cut - 1])) --cut;
        const std::string_view leaf = trimmed.substr(cut);
        std::optional<std::string> native;
        if (cut == 0 || leaf == "." || leaf == "..") {
            native = MapPath(folder);  // a root, a bare name, or a step to resolve by the text
        } else if (auto parent = NativeFolder(trimmed.substr(0, cut))) {
            native = Join(*parent, leaf);
            if (!Exists(*native))
                if (auto match = FindIgnoringCase(*parent, leaf)) native = Join(*parent, *match);
        }
        if (native) folders.emplace(std::string(folder), *native);
        return native;
    }

    // Maps a file path; the folder part is remembered. With `matchCase`, a file name that does
    // not exist as given is looked up without regard to case; without it, the caller opens
    // the exact name first and asks again only when that fails.
    std::optional<std::string> NativeFile(const std::string& path, bool matchCase = true) {
        size_t cut = path.size();
        while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
        std::string_view leaf = std::string_view(path).substr(cut);
        if (leaf.empty() || leaf == "." || leaf == ".." ||
            (cut == 0 && HasDrive(path))) {
            return MapPath(path);
        }
        auto folder = NativeFolder(std::string_view(path).substr(0, cut));
        if (!folder) return std::nullopt;
        std::string native = Join(*folder, leaf);
        if (matchCase && !Exists(native))
            if (auto match = FindIgnoringCase(*folder, leaf)) native = Join(*folder, *match);
        return native;
    }
};

FileSystem::FileSystem() : impl_(std::make_unique<Impl>()) {}
FileSystem::~FileSystem() = default;

bool FileSystem::Enumerate(const std::string& dir,
                           const std::function<void(const DirEntry&)>& onEntry, Detail detail,
                           std::string* failure) {
    auto native = impl_->NativeFolder(dir);
    if (!native) return false;
    DIR* d = opendir(native->c_str());
    if (!d) {
        // A folder that is not there lists nothing; one that is there but cannot be read is a
        // failure to report.
        if (failure && errno != ENOENT && errno != ENOTDIR)
            *failure = FolderErrorMessage(FullPath(dir), SystemErrorText(errno));
        return false;
    }
    // Read the whole listing before handing out entries, so that a deep walk holds one open
    // folder at a time instead of one per level.
    std::vector<DirEntry> entries;
    const int dfd = dirfd(d);
    errno = 0;
    while (const dirent* e = readdir(d)) {
        std::uint32_t attrs;
        if (detail == Detail::Kinds && (e->d_type == DT_REG || e->d_type == DT_DIR)) {
            attrs = e->d_type == DT_DIR ? kAttrDirectory : kAttrArchive;  // no stat needed
            if (e->d_name[0] == '.') attrs |= kAttrHidden;
        } else {
            attrs = AttributesOf(dfd, e->d_name);
        }
        entries.push_back({e->d_name, attrs});
    }
    closedir(d);
    for (const DirEntry& entry : entries) onEntry(entry);
    return true;
}

std::string_view FileSystem::ReadInto(const std::string& path, std::string& buffer) {
    auto fail = [&](int code) {
        throw FileError(FileErrorKind::Open, OpenErrorMessage(FullPath(path), SystemErrorText(code)));
    };
    auto native = impl_->NativeFile(path, false);
    if (!native) fail(ENOENT);
    Fd file(open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0 && errno == ENOENT) {
        native = impl_->NativeFile(path, true);
        file.fd = open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (file.fd < 0) fail(errno);
    struct stat st;
    if (fstat(file.fd, &st) != 0) fail(errno);
    if (S_ISDIR(st.st_mode)) fail(EISDIR);
    // Readers share; a program that holds the file exclusively (as a writer does) keeps us out.
    if (flock(file.fd, LOCK_SH | LOCK_NB) != 0) fail(errno == EWOULDBLOCK ? EBUSY : errno);

    // Read until end of file: the size is only a hint, the file may change meanwhile. A short
    // read of a regular file is its end.
    const bool regular = S_ISREG(st.st_mode);
    size_t size = 0;
    size_t want = static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 1;
    for (;;) {
        if (buffer.size() < size + want) buffer.resize(size + want);
        const size_t room = buffer.size() - size;
        const ssize_t got = read(file.fd, buffer.data() + size, room);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        size += static_cast<size_t>(got);
        if (got == 0 || (regular && static_cast<size_t>(got) < room)) break;
        if (size == buffer.size()) want = std::max<size_t>(size, 65536);
    }
    return std::string_view(buffer.data(), size);
}

void FileSystem::WriteWholeFile(const std::string& path, std::string_view data) {
    auto failCreate = [&](int code) {
        throw FileError(FileErrorKind::Create,
                        CreateErrorMessage(FullPath(path), SystemErrorText(code)));
    };
    auto native = impl_->NativeFile(path);
    if (!native) failCreate(ENOENT);
    Fd file(open(native->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (file.fd < 0) failCreate(errno);
    if (flock(file.fd, LOCK_EX | LOCK_NB) != 0) failCreate(errno == EWOULDBLOCK ? EBUSY : errno);
    struct stat st;
    if (fstat(file.fd, &st) != 0) failCreate(errno);
    if (S_ISREG(st.st_mode) && ftruncate(file.fd, 0) != 0) failCreate(errno);
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t put = write(file.fd, p, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw FileError(FileErrorKind::Write, std::string(kStreamWriteError));
        p += put;
        left -= static_cast<size_t>(put);
    }
    const int fd = file.fd;
    file.fd = -1;
    if (close(fd) != 0) throw FileError(FileErrorKind::Write, std::string(kStreamWriteError));
}

std::string FullPath(const std::string& path) {
    if (HasDrive(path) || (!path.empty() && IsSeparator(path[0]))) return path;
    std::string cwd(4096, '\0');
    while (!getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE) return path;
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(cwd.find('\0'));
    return Join(cwd, path);
}

std::string FileSystem::NativePath(const std::string& path) {
    auto native = impl_->NativeFile(path);
    if (!native) return FullPath(path);
    if ((*native)[0] == '/') return *native;
    std::string_view relative = *native;
    while (relative.substr(0, 2) == "./") relative.remove_prefix(2);
    return FullPath(std::string(relative));
}

std::string DecodeFileName(std::string_view bytes) { return std::string(bytes); }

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

}  // namespace tolvane::platform
