// Temporary folders, files, environment settings and held files for the engine tests, on
// POSIX and on Windows.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "platform/platform.h"
#include "scan/variable_scan.h"

// Cases whose texts are GBK bytes: on Windows they need the ANSI code page to be 936.
#ifdef _WIN32
#define REQUIRE_GBK() \
    if (GetACP() != 936) GTEST_SKIP() << "the ANSI code page is not 936"
#else
#define REQUIRE_GBK() (void)0
#endif

#include "core/said.h"

namespace tolvane::testing {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
#ifdef _WIN32
        std::random_device random;
        for (;;) {
            path_ = fs::temp_directory_path() / ("tolvane-test-" + std::to_string(random()));
            if (fs::create_directory(path_)) break;
        }
#else
        std::string tmpl = (fs::temp_directory_path() / "tolvane-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
#endif
    }
    ~TempDir() {
        std::error_code ec;
#ifdef _WIN32
        // Windows refuses to delete read-only files.
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
             it.increment(ec))
            SetFileAttributesA(it->path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    fs::path path_;
};

// How messages show the folder `dir`, ending in a separator: on Windows as the path was
// built; elsewhere as the native path the file system resolves it to.
// What was said, in the command line's words.
inline std::vector<std::string> EnglishOf(const std::vector<tolvane::Said>& said) {
    std::vector<std::string> out;
    for (const tolvane::Said& s : said) out.push_back(tolvane::English(s));
    return out;
}

inline std::string ShownFolder(const fs::path& dir) {
#ifdef _WIN32
    return dir.string() + "\\";
#else
    return fs::weakly_canonical(dir).string() + "/";
#endif
}

// How messages show `rel` (separated by "\\" or "/") below a folder shown as `shownFolder`.
inline std::string ShownBelow(const std::string& shownFolder, std::string rel) {
    for (char& c : rel) {
#ifdef _WIN32
        if (c == '/') c = '\\';
#else
        if (c == '\\') c = '/';
#endif
    }
    return shownFolder + rel;
}

inline void WriteBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Sets environment variables for the life of the object, restoring the old values after.
class EnvGuard {
public:
    void Set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        Put(name, value);
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved_) Put(name, value);
    }

private:
    static void Put(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
        // An empty value removes the variable on Windows.
        _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
#endif
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// Another program's handle on a file, for the life of the object: one that writes it, or one
// that reads it and lets others read too.
class HeldFile {
public:
    enum Use { Writing, Reading };
    HeldFile(const fs::path& file, Use use) {
#ifdef _WIN32
        // The most tolerant writer still keeps a reader that shares reading only out.
        handle_ = CreateFileA(file.string().c_str(), use == Writing ? GENERIC_WRITE : GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        held_ = handle_ != INVALID_HANDLE_VALUE;
#else
        fd_ = open(file.c_str(), use == Writing ? O_RDWR : O_RDONLY);
        held_ = fd_ >= 0 && flock(fd_, use == Writing ? LOCK_EX : LOCK_SH) == 0;
#endif
    }
    ~HeldFile() {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
#else
        if (fd_ >= 0) close(fd_);
#endif
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool held() const { return held_; }

private:
    bool held_ = false;
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

// The system texts that file messages end with. The C library's English texts on POSIX (the
// tests run in the C locale); on Windows FormatMessageA's, in the user's language.
namespace system_text {
#ifdef _WIN32
inline std::string NoFile() { return platform::SystemErrorText(ERROR_FILE_NOT_FOUND); }
inline std::string NoFolder() { return platform::SystemErrorText(ERROR_PATH_NOT_FOUND); }
inline std::string IsAFolder() { return platform::SystemErrorText(ERROR_ACCESS_DENIED); }
inline std::string InUse() { return platform::SystemErrorText(ERROR_SHARING_VIOLATION); }
#else
inline std::string NoFile() { return "No such file or directory"; }
inline std::string NoFolder() { return "No such file or directory"; }
inline std::string IsAFolder() { return "Is a directory"; }
inline std::string InUse() { return "Device or resource busy"; }
#endif
}  // namespace system_text

#ifndef _WIN32
// A Wine-like prefix in a temporary folder: drive letters link to folders of the test, and
// HOME points into the test too, so nothing touches the machine's own ~/.wine.
class FakeDrives {
public:
    FakeDrives() {
        fs::create_directories(root_ / "prefix" / "dosdevices");
        fs::create_directories(root_ / "home");
        env_.Set("WINEPREFIX", (root_ / "prefix").string());
        env_.Set("HOME", (root_ / "home").string());
    }
    // Makes drive `letter` a link to a new folder and returns that folder.
    fs::path Map(char letter) {
        fs::path target = root_ / (std::string("drive_") + letter);
        fs::create_directories(target);
        fs::create_directory_symlink(target, root_ / "prefix" / "dosdevices" / (std::string(1, letter) + ":"));
        return target;
    }
    fs::path Home() const { return root_ / "home"; }
    EnvGuard& env() { return env_; }

private:
    TempDir root_;
    EnvGuard env_;
};
#endif

// Where a test's server and dump file live. On POSIX they are the program's own defaults,
// D:\Mirserver\ and C:\Varr.txt, behind fake drive links; Windows maps no drives, so there
// they are plain folders of the test.
class ServerPlace {
public:
    ServerPlace() {
#ifdef _WIN32
        server_ = dir_ / "Mirserver";
        root_ = server_.string() + "\\";
        dumpFile_ = dir_ / "Varr.txt";
        dumpPath_ = dumpFile_.string();
#else
        server_ = drives_.Map('d') / "Mirserver";
        root_ = std::string(kDefaultServerRoot);
        dumpFile_ = drives_.Home() / "Varr.txt";
        dumpPath_ = std::string(kDumpPath);
#endif
        fs::create_directories(server_);
    }
    const fs::path& Server() const { return server_; }     // the server folder on disk
    const std::string& Root() const { return root_; }      // as the program is given it
    const fs::path& DumpFile() const { return dumpFile_; }
    const std::string& DumpPath() const { return dumpPath_; }
    // How messages show a path below the server folder, and the dump file.
    std::string Shown(const std::string& rel) const {
#ifdef _WIN32
        return ShownBelow(root_, rel);
#else
        return ShownBelow(ShownFolder(server_), rel);
#endif
    }
    std::string ShownDump() const {
#ifdef _WIN32
        return dumpPath_;
#else
        return ShownFolder(dumpFile_.parent_path()) + dumpFile_.filename().string();
#endif
    }

private:
#ifdef _WIN32
    TempDir dir_;
#else
    FakeDrives drives_;
#endif
    fs::path server_, dumpFile_;
    std::string root_, dumpPath_;
};

}  // namespace tolvane::testing
