// Temporary folders, files and environment settings for the engine tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace tolvane::testing {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "tolvane-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    fs::path path_;
};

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
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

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

}  // namespace tolvane::testing
