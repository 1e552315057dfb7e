// Reads and scans a list of files on a few threads for the full index.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "core/prefetch.h"
#include "index/build/build_parts.h"

namespace tolvane::index::build {

// Reads and scans a list of files on a few threads; the caller takes the results in list
// order. While the file it wants next is not ready, the caller scans a later one itself, so
// that every core is busy and nobody sleeps for long.
class ParallelScan {
public:
    // Files [first, first + count) of `index`, whose file list stays as it is meanwhile. Each
    // scanner adds lines through a writer of `writers` (the caller through the first), which
    // are kept from round to round so that no round leaves blocks half empty.
    // `kept`: for each file, the file of the index made before it is taken from, or
    // kNotKept: it is read.
    static constexpr std::uint32_t kNotKept = 0xFFFFFFFFu;
    ParallelScan(const VarIndex& index, std::size_t first, std::size_t count, const Letters& letters,
                 const std::atomic<bool>* cancel, std::vector<TextStore::Writer>& writers,
                 const std::vector<std::uint32_t>& kept, bool stamps,
                 const std::unordered_map<std::string, std::string>* editorTexts = nullptr)
        : index_(index), first_(first), count_(count), letters_(letters), cancel_(cancel),
          slots_(count), own_(writers[0]), kept_(kept), stamps_(stamps), editorTexts_(editorTexts) {
        keptSlot_.kept = true;
        const std::size_t threads = count < 16 ? 0 : writers.size() - 1;
        for (std::size_t t = 0; t < threads; ++t)
            workers_.emplace_back([this, &writers, t] { Work(writers[t + 1]); });
    }
    // How many writers a round uses at most: the caller and a thread per other core.
    static std::size_t Scanners() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        return 1 + std::clamp<std::size_t>(cores - 1, 1, 7);
    }
    ~ParallelScan() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        releasedChanged_.notify_all();
        workers_.clear();  // joins
    }

    // Waits for file i; calls `tick` now and then meanwhile. A kept file is there at once.
    Slot& Take(std::size_t i, const std::function<void()>& tick) {
        if (Kept(i)) return keptSlot_;
        std::unique_lock lock(mutex_);
        while (!slots_[i]) {
            if (Claimable()) {
                ScanNext(lock, fs_, buffer_, own_);
                continue;
            }
            waitingFor_ = i;
            doneChanged_.wait_for(lock, std::chrono::milliseconds(50));
            waitingFor_ = kNobody;
            if (tick && !slots_[i]) {
                lock.unlock();
                tick();
                lock.lock();
            }
        }
        return *slots_[i];
    }
    void Release(std::size_t i) {
        bool wake;
        if (Kept(i)) {
            {
                std::lock_guard lock(mutex_);
                released_ = i + 1;
                wake = idleWorkers_ > 0 && Claimable();
            }
            if (wake) releasedChanged_.notify_one();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            std::unique_ptr<Slot> slot = std::move(slots_[i]);
            FileScan& scan = slot->scan;
            // Its room serves a later file, unless a large file made it large.
            if (scan.nameBytes.capacity() > kKeptBytes || scan.refs.capacity() * sizeof(FoundRef) > kKeptBytes ||
                scan.labelUses.capacity() * sizeof(FoundLabelUse) > kKeptBytes)
                scan = FileScan{};
            else
                scan.Clear();
            slot->error.reset();
            slot->cancelled = false;
            slot->partial.reset();
            slot->partialLine = 0;
            slot->kept = false;
            slot->stamp.reset();
            spare_.push_back(std::move(slot));
            released_ = i + 1;
            wake = idleWorkers_ > 0 && Claimable();
        }
        if (wake) releasedChanged_.notify_one();
    }
    std::size_t Done() const { return finished_.load(std::memory_order_relaxed); }

private:
    static constexpr std::size_t kNobody = std::size_t(-1);

    // Under the lock: is there a file to scan that is not too far ahead of the caller?
    bool Claimable() const { return next_ < count_ && next_ < released_ + kWindow; }
    bool Kept(std::size_t i) const { return first_ + i < kept_.size() && kept_[first_ + i] != kNotKept; }
    // Under the lock: past the kept files, which nobody reads.
    void SkipKept() {
        while (next_ < count_ && Kept(next_)) {
            ++next_;
            finished_.fetch_add(1, std::memory_order_relaxed);
        }
    }

    std::unique_ptr<Slot> SpareSlot() {
        if (spare_.empty()) return std::make_unique<Slot>();
        std::unique_ptr<Slot> slot = std::move(spare_.back());
        spare_.pop_back();
        return slot;
    }

    void Scan(std::size_t i, Slot& slot, platform::FileSystem& fs, std::string& buffer,
              TextStore::Writer& texts) {
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
            slot.cancelled = true;
        } else {
            const std::string path = index_.FilePath(static_cast<std::uint32_t>(first_ + i));
            try {
                const auto edited = editorTexts_ ? editorTexts_->find(path) : decltype(editorTexts_->end())();
                const bool fromEditor = editorTexts_ && edited != editorTexts_->end();
                // Taken before the read: a change meanwhile makes the next re-index read it again.
                if (stamps_ && !fromEditor) slot.stamp = fs.Stamp(path);
                const std::string_view content =
                    ScriptContent(fromEditor ? std::string_view(edited->second) : fs.ReadInto(path, buffer), path, slot,
                                  index_.files[first_ + i].kind);
                if (!ReaderOf(index_.files[first_ + i]).read(content, letters_, slot.scan, &texts, cancel_)) slot.cancelled = true;
                StoppedReader(slot, path);
            } catch (const FileError& e) {
                slot.error = e.said();
                slot.scan = FileScan{};
            } catch (const std::bad_alloc&) {
                slot.error = Said{SaidId::OutOfMemory, SaidWhy::None, platform::FullPath(path)};
                slot.scan = FileScan{};
                std::string().swap(buffer);
            } catch (const std::length_error&) {
                slot.error = Said{SaidId::TooManyLines, SaidWhy::None, platform::FullPath(path)};
                slot.scan = FileScan{};
            }
        }
        finished_.fetch_add(1, std::memory_order_relaxed);
    }

    void Work(TextStore::Writer& texts) {
        platform::FileSystem fs;
        std::string buffer;
        std::unique_lock lock(mutex_);
        for (;;) {
            // Stay at most a window ahead of the caller, so that scanned files do not pile up
            // in memory while it merges.
            SkipKept();
            while (!stop_ && next_ < count_ && !Claimable()) {
                ++idleWorkers_;
                releasedChanged_.wait(lock);
                --idleWorkers_;
            }
            SkipKept();
            if (stop_ || next_ >= count_) return;
            if (!Claimable()) continue;
            ScanNext(lock, fs, buffer, texts);
        }
    }

    // Under `lock`: takes the next file, scans it with the lock let go, and leaves it for the
    // caller, waking the caller when it waits for just this one.
    void ScanNext(std::unique_lock<std::mutex>& lock, platform::FileSystem& fs, std::string& buffer,
                  TextStore::Writer& texts) {
        SkipKept();
        if (!Claimable()) return;
        const std::size_t i = next_++;
        std::unique_ptr<Slot> slot = SpareSlot();
        lock.unlock();
        Scan(i, *slot, fs, buffer, texts);
        lock.lock();
        slots_[i] = std::move(slot);
        if (waitingFor_ == i) doneChanged_.notify_one();
    }

    const VarIndex& index_;
    const std::size_t first_, count_;
    const Letters& letters_;
    const std::atomic<bool>* cancel_;
    std::vector<std::unique_ptr<Slot>> slots_;  // a scanned file waiting for the caller
    std::vector<std::unique_ptr<Slot>> spare_;
    std::mutex mutex_;
    std::condition_variable doneChanged_;
    std::condition_variable releasedChanged_;
    std::size_t next_ = 0;      // the first file nobody has taken
    std::size_t released_ = 0;  // files the caller is done with
    std::size_t waitingFor_ = kNobody;
    std::size_t idleWorkers_ = 0;
    bool stop_ = false;
    std::atomic<std::size_t> finished_{0};
    // The caller's own tools for the files it scans.
    platform::FileSystem fs_;
    std::string buffer_;
    TextStore::Writer& own_;
    const std::vector<std::uint32_t>& kept_;
    bool stamps_;  // take each file's stamp, for a later re-index
    const std::unordered_map<std::string, std::string>* editorTexts_;  // read instead of their files
    Slot keptSlot_;  // what Take gives for a kept file
    static constexpr std::size_t kWindow = 32;
    static constexpr std::size_t kKeptBytes = 64 * 1024;
    std::vector<std::jthread> workers_;
};

}  // namespace tolvane::index::build
