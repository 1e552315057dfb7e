// Folder watching through ReadDirectoryChangesW.
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"

namespace tolvane::platform {

struct FolderWatcher::Impl {
    struct Watch {
        HANDLE folder = INVALID_HANDLE_VALUE;
        HANDLE event = nullptr;
        OVERLAPPED overlapped{};
        alignas(DWORD) char buffer[16384];
        bool subtree = false;
        bool pending = false;  // a request is under way
        std::string path;      // the folder's full path, which the names in `buffer` are below

        bool Ask() {
            overlapped = OVERLAPPED{};
            overlapped.hEvent = event;
            pending = ReadDirectoryChangesW(folder, buffer, sizeof buffer, subtree,
                                            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE,
                                            nullptr, &overlapped, nullptr) != 0;
            return pending;
        }
    };
    std::vector<std::unique_ptr<Watch>> watches;
    HANDLE stop = nullptr;
    std::function<void(FolderChanges)> changed;
    FolderChanges gathered;  // since the last report
    bool unwatched = false;  // a folder asked for is not watched (could not be, or no more)
    std::unordered_set<std::string> named;  // its paths
    static constexpr std::size_t kMostPaths = 10000;  // past that, "everything" says as much

    // The paths a completed request's `bytes` of records name.
    void Gather(const Watch& w, DWORD bytes) {
        if (bytes == 0) gathered.all = true;  // more than the buffer held
        for (DWORD at = 0; bytes && !gathered.all && at + sizeof(FILE_NOTIFY_INFORMATION) <= bytes;) {
            const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(w.buffer + at);
            const int length = static_cast<int>(record->FileNameLength / sizeof(WCHAR));
            BOOL lost = FALSE;
            const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, record->FileName, length, nullptr, 0, nullptr, &lost);
            std::string name(static_cast<std::size_t>(std::max(size, 0)), '\0');
            if (size > 0)
                WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, record->FileName, length, name.data(), size, nullptr, &lost);
            // A name the code page cannot spell is no name the index has; one with a '~' may be a
            // short 8.3 name, which the system gives at times for a long one.
            if (lost || size <= 0 || named.size() >= kMostPaths || name.find('~') != std::string::npos) {
                gathered.all = true;
                break;
            }
            std::string path = w.path + "\\" + name;
            if (named.insert(path).second) gathered.paths.push_back(std::move(path));
            if (!record->NextEntryOffset) break;
            at += record->NextEntryOffset;
        }
    }

    void Report() {
        FolderChanges report = std::move(gathered);
        report.all = report.all || unwatched;
        gathered = FolderChanges{};
        named.clear();
        changed(std::move(report));
    }
    int quietMs = 300;
    std::thread thread;

    void Run() {
        std::vector<HANDLE> handles = {stop};
        for (auto& w : watches) handles.push_back(w->event);
        bool pending = false;
        ULONGLONG first = 0;
        for (;;) {
            // Waiting for the first change, then for quiet after the last one, two seconds at most.
            DWORD wait = INFINITE;
            if (pending) {
                const ULONGLONG spent = GetTickCount64() - first;
                wait = spent >= 2000 ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(quietMs, 2000 - spent));
            }
            const DWORD got = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, wait);
            if (got == WAIT_OBJECT_0) return;
            if (got == WAIT_TIMEOUT) {
                pending = false;
                Report();
                continue;
            }
            if (got < WAIT_OBJECT_0 + 1 || got >= WAIT_OBJECT_0 + handles.size()) return;
            Watch& w = *watches[got - WAIT_OBJECT_0 - 1];
            DWORD bytes = 0;
            const bool done = GetOverlappedResult(w.folder, &w.overlapped, &bytes, FALSE) != 0;
            w.pending = false;
            if (done) Gather(w, bytes);
            else gathered.all = true;
            if (!pending) first = GetTickCount64();
            pending = true;  // a change, or more than the buffer holds: either way, look again
            // A folder gone (or another failure) is watched no more; the window's comparison of
            // the files on activation still sees what changes there.
            if ((!done && GetLastError() != ERROR_NOTIFY_ENUM_DIR) || !w.Ask()) {
                ResetEvent(w.event);
                unwatched = true;
            }
        }
    }
};

FolderWatcher::FolderWatcher(const std::vector<Folder>& folders, std::function<void(FolderChanges)> changed, int quietMs)
    : impl_(std::make_unique<Impl>()) {
    impl_->changed = std::move(changed);
    impl_->quietMs = quietMs;
    impl_->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (const Folder& folder : folders) {
        auto w = std::make_unique<Impl::Watch>();
        w->subtree = folder.subtree;
        w->path = FullPath(folder.path);
        while (w->path.size() > 3 && (w->path.back() == '\\' || w->path.back() == '/')) w->path.pop_back();
        w->folder = CreateFileA(folder.path.c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        if (w->folder == INVALID_HANDLE_VALUE) {
            impl_->unwatched = true;
            continue;
        }
        w->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!w->event || !w->Ask()) {
            if (w->event) CloseHandle(w->event);
            CloseHandle(w->folder);
            impl_->unwatched = true;
            continue;
        }
        impl_->watches.push_back(std::move(w));
        if (impl_->watches.size() == MAXIMUM_WAIT_OBJECTS - 1) break;
    }
    if (impl_->stop && !impl_->watches.empty()) impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

FolderWatcher::~FolderWatcher() {
    if (impl_->thread.joinable()) {
        SetEvent(impl_->stop);
        impl_->thread.join();
    }
    for (auto& w : impl_->watches) {
        if (w->pending) {
            CancelIoEx(w->folder, &w->overlapped);
            DWORD bytes = 0;
            GetOverlappedResult(w->folder, &w->overlapped, &bytes, TRUE);
        }
        CloseHandle(w->event);
        CloseHandle(w->folder);
    }
    if (impl_->stop) CloseHandle(impl_->stop);
}

bool FolderWatcher::Watching() const { return !impl_->watches.empty(); }

}  // namespace tolvane::platform
