// Win32 file access. The ANSI (*A) calls are used on purpose: the engine keeps paths and names
// as byte strings in the ANSI code page, exactly as the scripts and the dump file hold them, so
// nothing is converted on the way to the system and back.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/messages.h"
#include "platform/platform.h"

namespace tolvane::platform {

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct FindCloser {
    void operator()(HANDLE h) const { FindClose(h); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

[[noreturn]] void FailOpen(const std::string& path, DWORD code) {
    throw FileError(FileFailure(SaidId::OpenFile, FullPath(path), SystemErrorText(static_cast<int>(code))));
}

[[noreturn]] void FailCreate(const std::string& path, DWORD code) {
    throw FileError(FileFailure(SaidId::CreateFile, FullPath(path), SystemErrorText(static_cast<int>(code))));
}

// The ANSI calls take paths of fewer than MAX_PATH bytes. A longer one is refused with the
// system's code for it rather than let through to a call that might report it as missing,
// which would make a folder deep in the tree look empty.
bool TooLong(const std::string& path) { return path.size() >= MAX_PATH; }

}  // namespace

struct FileSystem::Impl {};

FileSystem::FileSystem() : impl_(std::make_unique<Impl>()) {}
FileSystem::~FileSystem() = default;

// The listing gives the whole attribute word for free, so every detail is full here.
bool FileSystem::Enumerate(const std::string& dir,
                           const std::function<void(const DirEntry&)>& onEntry, Detail detail,
                           Said* failure) {
    std::string pattern = dir;
    if (!pattern.empty() && !IsSeparator(pattern.back())) pattern += '\\';
    pattern += "*.*";
    auto fail = [&](DWORD code) {
        if (failure)
            *failure = FileFailure(SaidId::OpenFolder, FullPath(dir), SystemErrorText(static_cast<int>(code)));
        return false;
    };
    if (TooLong(pattern)) return fail(ERROR_FILENAME_EXCED_RANGE);

    WIN32_FIND_DATAA data;
    FindHandle find(FindFirstFileA(pattern.c_str(), &data));
    if (find.get() == INVALID_HANDLE_VALUE) {
        find.release();
        // A drive root has no "." entry, so an empty one reports "no file" rather than an error.
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return true;
        if (code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME || code == ERROR_DIRECTORY ||
            code == ERROR_NOT_READY)
            return false;  // not there: lists nothing
        return fail(code);
    }
    // Read the whole listing before handing out entries, so that a deep walk holds one open
    // search at a time instead of one per level.
    std::vector<DirEntry> entries;
    do {
        DirEntry entry{data.cFileName, data.dwFileAttributes, std::nullopt};
        // A link's own stamp is not its file's: that is asked for on its own.
        if (detail == Detail::Stamps && !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            entry.stamp = FileStamp{(std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                                    static_cast<std::int64_t>((std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                                              data.ftLastWriteTime.dwLowDateTime)};
        entries.push_back(std::move(entry));
    } while (FindNextFileA(find.get(), &data));
    const DWORD code = GetLastError();
    find.reset();
    if (code != ERROR_NO_MORE_FILES) return fail(code);
    for (const DirEntry& entry : entries) onEntry(entry);
    return true;
}

std::string_view FileSystem::ReadInto(const std::string& path, std::string& buffer, Sharing sharing) {
    auto fail = [&](std::string_view reason) {
        throw FileError(FileFailure(SaidId::OpenFile, FullPath(path), reason));
    };
    if (TooLong(path)) FailOpen(path, ERROR_FILENAME_EXCED_RANGE);
    // FILE_SHARE_READ alone: other readers may come in, but a handle open for writing keeps
    // this open from succeeding (and this one keeps writers out meanwhile). Shared with anyone,
    // a rename may replace the file while it is read.
    const DWORD share = sharing == Sharing::Readers ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    Handle file(CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        FailOpen(path, GetLastError());
    }
    // A device or a pipe opens without waiting, but is not read: it may never end.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) fail(kNotARegularFile);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) FailOpen(path, GetLastError());
    if (static_cast<unsigned long long>(size.QuadPart) > kLargestScriptFile) fail(kFileTooLarge);

    // One byte past the limit shows that the file grew too large meanwhile.
    constexpr size_t kCap = kLargestScriptFile + 1;
    size_t used = 0;
    size_t want = static_cast<size_t>(size.QuadPart > 0 ? size.QuadPart : 0) + 1;
    try {
        for (;;) {
            if (buffer.size() < used + want) buffer.resize(used + want);
            const size_t room = (buffer.size() < kCap ? buffer.size() : kCap) - used;
            DWORD got = 0;
            const DWORD ask = room > 0x40000000 ? 0x40000000 : static_cast<DWORD>(room);
            if (!ReadFile(file.get(), buffer.data() + used, ask, &got, nullptr))
                FailOpen(path, GetLastError());
            used += got;
            if (used >= kCap) fail(kFileTooLarge);
            if (got == 0) break;
            if (used == buffer.size()) {
                want = used > 65536 ? used : 65536;
                if (want > kCap - used) want = kCap - used;
            }
        }
    } catch (const std::bad_alloc&) {
        throw FileError(Said{SaidId::OutOfMemory, SaidWhy::None, FullPath(path)});
    }
    return std::string_view(buffer.data(), used);
}

void FileSystem::ReadPart(const std::string& path, std::uint64_t offset, std::size_t size, std::string& out) {
    out.clear();
    if (TooLong(path)) FailOpen(path, ERROR_FILENAME_EXCED_RANGE);
    Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        FailOpen(path, GetLastError());
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        throw FileError(FileFailure(SaidId::OpenFile, FullPath(path), kNotARegularFile));
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file.get(), &length)) FailOpen(path, GetLastError());
    const auto total = static_cast<std::uint64_t>(length.QuadPart > 0 ? length.QuadPart : 0);
    if (offset >= total) return;
    if (size > total - offset) size = static_cast<std::size_t>(total - offset);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) FailOpen(path, GetLastError());
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
        DWORD n = 0;
        const std::size_t left = size - got;
        const DWORD ask = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        if (!ReadFile(file.get(), out.data() + got, ask, &n, nullptr)) FailOpen(path, GetLastError());
        if (n == 0) break;
        got += n;
    }
    out.resize(got);
}

// The new content goes to a file beside the target, which then replaces it: a failed write
// leaves the old file as it was.
void FileSystem::WriteWholeFile(const std::string& path, std::string_view data) {
    if (TooLong(path)) FailCreate(path, ERROR_FILENAME_EXCED_RANGE);
    std::string target = path;
    // A link is followed to the file it names.
    const DWORD attrs = GetFileAttributesA(path.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        Handle link(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (link.get() == INVALID_HANDLE_VALUE) {
            link.release();
            FailCreate(path, GetLastError());
        }
        char final[MAX_PATH + 8];
        const DWORD n = GetFinalPathNameByHandleA(link.get(), final, sizeof final, 0);
        if (n == 0 || n >= sizeof final) FailCreate(path, n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
        target.assign(final, n);
        if (target.rfind("\\\\?\\UNC\\", 0) == 0) target = "\\\\" + target.substr(8);
        else if (target.rfind("\\\\?\\", 0) == 0) target = target.substr(4);
    }
    // Share mode 0: a target another program has open is not replaced, nor one that cannot
    // be written (a folder, a read-only file).
    {
        Handle old(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (old.get() == INVALID_HANDLE_VALUE) {
            old.release();
            const DWORD code = GetLastError();
            if (code != ERROR_FILE_NOT_FOUND) FailCreate(target, code);
        } else if (GetFileType(old.get()) != FILE_TYPE_DISK) {
            throw FileError(FileFailure(SaidId::CreateFile, FullPath(target), kNotARegularFile));
        }
    }

    size_t cut = target.size();
    while (cut > 0 && !IsSeparator(target[cut - 1])) --cut;
    std::string temp;
    Handle file;
    for (unsigned attempt = 0;; ++attempt) {
        temp = target.substr(0, cut) + "~" + target.substr(cut) + "." +
               std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount() + attempt) + ".tmp";
        if (TooLong(temp)) FailCreate(target, ERROR_FILENAME_EXCED_RANGE);
        file.reset(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() != INVALID_HANDLE_VALUE) break;
        file.release();
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS || attempt == 100) FailCreate(target, code);
    }
    auto failWrite = [&](DWORD code) {
        file.reset();
        DeleteFileA(temp.c_str());
        throw FileError(FileFailure(SaidId::WriteFile, FullPath(target), SystemErrorText(static_cast<int>(code))));
    };
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const DWORD ask = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!WriteFile(file.get(), p, ask, &put, nullptr)) failWrite(GetLastError());
        if (put == 0) failWrite(ERROR_WRITE_FAULT);
        p += put;
        left -= put;
    }
    if (!FlushFileBuffers(file.get())) failWrite(GetLastError());
    if (!CloseHandle(file.release())) failWrite(GetLastError());
    if (!MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileA(temp.c_str());
        FailCreate(target, code);
    }
}

std::string FullPath(const std::string& path) {
    // Fully qualified already ("X:\..." or "\\server\..."): shown as built.
    if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) return path;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return path;
    std::string full(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()),
                                         full.data(), nullptr);
        if (n == 0) return path;
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
}

std::string FileSystem::NativePath(const std::string& path) { return FullPath(path); }

std::optional<FileStamp> FileSystem::Stamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    DWORD sizeHigh = data.nFileSizeHigh, sizeLow = data.nFileSizeLow;
    FILETIME written = data.ftLastWriteTime;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link's own stamp says nothing of the file it leads to: that one's, through a handle.
        HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return std::nullopt;
        BY_HANDLE_FILE_INFORMATION info;
        const bool got = GetFileInformationByHandle(h, &info) != 0;
        CloseHandle(h);
        if (!got || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
        sizeHigh = info.nFileSizeHigh;
        sizeLow = info.nFileSizeLow;
        written = info.ftLastWriteTime;
    }
    return FileStamp{(std::uint64_t(sizeHigh) << 32) | sizeLow,
                     static_cast<std::int64_t>((std::uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime)};
}

std::optional<std::string> FileSystem::RealPath(const std::string& path) {
    // Opened for no access at all, so that a file another program holds still answers; the
    // handle names the file the path leads to, through every link and junction.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string out(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleA(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
        if (n == 0) {
            CloseHandle(h);
            return std::nullopt;
        }
        if (n < out.size()) {
            out.resize(n);
            break;
        }
        out.resize(n + 1);
    }
    CloseHandle(h);
    if (out.rfind("\\\\?\\UNC\\", 0) == 0) out = "\\\\" + out.substr(8);
    else if (out.rfind("\\\\?\\", 0) == 0) out = out.substr(4);
    return out;
}

bool IsInside(std::string_view path, std::string_view folder) {
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
    if (path.size() < folder.size() || PathKey(path.substr(0, folder.size())) != PathKey(folder)) return false;
    return path.size() == folder.size() || path[folder.size()] == '\\' || folder.back() == '\\';
}

std::string UserTextToUtf8(std::string_view bytes) {
    return DecodeScriptText(bytes, Undecodable::Replacement);
}

std::string ScriptPathToFileName(std::string_view scriptBytes) { return std::string(scriptBytes); }

// ASCII letters fold, but never the second byte of a double-byte character, which may lie in
// the ASCII letter range.
std::string PathKey(std::string_view path) {
    std::string key(path);
    for (size_t i = 0; i < key.size(); ++i) {
        char& c = key[i];
        if (IsDBCSLeadByte(static_cast<BYTE>(c))) {
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        else if (c == '/') c = '\\';
    }
    return key;
}

std::string UserConfigFolder() {
    char buf[MAX_PATH + 1];
    const DWORD n = GetEnvironmentVariableA("APPDATA", buf, sizeof buf);
    if (n > 0 && n < sizeof buf) return std::string(buf, n) + "\\Tolvane";
    return "C:\\Tolvane";
}

// Large pages on Windows need a privilege that users do not have: plain committed memory,
// whose pages are made as they are first written.
void* AllocateLargeBlock() {
    void* block = VirtualAlloc(nullptr, kLargeBlock, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) throw std::bad_alloc();
    return block;
}

void FreeLargeBlock(void* block) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

void PreferLargePages(void*, std::size_t) {}

}  // namespace tolvane::platform
