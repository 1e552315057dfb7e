// Exclusive create and replace by rename on Windows. The writer holds its lock file open without
// delete sharing until the rename, so a lock whose writer still runs cannot be removed, and
// one whose writer was killed can.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "core/messages.h"
#include "platform/exclusive_file.h"
#include "platform/platform.h"

namespace tolvane::platform {

namespace {

[[noreturn]] void FailCreate(const std::string& path, DWORD code) {
    throw FileError(FileFailure(SaidId::CreateFile, FullPath(path), SystemErrorText(static_cast<int>(code))));
}

std::chrono::milliseconds AgeOf(const FILETIME& written) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<long long>((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    const long long ms = (ticks(now) - ticks(written)) / 10000;
    return std::chrono::milliseconds(ms < 0 ? 0 : ms);
}

[[noreturn]] void FailOpen(const std::string& path, DWORD code) {
    throw FileError(FileFailure(SaidId::OpenFile, FullPath(path), SystemErrorText(static_cast<int>(code))));
}

// The whole content of the file at `path`, opened so that it keeps no one out; nothing when it
// is not there.
std::optional<std::string> ReadShared(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
        FailOpen(path, code);
    }
    std::string out;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD code = GetLastError();
            CloseHandle(h);
            FailOpen(path, code);
        }
        if (got == 0) break;
        out.append(buffer, got);
    }
    CloseHandle(h);
    return out;
}

}  // namespace

std::unique_ptr<ExclusiveFile> ExclusiveFile::Make(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return nullptr;
        FailCreate(path, code);
    }
    std::unique_ptr<ExclusiveFile> file(new ExclusiveFile);
    file->path_ = path;
    file->handle_ = reinterpret_cast<std::intptr_t>(h);
    return file;
}

ExclusiveFile::~ExclusiveFile() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    if (!replaced_) DeleteFileA(path_.c_str());
}

void ExclusiveFile::Write(std::string_view data) {
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    auto fail = [&](DWORD code) {
        throw FileError(FileFailure(SaidId::WriteFile, FullPath(path_), SystemErrorText(static_cast<int>(code))));
    };
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) fail(GetLastError());
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const DWORD ask = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!WriteFile(h, p, ask, &put, nullptr)) fail(GetLastError());
        if (put == 0) fail(ERROR_WRITE_FAULT);
        p += put;
        left -= put;
    }
    if (!FlushFileBuffers(h)) fail(GetLastError());
}

// Access on Windows comes from the folder's inherited permissions.
void ExclusiveFile::KeepAccessOf(const std::string&) {}

// Nobody can remove the file while this program holds it without delete sharing.
bool ExclusiveFile::StillHeld() const { return handle_ != -1; }

ExclusiveFile::Replaced ExclusiveFile::Replace(const std::string& target, const std::optional<std::string>& expected,
                                               std::optional<std::string>*) {
    if (ReadShared(target) != expected) return Replaced::TargetChanged;
    // The rename opens this file for deleting: the handle goes first.
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    // A program that holds the target without delete sharing (a virus scanner, an editor
    // reading it) lets go within moments.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExA(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
        const DWORD code = GetLastError();
        const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION;
        if (!held || attempt == 40) FailCreate(target, code);
        Sleep(50);
    }
    replaced_ = true;
    return Replaced::Done;
}

std::optional<LockState> InspectLock(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    LockState state;
    state.age = AgeOf(data.ftLastWriteTime);
    HANDLE h = CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) state.held = GetLastError() == ERROR_SHARING_VIOLATION;
    else CloseHandle(h);
    return state;
}

bool RemoveStaleLock(const std::string& path, std::chrono::milliseconds stale) {
    const auto state = InspectLock(path);
    if (!state || state->held || state->age < stale) return false;
    return DeleteFileA(path.c_str()) != 0;
}

}  // namespace tolvane::platform
