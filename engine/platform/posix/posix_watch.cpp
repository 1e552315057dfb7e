// Folder watching through inotify.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"

namespace tolvane::platform {

struct FolderWatcher::Impl {
    int fd = -1;
    int stop[2] = {-1, -1};  // a pipe: a byte in it ends the thread
    std::unordered_map<int, std::pair<std::string, bool>> watches;  // descriptor -> folder, subtree
    std::vector<std::pair<std::string, bool>> folders;  // those asked for: native path, subtree
    bool rewatch = false;  // a folder asked for went away, or events were lost
    bool unwatched = false;  // some folder below a watched tree is not watched
    std::function<void(FolderChanges)> changed;
    FolderChanges gathered;  // since the last report
    std::unordered_set<std::string> named;  // its paths
    static constexpr std::size_t kMostPaths = 10000;  // past that, "everything" says as much
    int quietMs = 300;
    std::thread thread;

    static constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                             IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

    // Watches `native` and, for a subtree, every folder below it (not through links).
    // A folder that could not be watched (too many watches) makes every report say that it
    // may not name everything; one that is gone meanwhile is named by its parent's events.
    void Add(const std::string& native, bool subtree, int depth = 0) {
        const int wd = inotify_add_watch(fd, native.c_str(), kEvents | IN_ONLYDIR);
        if (wd < 0) {
            if (errno != ENOENT && errno != ENOTDIR) unwatched = true;
            return;
        }
        watches[wd] = {native, subtree};
        if (!subtree) return;
        DIR* dir = depth > 64 ? nullptr : opendir(native.c_str());
        if (!dir) {
            if (depth > 64 || (errno != ENOENT && errno != ENOTDIR)) unwatched = true;
            return;
        }
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
            const std::string child = native + "/" + e->d_name;
            struct stat st;
            if (e->d_type == DT_DIR || (e->d_type == DT_UNKNOWN && lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
                Add(child, true, depth + 1);
        }
        closedir(dir);
    }

    // Reads what is there; true when something changed.
    bool Drain() {
        alignas(inotify_event) char buffer[16384];
        bool any = false;
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) return any;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                any = true;
                if (e->mask & IN_Q_OVERFLOW) rewatch = gathered.all = true;  // folders made meanwhile are not watched
                auto it = watches.find(e->wd);
                if (it == watches.end()) continue;
                if (e->len && e->name[0]) Name(it->second.first + "/" + e->name);
                if (e->mask & (IN_IGNORED | IN_MOVE_SELF | IN_DELETE_SELF)) {
                    for (const auto& folder : folders)
                        if (folder.first == it->second.first) rewatch = gathered.all = true;  // made again later, perhaps
                    if (e->mask & IN_IGNORED) watches.erase(it);
                    continue;
                }
                // A folder made or moved in below a watched tree is watched too.
                if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) && it->second.second && e->len)
                    Add(it->second.first + "/" + e->name, true);
            }
        }
    }

    void Name(std::string path) {
        if (gathered.all) return;
        if (named.size() >= kMostPaths) {
            gathered.all = true;
            return;
        }
        if (named.insert(path).second) gathered.paths.push_back(std::move(path));
    }

    // Reports what was gathered, and starts gathering afresh.
    void Report() {
        FolderChanges report = std::move(gathered);
        report.all = report.all || unwatched;
        gathered = FolderChanges{};
        named.clear();
        changed(std::move(report));
    }

    // True when a folder asked for has no watch (gone, or not made yet).
    bool Missing() const {
        for (const auto& folder : folders) {
            bool found = false;
            for (const auto& [wd, watched] : watches) found = found || watched.first == folder.first;
            if (!found) return true;
        }
        return false;
    }

    // Every folder asked for, watched afresh.
    void Rewatch() {
        for (const auto& [wd, folder] : watches) inotify_rm_watch(fd, wd);
        watches.clear();
        unwatched = false;
        for (const auto& [native, subtree] : folders) Add(native, subtree);
        rewatch = false;
    }

    void Run() {
        using Clock = std::chrono::steady_clock;
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
        bool pending = false;
        Clock::time_point first;
        for (;;) {
            // Waiting for the first change, then for quiet after the last one, two seconds at most.
            // A folder asked for that is not there is looked for every second.
            int wait = Missing() ? 1000 : -1;
            if (pending) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first + std::chrono::seconds(2) - Clock::now());
                wait = static_cast<int>(std::clamp<long long>(left.count(), 0, quietMs));
            }
            const int ready = poll(fds, 2, wait);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (ready == 0) {
                if (pending) {
                    pending = false;
                    if (rewatch || Missing()) Rewatch();
                    Report();
                } else {
                    Rewatch();
                    if (!Missing()) {  // made again: what it holds now counts
                        gathered.all = true;
                        Report();
                    }
                }
                continue;
            }
            if (fds[0].revents && Drain() && !pending) {
                pending = true;
                first = Clock::now();
            }
        }
    }
};

FolderWatcher::FolderWatcher(const std::vector<Folder>& folders, std::function<void(FolderChanges)> changed, int quietMs)
    : impl_(std::make_unique<Impl>()) {
    impl_->changed = std::move(changed);
    impl_->quietMs = quietMs;
    impl_->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl_->fd < 0 || pipe2(impl_->stop, O_CLOEXEC) != 0) return;
    FileSystem fs;
    for (const Folder& folder : folders) impl_->folders.emplace_back(fs.NativePath(folder.path), folder.subtree);
    for (const auto& [native, subtree] : impl_->folders) impl_->Add(native, subtree);
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

FolderWatcher::~FolderWatcher() {
    if (impl_->thread.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(impl_->stop[1], &byte, 1);
        impl_->thread.join();
    }
    for (int end : impl_->stop)
        if (end >= 0) close(end);
    if (impl_->fd >= 0) close(impl_->fd);
}

bool FolderWatcher::Watching() const { return !impl_->watches.empty(); }

}  // namespace tolvane::platform
