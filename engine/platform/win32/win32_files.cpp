// Win32 file access. The ANSI (*A) calls are used on purpose: the engine keeps paths and names
// as byte strings in the ANSI code page, exactly as the scripts and the dump file hold them, so
// nothing is converted on the way to the system and back.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>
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
    throw FileError(FileErrorKind::Open,
                    OpenErrorMessage(FullPath(path), SystemErrorText(static_cast<int>(code))));
}

[[noreturn]] void FailCreate(const std::string& path, DWORD code) {
    throw FileError(FileErrorKind::Create,
                    CreateErrorMessage(FullPath(path), SystemErrorText(static_cast<int>(code))));
}

}  // namespace

struct FileSystem::Impl {};

FileSystem::FileSystem() : impl_(std::make_unique<Impl>()) {}
FileSystem::~FileSystem() = default;

// The listing gives the whole attribute word for free, so every detail is full here.
bool FileSystem::Enumerate(const std::string& dir,
                           const std::function<void(const DirEntry&)>& onEntry, Detail,
                           std::string* failure) {
    std::string pattern = dir;
    if (!pattern.empty() && !IsSeparator(pattern.back())) pattern += '\\';
    pattern += "*.*";

    WIN32_FIND_DATAA data;
    FindHandle find(FindFirstFileA(pattern.c_str(), &data));
    if (find.get() == INVALID_HANDLE_VALUE) {
        find.release();
        // A drive root has no "." entry, so an empty one reports "no file" rather than an error.
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return true;
        if (failure && code != ERROR_PATH_NOT_FOUND && code != ERROR_INVALID_NAME &&
            code != ERROR_DIRECTORY && code != ERROR_NOT_READY)
            *failure = FolderErrorMessage(FullPath(dir), SystemErrorText(static_cast<int>(code)));
        return false;
    }
    // Read the whole listing before handing out entries, so that a deep walk holds one open
    // search at a time instead of one per level.
    std::vector<DirEntry> entries;
    do {
        entries.push_back({data.cFileName, data.dwFileAttributes});
    } while (FindNextFileA(find.get(), &data));
    find.reset();
    for (const DirEntry& entry : entries) onEntry(entry);
    return true;
}

std::string_view FileSystem::ReadInto(const std::string& path, std::string& buffer) {
    // FILE_SHARE_READ alone: other readers may come in, but a handle open for writing keeps
    // this open from succeeding (and this one keeps writers out meanwhile).
    Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        FailOpen(path, GetLastError());
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) FailOpen(path, GetLastError());

    size_t used = 0;
    size_t want = static_cast<size_t>(size.QuadPart > 0 ? size.QuadPart : 0) + 1;
    for (;;) {
        if (buffer.size() < used + want) buffer.resize(used + want);
        const size_t room = buffer.size() - used;
        DWORD got = 0;
        const DWORD ask = room > 0x40000000 ? 0x40000000 : static_cast<DWORD>(room);
        if (!ReadFile(file.get(), buffer.data() + used, ask, &got, nullptr))
            FailOpen(path, GetLastError());
        if (got == 0) break;
        used += got;
        if (used == buffer.size()) want = used > 65536 ? used : 65536;
    }
    return std::string_view(buffer.data(), used);
}

void FileSystem::WriteWholeFile(const std::string& path, std::string_view data) {
    // Share mode 0: nobody else may open the file while it is written, and it cannot be
    // created while another program has it open.
    Handle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        FailCreate(path, GetLastError());
    }
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const DWORD ask = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!WriteFile(file.get(), p, ask, &put, nullptr) || put == 0)
            throw FileError(FileErrorKind::Write, std::string(kStreamWriteError));
        p += put;
        left -= put;
    }
    if (!CloseHandle(file.release()))
        throw FileError(FileErrorKind::Write, std::string(kStreamWriteError));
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

}  // namespace tolvane::platform
