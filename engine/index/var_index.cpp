#include "index/var_index.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "core/fast_decode.h"
#include "core/ascii.h"
#include "core/messages.h"
#include "core/prefetch.h"
#include "index/commands.h"
#include "index/file_scan.h"
#include "scan/collect.h"
#include "scan/text_lines.h"

namespace tolvane::index {

namespace {

// The folders below Mir200\Envir that hold scripts, upper-cased; every spelling present is
// walked, in this order.
constexpr std::string_view kScriptFolders[] = {"MARKET_DEF", "QUESTDIARY",   "ROBOT_DEF",
                                               "NPC_DEF",    "MAPQUEST_DEF", "FUNTION_DEF",
                                               "FUNCTION_DEF"};
constexpr std::string_view kEnvir = "Mir200\\Envir\\";
constexpr std::string_view kTriggerFileKey = "MIR200\\ENVIR\\MARKET_DEF\\QFUNCTION-0.TXT";
constexpr std::size_t kMaxShownChars = 200;
// A path no system can open is no file; a bound on its length also keeps the folder handling
// from walking thousands of levels.
constexpr std::size_t kLongestPath = 4096;

bool EndsWithTxt(std::string_view name) {
    return name.size() > 4 && AsciiUpper(name.substr(name.size() - 4)) == ".TXT";
}

std::string Decoded(std::string_view bytes) {
    std::string out;
    AppendDecodedText(out, bytes, std::string::npos);
    return out;
}

struct Slot {
    FileScan scan;
    bool kept = false;  // taken from the index made before: not read
    std::optional<platform::FileStamp> stamp;  // what the file was when it was read
    std::optional<std::string> error;  // the file could not be read
    // Read only in part (UTF-8, the message), at this line (0: none of it).
    std::optional<std::string> partial;
    std::uint32_t partialLine = 0;
};

// What of a file's bytes the scan reads: a UTF-8 byte order mark is skipped, and the text ends
// at a NUL byte, as the server's reading ends there. Says in `partial` when not all is read.
std::string_view ScriptContent(std::string_view content, const std::string& path, Slot& slot) {
    auto shown = [&] { return platform::DecodeFileName(platform::FullPath(path)); };
    if (content.size() >= 2 && ((content[0] == '\xFF' && content[1] == '\xFE') || (content[0] == '\xFE' && content[1] == '\xFF'))) {
        slot.partial = "Not read in full: \"" + shown() + "\" is UTF-16 text, and scripts are read as GBK.";
        return {};
    }
    if (content.size() >= 3 && content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    if (const void* nul = content.empty() ? nullptr : std::memchr(content.data(), '\0', content.size())) {
        const std::string_view before = content.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - content.data()));
        std::uint32_t line = 1;
        ForEachLine(before, [&](std::string_view) { ++line; });
        if (!before.empty() && before.back() != '\n' && before.back() != '\r') --line;
        slot.partial = "Not read in full: \"" + shown() + "\" holds a NUL byte at line " + std::to_string(line) +
                       ", and nothing after it is read.";
        slot.partialLine = line;
        return before;
    }
    return content;
}

// The path an include names, relative to QuestDiary (the engine's, and below the server
// folder), or nothing when it leads out of the server folder.
std::optional<std::pair<std::string, std::string>> IncludeTarget(const std::string& serverRoot, std::string_view written) {
    if (written.size() >= 2 && written[1] == ':') return std::nullopt;  // another drive
    std::vector<std::string> parts = {"Mir200", "Envir", "QuestDiary"};
    std::size_t pos = 0;
    while (pos <= written.size()) {
        std::size_t end = pos;
        while (end < written.size() && written[end] != '\\' && written[end] != '/') {
            const auto b = static_cast<unsigned char>(written[end]);
            end += (b >= 0x81 && b <= 0xFE && end + 1 < written.size()) ? 2 : 1;
        }
        const std::string_view part = written.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(platform::ScriptPathToFileName(part));
    }
    if (parts.empty()) return std::nullopt;
    std::string path = serverRoot, relative;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) {
            path += '\\';
            relative += '/';
        }
        path += parts[i];
        relative += parts[i];
    }
    return std::make_pair(path, relative);
}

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
                 const std::vector<std::uint32_t>& kept, bool stamps)
        : index_(index), first_(first), count_(count), letters_(letters), cancel_(cancel),
          slots_(count), own_(writers[0]), kept_(kept), stamps_(stamps) {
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
            if (scan.nameBytes.capacity() > kKeptBytes || scan.refs.capacity() * sizeof(FoundRef) > kKeptBytes)
                scan = FileScan{};
            else
                scan.Clear();
            slot->error.reset();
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
            slot.error = "cancelled";
        } else {
            const std::string path = index_.FilePath(static_cast<std::uint32_t>(first_ + i));
            try {
                // Taken before the read: a change meanwhile makes the next re-index read it again.
                if (stamps_) slot.stamp = fs.Stamp(path);
                const std::string_view content = ScriptContent(fs.ReadInto(path, buffer), path, slot);
                const bool done = index_.files[first_ + i].npcList
                                      ? ScanNpcList(content, letters_, slot.scan, &texts, cancel_)
                                      : ScanScript(content, letters_, slot.scan, &texts, cancel_);
                if (!done) slot.error = "cancelled";
            } catch (const FileError& e) {
                slot.error = e.what();
                slot.scan = FileScan{};
            } catch (const std::bad_alloc&) {
                slot.error = "Out of memory while reading \"" + platform::FullPath(path) + "\"";
                slot.scan = FileScan{};
                std::string().swap(buffer);
            } catch (const std::length_error&) {
                slot.error = "Too many script lines to index \"" + platform::FullPath(path) + "\"";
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
    Slot keptSlot_;  // what Take gives for a kept file
    static constexpr std::size_t kWindow = 32;
    static constexpr std::size_t kKeptBytes = 64 * 1024;
    std::vector<std::jthread> workers_;
};

// Named variables by name, ASCII letters in any case being the same (never a GBK trail byte):
// an open-addressing table over names kept side by side, as every fifth reference asks.
class NameTable {
public:
    // The id of `name`, or `fresh` after taking it as a new name with that id.
    std::uint32_t FindOrAdd(std::string_view name, std::uint32_t fresh) {
        if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
        const std::uint64_t hash = Hash(name);
        for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.id == kEmpty) {
                slot = {hash, fresh, static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(name.size())};
                keys_.append(name);
                ++count_;
                return fresh;
            }
            if (slot.hash == hash && Same(name, std::string_view(keys_).substr(slot.at, slot.size))) return slot.id;
        }
    }

    // Whether two names are one: ASCII letters in any case being the same.
    static bool Same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (Fold(x) != Fold(y)) return false;
            if (IsLead(x) && i + 1 < a.size()) {
                ++i;
                if (a[i] != b[i]) return false;
            }
        }
        return true;
    }

    // Asks for the place of `name` ahead of FindOrAdd.
    void Prefetch(std::string_view name) const {
        if (!slots_.empty()) tolvane::Prefetch(&slots_[Hash(name) & (slots_.size() - 1)]);
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t id = kEmpty;
        std::uint32_t at = 0, size = 0;  // in keys_
    };

    static unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }
    static bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
    static std::uint64_t Hash(std::string_view name) {
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (std::size_t i = 0; i < name.size(); ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            h = (h ^ Fold(c)) * 0x100000001B3ull;
            if (IsLead(c) && i + 1 < name.size()) h = (h ^ static_cast<unsigned char>(name[++i])) * 0x100000001B3ull;
        }
        return h ^ (h >> 29);
    }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
        for (const Slot& slot : old) {
            if (slot.id == kEmpty) continue;
            std::size_t i = slot.hash & (slots_.size() - 1);
            while (slots_[i].id != kEmpty) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::string keys_;  // the names as first written
    std::size_t count_ = 0;
};

// How a variable's references use it, counted while they come in.
struct Uses {
    std::uint32_t reads = 0, writes = 0;
    std::uint32_t unknown = 0;  // references whose role is not known
};

// The order of the variables: numbered families in the profile's order and by number, then
// N$, S$, HUMAN, GUILD and GLOBAL, each by name in the user's collation.
class VariableOrder {
public:
    explicit VariableOrder(const Profile& profile) : profile_(profile), collation_(platform::UserCollation()) {}
    int Rank(const Variable& v) const {
        switch (v.kind) {
            case FamilyKind::Numbered: {
                for (std::size_t i = 0; i < profile_.numbered.size(); ++i)
                    if (profile_.numbered[i].first == v.family[0]) return static_cast<int>(i);
                return 100 + (v.family[0] - 'A');
            }
            case FamilyKind::NamedNumber: return 200;
            case FamilyKind::NamedString: return 201;
            case FamilyKind::Human: return 202;
            case FamilyKind::Guild: return 203;
            case FamilyKind::Global: return 204;
        }
        return 300;
    }
    // What a named variable is sorted by; "" for a numbered one.
    std::string Key(const Variable& v) const { return v.kind == FamilyKind::Numbered ? std::string() : collation_->Key(v.name); }
    // Whether x comes before y, given their ranks and keys.
    static bool Before(const Variable& x, int xRank, const std::string& xKey, const Variable& y, int yRank,
                       const std::string& yKey) {
        if (xRank != yRank) return xRank < yRank;
        if (x.kind == FamilyKind::Numbered) return x.number < y.number;
        if (xKey != yKey) return xKey < yKey;
        return x.name < y.name;
    }

private:
    const Profile& profile_;
    std::shared_ptr<const platform::Collation> collation_;
};

// Families the server saves between runs or fills itself: a read without a write in the
// scripts is normal for them.
bool ServerFills(const Variable& v) {
    if (v.kind != FamilyKind::Numbered) return false;
    return std::string_view("GAUTJZ").find(v.family[0]) != std::string_view::npos;
}

// The findings about the variables themselves, added to the index's in variable order, each
// said once per variable at its first reference:
// - out of the engine's range, with how many references the variable has. Said only when some
//   reference's role is known: a command nothing here knows takes the engine's letters alone,
//   and says nothing of the range;
// - read but never written, written but never read. A variable that a command the table does
//   not know uses, or whose family has a computed name (`computedReads`, `computedWrites`:
//   their letters), may be used in a way nothing here can see, and is left out.
void VariableFindings(VarIndex& index, const Profile& profile, std::string_view computedReads,
                      std::string_view computedWrites) {
    auto add = [&](FindingKind kind, const Variable& v, std::string subject) {
        Finding f;
        f.kind = kind;
        f.file = index.FileOf(v.refs.front());
        f.line = index.refs[v.refs.front()].line;
        f.subject = std::move(subject);
        index.findings.push_back(std::move(f));
        return &index.findings.back();
    };
    for (const Variable& v : index.variables) {
        if (v.refs.empty()) continue;
        if (v.kind == FamilyKind::Numbered && v.unknown < v.refs.size()) {
            const FamilyRange* range = profile.RangeOf(v.family[0]);
            if (!range || v.number < range->low || (v.number > range->high && !range->extends)) {
                Finding* f = add(FindingKind::OutOfRange, v, v.name);
                f->range = profile.RangeText(v.family[0]);
                f->count = static_cast<std::uint32_t>(v.refs.size());
            }
        }
        if (v.unknown) continue;
        const char letter = v.kind == FamilyKind::Numbered ? v.family[0] : 0;
        const bool computedRead = letter && computedReads.find(letter) != std::string_view::npos;
        const bool computedWrite = letter && computedWrites.find(letter) != std::string_view::npos;
        if (v.reads > 0 && v.writes == 0 && !ServerFills(v) && !computedWrite)
            add(FindingKind::NeverWritten, v, Decoded(v.name));
        if (v.writes > 0 && v.reads == 0 && !computedRead) add(FindingKind::NeverRead, v, Decoded(v.name));
    }
}

// In file and line order, folders first, and in the order they were found where those agree.
// The order is worked out on their numbers and then made by swapping, so that no second copy
// of the findings is ever made.
void SortFindings(std::vector<Finding>& all) {
    std::vector<std::uint32_t> order(all.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    auto key = [&](std::uint32_t i) {
        return std::make_pair(all[i].file ? std::int64_t(*all[i].file) : -1, all[i].line);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    // Place k takes finding order[k]: follow each cycle once.
    for (std::uint32_t start = 0; start < order.size(); ++start) {
        std::uint32_t k = start;
        while (order[k] != start) {
            const std::uint32_t from = order[k];
            std::swap(all[k], all[from]);
            order[k] = k;
            k = from;
        }
        order[k] = k;
    }
}

// A named variable's name as an index shows it: as written, with its family's letters in
// capitals.
std::string Spelled(FamilyKind kind, std::string_view written) {
    std::string name(written);
    const std::size_t cut = FamilyOf(kind, 0).size();
    for (std::size_t i = 0; i < cut && i < name.size(); ++i) name[i] = AsciiUpper(name[i]);
    return name;
}

// How a reference of the named variable `v` spells it, read at its place in its stored line;
// nothing when the line does not show the name there.
std::optional<std::string> SpelledAt(const VarIndex& index, const Reference& ref, const Variable& v) {
    const std::string_view line = index.Text(ref.text);
    if (ref.column == 0 || ref.column - 1 + v.name.size() > line.size()) return std::nullopt;
    std::string spelled = Spelled(v.kind, line.substr(ref.column - 1, v.name.size()));
    if (!NameTable::Same(spelled, v.name)) return std::nullopt;
    return spelled;
}

// A file's references in line and column order, so that every variable's list is in file, line
// and column order as it is made.
void InPlaceOrder(std::vector<FoundRef>& refs) {
    auto before = [](const FoundRef& a, const FoundRef& b) { return std::tie(a.line, a.column) < std::tie(b.line, b.column); };
    if (!std::is_sorted(refs.begin(), refs.end(), before)) std::stable_sort(refs.begin(), refs.end(), before);
}

// A reference as the index keeps it; `command`: its word's place in the index's list.
Reference ReferenceOf(const FoundRef& found, std::uint16_t command) {
    Reference ref;
    ref.line = found.line;
    ref.column = found.column;
    ref.role = found.role;
    ref.computed = found.computed;
    ref.startsRun = found.startsRun;
    ref.command = command;
    ref.text = found.text;
    return ref;
}

// Adds `letter` to `letters` unless it is there.
void AddLetter(std::string& letters, char letter) {
    if (letters.find(letter) == std::string::npos) letters += letter;
}

// A reference of a file that computes a name of the family `letter`.
void NoteComputed(FileDetails& details, char letter, Role role) {
    AddLetter(details.computed, letter);
    if (Reads(role) || role == Role::Unknown) AddLetter(details.computedReads, letter);
    if (Writes(role) || role == Role::Unknown) AddLetter(details.computedWrites, letter);
}

// What the labels of file `file` say: a label defined again in the same block of a file (or
// outside blocks) never runs, a finding; the first of each name that names an item trigger
// ([@StdModeFunc35]) is one of the file's trigger labels.
void FromLabels(const FileScan& scan, std::uint32_t file, const TextStore& texts, std::vector<Finding>& findings,
                std::vector<Trigger>& triggers) {
    constexpr std::string_view kStd = "STDMODEFUNC";
    for (const FoundLabel& label : scan.labels) {
        if (label.firstLine != 0) {
            Finding f;
            f.kind = FindingKind::DuplicateLabel;
            f.file = file;
            f.line = label.line;
            f.subject = Decoded(texts.Get(label.text));
            f.firstLine = label.firstLine;
            f.sameAsFirst = label.sameAsFirst;
            findings.push_back(std::move(f));
            continue;
        }
        if (!label.trigger || label.key.size() <= kStd.size() || label.key.compare(0, kStd.size(), kStd) != 0) continue;
        const std::string_view digits = std::string_view(label.key).substr(kStd.size());
        if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        Trigger t;
        t.number = static_cast<std::uint32_t>(std::stoul(std::string(digits)));
        t.file = file;
        t.line = label.line;
        t.text = label.text;
        triggers.push_back(t);
    }
}

// A re-index of a few files of an index made before, whose list of files stays as it was. The
// references, labels, includes and findings of the other files are copied as they are; those
// of the few are made anew; and what depends on all of them (each variable's references and
// counts, the variables' order and findings, the item triggers) is brought up to date from the
// difference. It gives up, leaving the work to a re-index that goes through every file, wherever
// the result might not be what a full index gives: a file that cannot be read now, includes
// that changed, a named variable whose first spelling went away.
class Patch {
public:
    Patch(const VarIndex& prev, const IndexOptions& options, const Profile& profile, const Letters& letters)
        : p_(prev), options_(options), profile_(profile), letters_(letters) {}

    // Whether `prev` was made to be re-indexed, in full, of this server with this engine, and
    // its store of lines has room left.
    static bool Fits(const VarIndex& prev, const std::string& serverRoot, const Profile& profile) {
        return prev.reindexable && !prev.cancelled && prev.serverRoot == serverRoot && prev.engine == profile.name &&
               prev.texts.BlockCount() <= 2 * prev.fullBlocks + 16 &&
               prev.commands.size() + 4096 < VarIndex::kMaxCommands;
    }

    // The files to read again after the system named `paths` (native): those it named whose
    // stamp changed, and those never kept (a link, a file that could not be read). Nothing when
    // a path tells of a change that no patch follows: a script file or folder come or gone, a
    // folder of scripts changed.
    std::optional<std::vector<std::uint32_t>> FromNotifications(const std::vector<std::string>& paths) {
        std::string root = fs_.NativePath(p_.serverRoot);
        while (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.pop_back();
        std::vector<bool> named(p_.files.size());
        for (const std::string& path : paths) {
            // The watcher watches below the server folder alone: a path elsewhere is spelled
            // otherwise than the index spells the folder, and no path it names can be trusted.
            if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
                (path[root.size()] != '/' && path[root.size()] != '\\'))
                return std::nullopt;
            std::string relative = path.substr(root.size() + 1);
            std::replace(relative.begin(), relative.end(), '\\', '/');
            bool known = false, otherCase = false;
            for (std::uint32_t f = 0; f < p_.files.size() && !known; ++f) {
                const std::string& file = p_.files[f].relative;
                if (file.size() != relative.size()) continue;
                if (file == relative) named[f] = known = true;
                else otherCase = otherCase || SameFolded(file, relative);
            }
            // A file spelled in another case (renamed so, or named so by an include) has its
            // place in the order by its name: a full look.
            if (!known && (otherCase || !Unread(relative))) return std::nullopt;
        }
        std::vector<std::uint32_t> changed;
        for (std::uint32_t f = 0; f < p_.files.size(); ++f) {
            const auto& before = p_.files[f].stamp;
            // Files an include pulls in from outside Mir200\Envir lie where no watch sees them.
            if (!before) {
                changed.push_back(f);
            } else if (named[f] || !StartsFolded(p_.files[f].relative, "Mir200/Envir/")) {
                const auto now = fs_.Stamp(p_.FilePath(f));
                if (!now) return std::nullopt;  // gone, or no file now
                if (*now != *before) changed.push_back(f);
            }
        }
        return changed;
    }

    // The new index with the files `changed` (in order) read again, or nothing.
    std::optional<VarIndex> Run(const std::vector<std::uint32_t>& changed) {
        const VarIndex& p = p_;
        if (!IncludeFindingsHold()) return std::nullopt;
        VarIndex n;
        n.serverRoot = p.serverRoot;
        n.engine = p.engine;
        n.reindexable = true;
        n.fullBlocks = p.fullBlocks;
        n.directoriesRead = p.directoriesRead;
        n.walkedFiles = p.walkedFiles;
        n.filesRead = changed.size();
        n.texts.Continue(p.texts);
        n.commands = p.commands;
        TextStore::Writer writer(n.texts);

        // ---- the changed files, read and scanned ----
        const auto prevVariables = static_cast<std::uint32_t>(p.variables.size());
        std::vector<Read> read(changed.size());
        std::unordered_map<std::string, std::uint16_t> commandIds;
        for (std::uint16_t c = 0; c < p.commands.size(); ++c) commandIds.emplace(p.commands[c], c);
        for (std::size_t k = 0; k < changed.size(); ++k) {
            Read& r = read[k];
            r.file = changed[k];
            if (!ReadFile(r, writer)) return std::nullopt;
            for (const std::string& word : r.scan.commands) {
                auto it = commandIds.find(word);
                if (it == commandIds.end()) {
                    if (n.commands.size() + 2 >= VarIndex::kMaxCommands) return std::nullopt;
                    it = commandIds.emplace(word, static_cast<std::uint16_t>(n.commands.size())).first;
                    n.commands.push_back(word);
                }
                r.commands.push_back(it->second);
            }
            r.variables.reserve(r.scan.refs.size());
            for (const FoundRef& found : r.scan.refs) {
                if (found.computed) {
                    r.variables.push_back(kNone);
                    continue;
                }
                const auto v = VariableOf(found, r.scan);
                if (!v) return std::nullopt;
                r.variables.push_back(*v);
            }
        }
        const auto allVariables = static_cast<std::uint32_t>(prevVariables + fresh_.size());

        // ---- each variable's references: those gone, those added ----
        // The references of changed file k were [oldBegin[k], oldEnd[k]) and are `count[k]` now.
        std::vector<std::uint32_t> oldBegin(changed.size()), oldEnd(changed.size());
        for (std::size_t k = 0; k < changed.size(); ++k) {
            oldBegin[k] = p.fileFirstRef[changed[k]];
            oldEnd[k] = changed[k] + 1 < p.fileFirstRef.size() ? p.fileFirstRef[changed[k] + 1]
                                                              : static_cast<std::uint32_t>(p.refs.size());
        }
        std::vector<Uses> uses(allVariables);
        std::vector<std::uint32_t> total(allVariables, 0);
        std::vector<bool> firstGone(prevVariables, false);
        for (std::uint32_t v = 0; v < prevVariables; ++v) {
            const Variable& pv = p.variables[v];
            uses[v] = {pv.reads, pv.writes, pv.unknown};
            total[v] = static_cast<std::uint32_t>(pv.refs.size());
            std::size_t k = 0;
            for (const std::uint32_t r : pv.refs) {
                while (k < changed.size() && r >= oldEnd[k]) ++k;
                if (k == changed.size()) break;
                if (r < oldBegin[k]) continue;
                const Role role = p.refs[r].role;
                uses[v].reads -= Reads(role);
                uses[v].writes -= Writes(role);
                uses[v].unknown -= role == Role::Unknown;
                --total[v];
                if (r == pv.refs.front()) firstGone[v] = true;
            }
        }
        // The new places: the references before changed file k move by shift[k].
        std::vector<std::int64_t> shift(changed.size() + 1, 0);
        for (std::size_t k = 0; k < changed.size(); ++k)
            shift[k + 1] = shift[k] + static_cast<std::int64_t>(read[k].scan.refs.size()) - (oldEnd[k] - oldBegin[k]);
        // Added references as (variable, new place), and each variable's first one.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> added;
        std::vector<std::uint32_t> firstAdded(allVariables, kNone);
        std::vector<std::string_view> firstSpelling(allVariables);
        for (std::size_t k = 0; k < changed.size(); ++k) {
            const Read& r = read[k];
            const auto begin = static_cast<std::uint32_t>(oldBegin[k] + shift[k]);
            for (std::size_t i = 0; i < r.scan.refs.size(); ++i) {
                const std::uint32_t v = r.variables[i];
                if (v == kNone) continue;
                const Role role = r.scan.refs[i].role;
                uses[v].reads += Reads(role);
                uses[v].writes += Writes(role);
                uses[v].unknown += role == Role::Unknown;
                ++total[v];
                const auto at = static_cast<std::uint32_t>(begin + i);
                added.emplace_back(v, at);
                if (firstAdded[v] == kNone) {
                    firstAdded[v] = at;
                    if (r.scan.refs[i].kind != FamilyKind::Numbered) firstSpelling[v] = r.scan.Name(r.scan.refs[i].number);
                }
            }
        }
        std::stable_sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        auto mapped = [&](std::uint32_t r) {  // an old reference not in a changed file: its new place
            const std::size_t k = static_cast<std::size_t>(std::upper_bound(oldEnd.begin(), oldEnd.end(), r) - oldEnd.begin());
            return static_cast<std::uint32_t>(r + shift[k]);
        };

        // ---- the variables: names, order ----
        std::vector<Variable> vars(allVariables);
        std::vector<bool> moved(allVariables, false);  // to be placed again: new, or its name changed
        for (std::uint32_t v = 0; v < prevVariables; ++v) {
            if (!total[v]) continue;
            const Variable& pv = p.variables[v];
            vars[v].name = pv.name;
            if (pv.kind == FamilyKind::Numbered) continue;
            // A named variable is shown as its first reference spells it.
            std::uint32_t keptFirst = kNone, keptOld = kNone;
            for (const std::uint32_t r : pv.refs) {
                const std::size_t k = static_cast<std::size_t>(std::upper_bound(oldEnd.begin(), oldEnd.end(), r) - oldEnd.begin());
                if (k < changed.size() && r >= oldBegin[k]) continue;
                keptFirst = mapped(r);
                keptOld = r;
                break;
            }
            std::string spelling;
            if (firstAdded[v] != kNone && (keptFirst == kNone || firstAdded[v] < keptFirst)) {
                spelling = Spelled(pv.kind, firstSpelling[v]);
            } else if (firstGone[v]) {
                auto spelled = SpelledAt(p, p.refs[keptOld], pv);
                if (!spelled) return std::nullopt;
                spelling = std::move(*spelled);
            } else {
                continue;
            }
            if (spelling != pv.name) {
                vars[v].name = std::move(spelling);
                moved[v] = true;
            }
        }
        for (std::uint32_t j = 0; j < fresh_.size(); ++j) {
            vars[prevVariables + j] = std::move(fresh_[j]);
            moved[prevVariables + j] = true;
        }
        for (std::uint32_t v = 0; v < allVariables; ++v) {
            if (v < prevVariables) {
                const Variable& pv = p.variables[v];
                vars[v].family = pv.family;
                vars[v].kind = pv.kind;
                vars[v].number = pv.number;
            }
            vars[v].reads = uses[v].reads;
            vars[v].writes = uses[v].writes;
            vars[v].unknown = uses[v].unknown;
        }
        const VariableOrder by(profile_);
        std::vector<std::uint32_t> staying, placed;
        for (std::uint32_t v = 0; v < allVariables; ++v) {
            if (!total[v]) continue;
            (moved[v] ? placed : staying).push_back(v);
        }
        std::vector<int> rank(allVariables);
        std::vector<std::string> key(allVariables);
        for (const std::uint32_t v : placed) rank[v] = by.Rank(vars[v]), key[v] = by.Key(vars[v]);
        auto before = [&](std::uint32_t a, std::uint32_t b) {
            return VariableOrder::Before(vars[a], rank[a], key[a], vars[b], rank[b], key[b]);
        };
        std::sort(placed.begin(), placed.end(), before);
        std::vector<bool> ranked(allVariables, false);
        for (const std::uint32_t v : placed) ranked[v] = true;
        std::vector<std::uint32_t> order;
        order.reserve(staying.size() + placed.size());
        {
            auto from = staying.begin();
            for (const std::uint32_t v : placed) {
                auto at = std::upper_bound(from, staying.end(), v, [&](std::uint32_t a, std::uint32_t b) {
                    if (!ranked[b]) rank[b] = by.Rank(vars[b]), key[b] = by.Key(vars[b]), ranked[b] = true;
                    return before(a, b);
                });
                order.insert(order.end(), from, at);
                order.push_back(v);
                from = at;
            }
            order.insert(order.end(), from, staying.end());
        }
        const bool sameVariables = placed.empty() && staying.size() == prevVariables;

        // ---- the references, labels and includes, file by file ----
        const std::size_t refCount = static_cast<std::size_t>(static_cast<std::int64_t>(p.refs.size()) + shift.back());
        n.refs.reserve(refCount);
        platform::PreferLargePages(n.refs.data(), n.refs.capacity() * sizeof(Reference));
        n.files = p.files;
        n.fileFirstRef.resize(p.files.size());
        n.fileFirstLabel.resize(p.files.size());
        n.fileFirstInclude.resize(p.files.size());
        n.labelNames = p.labelNames;
        std::unordered_map<std::string_view, std::uint32_t> labelNameIds;
        std::size_t k = 0;
        std::uint32_t fromFile = 0;
        auto copyUpTo = [&](std::uint32_t endFile) {  // files [fromFile, endFile) as they were
            if (endFile == fromFile) return;
            const std::uint32_t refBegin = p.fileFirstRef[fromFile];
            const std::uint32_t refEnd = endFile < p.fileFirstRef.size() ? p.fileFirstRef[endFile] : static_cast<std::uint32_t>(p.refs.size());
            const std::uint32_t labelBegin = p.fileFirstLabel[fromFile];
            const std::uint32_t labelEnd = endFile < p.fileFirstLabel.size() ? p.fileFirstLabel[endFile] : static_cast<std::uint32_t>(p.labels.size());
            const std::uint32_t includeBegin = p.fileFirstInclude[fromFile];
            const std::uint32_t includeEnd = endFile < p.fileFirstInclude.size() ? p.fileFirstInclude[endFile] : static_cast<std::uint32_t>(p.includes.size());
            const auto refMove = static_cast<std::int64_t>(n.refs.size()) - refBegin;
            const auto labelMove = static_cast<std::int64_t>(n.labels.size()) - labelBegin;
            const auto includeMove = static_cast<std::int64_t>(n.includes.size()) - includeBegin;
            for (std::uint32_t f = fromFile; f < endFile; ++f) {
                n.fileFirstRef[f] = static_cast<std::uint32_t>(p.fileFirstRef[f] + refMove);
                n.fileFirstLabel[f] = static_cast<std::uint32_t>(p.fileFirstLabel[f] + labelMove);
                n.fileFirstInclude[f] = static_cast<std::uint32_t>(p.fileFirstInclude[f] + includeMove);
            }
            n.refs.insert(n.refs.end(), p.refs.begin() + refBegin, p.refs.begin() + refEnd);
            n.labels.insert(n.labels.end(), p.labels.begin() + labelBegin, p.labels.begin() + labelEnd);
            n.includes.insert(n.includes.end(), p.includes.begin() + includeBegin, p.includes.begin() + includeEnd);
        };
        std::vector<Finding> changedFindings;
        for (; k < changed.size(); ++k) {
            Read& r = read[k];
            const std::uint32_t f = r.file;
            copyUpTo(f);
            fromFile = f + 1;
            n.fileFirstRef[f] = static_cast<std::uint32_t>(n.refs.size());
            n.fileFirstLabel[f] = static_cast<std::uint32_t>(n.labels.size());
            n.fileFirstInclude[f] = static_cast<std::uint32_t>(n.includes.size());
            FileDetails& details = r.details;
            for (std::size_t i = 0; i < r.scan.refs.size(); ++i) {
                const FoundRef& found = r.scan.refs[i];
                const Reference ref = ReferenceOf(found, r.commands[found.command]);
                n.refs.push_back(ref);
                if (found.computed) {
                    Finding c;
                    c.kind = FindingKind::ComputedName;
                    c.file = f;
                    c.line = ref.line;
                    c.subject = Decoded(r.scan.Name(found.number));
                    changedFindings.push_back(std::move(c));
                    NoteComputed(details, found.letter, ref.role);
                } else if (found.startsRun && found.kind == FamilyKind::Numbered) {
                    AddLetter(details.runs, found.letter);
                }
            }
            for (const FoundLabel& label : r.scan.labels) {
                const std::string_view written = r.scan.Name(label.name);
                auto name = labelNameIds.find(written);
                if (name == labelNameIds.end()) {
                    name = labelNameIds.emplace(written, static_cast<std::uint32_t>(n.labelNames.size())).first;
                    n.labelNames.push_back(writer.Add(written));
                }
                n.labels.push_back({label.line, name->second});
            }
            FromLabels(r.scan, f, n.texts, changedFindings, details.triggerLabels);
            for (const FoundInclude& inc : r.scan.includes) n.includes.emplace_back(inc.line, writer.Add(inc.path));
            if (details.partial) {
                Finding u;
                u.kind = FindingKind::Unreadable;
                u.file = f;
                u.line = details.partial->first;
                u.text = details.partial->second;
                changedFindings.push_back(std::move(u));
            }
            for (Finding& finding : r.includeFindings) changedFindings.push_back(std::move(finding));
            IndexedFile& file = n.files[f];
            file.stamp = r.stamp;
            const bool none = details.triggerLabels.empty() && !details.partial && details.computed.empty() && details.runs.empty();
            file.details = none ? nullptr : std::make_shared<const FileDetails>(std::move(details));
        }
        copyUpTo(static_cast<std::uint32_t>(p.files.size()));

        // ---- each variable's list ----
        std::vector<std::uint32_t> newPlace(allVariables, kNone);
        for (std::uint32_t i = 0; i < order.size(); ++i) newPlace[order[i]] = i;
        std::size_t listed = 0;
        for (const std::uint32_t v : order) listed += total[v];
        n.refOrder.reserve(listed);
        platform::PreferLargePages(n.refOrder.data(), n.refOrder.capacity() * sizeof(std::uint32_t));
        std::vector<std::uint32_t> firstOf(order.size() + 1);
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            const std::uint32_t v = order[i];
            firstOf[i] = static_cast<std::uint32_t>(n.refOrder.size());
            auto add = std::lower_bound(added.begin(), added.end(), v, [](const auto& a, std::uint32_t x) { return a.first < x; });
            if (v < prevVariables) {
                std::size_t c = 0;
                std::int64_t move = 0;
                for (const std::uint32_t r : p.variables[v].refs) {
                    while (c < changed.size() && r >= oldEnd[c]) move = shift[++c];
                    if (c < changed.size() && r >= oldBegin[c]) continue;
                    const auto at = static_cast<std::uint32_t>(r + move);
                    while (add != added.end() && add->first == v && add->second < at) n.refOrder.push_back((add++)->second);
                    n.refOrder.push_back(at);
                }
            }
            while (add != added.end() && add->first == v) n.refOrder.push_back((add++)->second);
        }
        firstOf[order.size()] = static_cast<std::uint32_t>(n.refOrder.size());
        n.variables.reserve(order.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            n.variables.push_back(std::move(vars[order[i]]));
            n.variables.back().refs = std::span<const std::uint32_t>(n.refOrder.data() + firstOf[i], firstOf[i + 1] - firstOf[i]);
        }

        // ---- item triggers, families, findings ----
        std::vector<bool> isChanged(p.files.size(), false);
        for (const std::uint32_t f : changed) isChanged[f] = true;
        for (const Trigger& t : p.triggers)
            if (!isChanged[t.file]) n.triggers.push_back(t);
        for (const std::uint32_t f : changed)
            if (n.files[f].fromTriggerFile && n.files[f].details)
                for (const Trigger& t : n.files[f].details->triggerLabels) n.triggers.push_back(t);
        std::sort(n.triggers.begin(), n.triggers.end(), [](const Trigger& a, const Trigger& b) {
            return std::tie(a.number, a.file, a.line) < std::tie(b.number, b.file, b.line);
        });
        std::string computedReads, computedWrites;
        for (const IndexedFile& file : n.files) {
            if (!file.details) continue;
            for (const char c : file.details->computed) AddFamily(n.computedFamilies, c);
            for (const char c : file.details->runs) AddFamily(n.runFamilies, c), AddLetter(computedWrites, c);
            for (const char c : file.details->computedReads) AddLetter(computedReads, c);
            for (const char c : file.details->computedWrites) AddLetter(computedWrites, c);
        }
        n.findings.reserve(p.findings.size() + changedFindings.size());
        for (const Finding& f : p.findings) {
            if (f.kind == FindingKind::NeverWritten || f.kind == FindingKind::NeverRead || f.kind == FindingKind::OutOfRange)
                continue;
            if (f.file && isChanged[*f.file]) continue;
            n.findings.push_back(f);
        }
        for (Finding& f : changedFindings) n.findings.push_back(std::move(f));
        VariableFindings(n, profile_, computedReads, computedWrites);
        SortFindings(n.findings);
        n.complete = std::none_of(n.findings.begin(), n.findings.end(),
                                  [](const Finding& f) { return f.kind == FindingKind::Unreadable; });
        if (sameVariables) {
            n.lookup = p.lookup;
        } else {
            for (std::uint32_t i = 0; i < n.variables.size(); ++i)
                n.lookup.emplace(AsciiUpper(Decoded(n.variables[i].name)), i);
        }
        if (options_.progress) options_.progress(p.files.size(), p.files.size());
        return n;
    }

private:
    static constexpr std::uint32_t kNone = VarIndex::kNoVariable;

    struct Read {
        std::uint32_t file = 0;
        FileScan scan;
        std::optional<platform::FileStamp> stamp;
        FileDetails details;
        std::vector<std::uint16_t> commands;   // each command word of the scan in the new index
        std::vector<std::uint32_t> variables;  // each reference's variable; kNone for a computed name
        std::vector<Finding> includeFindings;
    };

    // Reads and scans a changed file; false when it cannot be read, or its includes differ
    // from before, or something about them was found before.
    bool ReadFile(Read& r, TextStore::Writer& writer) {
        const std::string path = p_.FilePath(r.file);
        try {
            r.stamp = fs_.Stamp(path);  // before the read, as a full index takes it
            Slot slot;
            const std::string_view content = ScriptContent(fs_.ReadInto(path, buffer_), path, slot);
            const bool done = p_.files[r.file].npcList ? ScanNpcList(content, letters_, r.scan, &writer, options_.cancel)
                                                       : ScanScript(content, letters_, r.scan, &writer, options_.cancel);
            if (!done) return false;
            if (slot.partial) r.details.partial.emplace(slot.partialLine, std::move(*slot.partial));
        } catch (const FileError&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        InPlaceOrder(r.scan.refs);
        const std::uint32_t first = p_.fileFirstInclude[r.file];
        const std::uint32_t end = r.file + 1 < p_.fileFirstInclude.size() ? p_.fileFirstInclude[r.file + 1]
                                                                          : static_cast<std::uint32_t>(p_.includes.size());
        if (end - first != r.scan.includes.size()) return false;
        for (std::uint32_t i = first; i < end; ++i)
            if (p_.texts.Get(p_.includes[i].second) != r.scan.includes[i - first].path) return false;
        // What was found of an include stays, at its line now (IncludeFindingsHold sees that it
        // still holds); what names a file's path in its text is made afresh by a full run.
        for (std::uint32_t i = first; i < end; ++i) {
            const Finding* finding = IncludeFinding(r.file, p_.includes[i].first);
            if (!finding) continue;
            if (finding->kind != FindingKind::MissingInclude) return false;
            r.includeFindings.push_back(*finding);
            r.includeFindings.back().line = r.scan.includes[i - first].line;
        }
        return true;
    }

    // A finding of file `file` about its include at `line`, if any.
    const Finding* IncludeFinding(std::uint32_t file, std::uint32_t line) const {
        auto it = std::lower_bound(p_.findings.begin(), p_.findings.end(), std::make_pair(file, line), [](const Finding& f, const auto& at) {
            return std::make_pair(f.file ? std::int64_t(*f.file) : -1, f.line) < std::make_pair(std::int64_t(at.first), at.second);
        });
        for (; it != p_.findings.end() && it->file == file && it->line == line; ++it)
            if (it->kind == FindingKind::MissingInclude || (it->kind == FindingKind::Unreadable && line > 0)) return &*it;
        return nullptr;
    }

    // Whether every include that was missing, or named a folder, still does.
    bool IncludeFindingsHold() {
        for (std::uint32_t f = 0; f < p_.files.size(); ++f) {
            const std::uint32_t first = p_.fileFirstInclude[f];
            const std::uint32_t end = f + 1 < p_.fileFirstInclude.size() ? p_.fileFirstInclude[f + 1]
                                                                        : static_cast<std::uint32_t>(p_.includes.size());
            for (std::uint32_t i = first; i < end; ++i) {
                const Finding* finding = IncludeFinding(f, p_.includes[i].first);
                if (!finding) continue;
                const auto target = IncludeTarget(p_.serverRoot, p_.texts.Get(p_.includes[i].second));
                if (!target) {
                    if (finding->kind == FindingKind::MissingInclude) return false;
                    continue;  // leads out of the server folder as written
                }
                if (fs_.Stamp(target->first)) return false;  // a file there now
                const bool folder = fs_.Enumerate(target->first + "\\", [](const platform::DirEntry&) {});
                if (folder != (finding->kind == FindingKind::Unreadable)) return false;
            }
        }
        return true;
    }

    // Whether a path below the server folder that the index does not have is of no matter to
    // it: not a script, nor a folder that holds scripts or may now.
    bool Unread(const std::string& relative) {
        // A folder above files of the index (moved, removed, made again), or the server's own.
        const std::string below = relative + "/";
        for (const IndexedFile& file : p_.files)
            if (StartsFolded(file.relative, below)) return false;
        const std::string key = platform::PathKey(relative);
        if (key == "MIR200" || key == "MIR200\\ENVIR") return false;
        static constexpr std::string_view kEnvirKey = "MIR200\\ENVIR\\";
        if (key.compare(0, kEnvirKey.size(), kEnvirKey) != 0) return true;
        const std::string_view rest = std::string_view(key).substr(kEnvirKey.size());
        const std::size_t cut = rest.find('\\');
        const std::string_view top = rest.substr(0, cut);
        const bool scriptFolder = std::find(std::begin(kScriptFolders), std::end(kScriptFolders), top) != std::end(kScriptFolders);
        if (cut == std::string_view::npos) return !scriptFolder && top != "MERCHANT.TXT";
        if (!scriptFolder) return true;
        // In a script folder: a script, or a folder that may hold some now.
        if (EndsWithTxt(relative)) return false;
        return !fs_.Enumerate(p_.serverRoot + relative + "\\", [](const platform::DirEntry&) {});
    }

    // The variable a reference names: of the index before, or a new one; nothing when that
    // cannot be told for sure.
    std::optional<std::uint32_t> VariableOf(const FoundRef& found, const FileScan& scan) {
        const std::string name = found.kind == FamilyKind::Numbered ? std::string(1, found.letter) + std::to_string(found.number)
                                                                    : Spelled(found.kind, scan.Name(found.number));
        const auto prevVariables = static_cast<std::uint32_t>(p_.variables.size());
        if (auto it = p_.lookup.find(AsciiUpper(Decoded(name))); it != p_.lookup.end()) {
            const Variable& v = p_.variables[it->second];
            if (v.kind != found.kind || !NameTable::Same(v.name, name)) return std::nullopt;
            return it->second;
        }
        const auto next = static_cast<std::uint32_t>(prevVariables + fresh_.size());
        const std::uint32_t id = freshIds_.FindOrAdd(name, next);
        if (id == next) {
            Variable v;
            v.kind = found.kind;
            v.family = FamilyOf(found.kind, found.letter);
            v.number = found.kind == FamilyKind::Numbered ? found.number : 0;
            v.name = name;
            fresh_.push_back(std::move(v));
        }
        return id;
    }

    // Paths compared as the file system may: ASCII letters in any case, '/' and '\\' alike. It
    // may find two the same that a double-byte name tells apart; then the re-index takes the
    // longer way, never a wrong one.
    static char Folded(char c) { return c == '\\' ? '/' : AsciiUpper(c); }
    static bool SameFolded(std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Folded(x) == Folded(y); });
    }
    static bool StartsFolded(std::string_view path, std::string_view start) {
        return path.size() >= start.size() && SameFolded(path.substr(0, start.size()), start);
    }

    static void AddFamily(std::vector<std::string>& families, char letter) {
        const std::string family(1, letter);
        if (std::find(families.begin(), families.end(), family) == families.end()) families.push_back(family);
    }

    const VarIndex& p_;
    const IndexOptions& options_;
    const Profile& profile_;
    const Letters& letters_;
    platform::FileSystem fs_;
    std::string buffer_;
    std::vector<Variable> fresh_;  // variables the index before did not have
    NameTable freshIds_;
};

class Builder {
public:
    Builder(const std::string& serverRoot, const IndexOptions& options, const Profiles& profiles)
        : options_(options),
          profile_(options.profile ? *options.profile : profiles.Default()),
          letters_(Letters::For(profile_, profiles.All())) {
        index_.serverRoot = serverRoot;
        if (!index_.serverRoot.empty() && index_.serverRoot.back() != '\\' &&
            index_.serverRoot.back() != '/')
            index_.serverRoot += '\\';
        index_.engine = profile_.name;
        rootReal_ = fs_.RealPath(index_.serverRoot);
        index_.commands.push_back("text");
        commandIds_.emplace("text", 0);
        KeepFrom(options.previous);
    }

    VarIndex Run() {
        Walk();
        index_.walkedFiles = index_.files.size();
        // The same files as before: only those whose stamps changed are read.
        if (prev_ && !Cancelled() && Patch::Fits(*prev_, index_.serverRoot, profile_)) {
            if (const auto changed = WalkedAsBefore()) {
                Patch patch(*prev_, options_, profile_, letters_);
                if (auto index = patch.Run(*changed)) return std::move(*index);
            }
        }
        std::size_t round = index_.files.size();
        // Room for what a typical server's files hold, so the big tables grow without being
        // copied; room that is not used costs no memory. It is only a hint: where the system
        // will not give that much at once, the tables grow as they go.
        try {
            const std::size_t room = std::min<std::size_t>(round * 128, std::size_t(1) << 26);
            index_.refs.reserve(room);
            smallVarOf_.reserve(room);
            index_.labels.reserve(room / 4);
        } catch (const std::exception&) {
        }
        LargePagesForRefs();
        std::size_t firstOfRound = 0;
        while (round > 0) {
            ScanRound(firstOfRound, round);
            if (Cancelled()) break;
            // Files that #CALL or #INCLUDE pull in from outside the walked folders.
            firstOfRound = index_.files.size();
            ResolvePending();
            round = index_.files.size() - firstOfRound;
        }
        if (Cancelled()) index_.complete = false, index_.cancelled = true;
        index_.reindexable = options_.reindexable;
        Finish();
        index_.fullBlocks = prev_ ? prev_->fullBlocks : index_.texts.BlockCount();
        return std::move(index_);
    }

private:
    bool Cancelled() const { return options_.cancel && options_.cancel->load(); }

    // ---- the walk ----

    // What the walk of a folder tree finds, each in walk order.
    struct Found {
        std::vector<std::string> files;                             // below the server folder
        std::vector<std::optional<platform::FileStamp>> stamps;     // theirs, for a re-index
        std::vector<std::pair<std::string, std::string>> failures;  // message, folder
        std::size_t folders = 0;                                    // folders listed
    };

    // The script folders are walked in one order, always the same: each one's entries by
    // name, a folder's tree in the place of the folder. The folders right below a script
    // folder are walked on a few threads at once, and what they find is put in its place.
    void Walk() {
        const std::string envir = index_.serverRoot + std::string(kEnvir);
        std::vector<platform::DirEntry> entries;
        std::string failure;
        if (!fs_.Enumerate(envir, [&](const platform::DirEntry& e) { entries.push_back(e); },
                           platform::FileSystem::Detail::Kinds, &failure)) {
            FolderFailure(failure, "Mir200/Envir");
            return;
        }
        ++index_.directoriesRead;
        // The plan: files and failures of the script folders themselves, and trees to walk.
        struct Step {
            enum Kind { File, Tree, Failure } kind = File;
            std::string path;      // the file, or the folder that could not be listed
            std::string message;   // why not
            std::size_t tree = 0;  // the tree that goes here
            bool npcList = false;
            std::optional<platform::FileStamp> stamp = std::nullopt;
        };
        std::vector<Step> plan;
        struct Tree {
            std::string dir, relative;
            Found found;
        };
        std::vector<Tree> trees;
        // Where the script folders really are: a folder link that leads into one of them
        // holds nothing the walk does not read anyway.
        for (const auto& e : entries)
            if (EntersFolder(e.attributes) && e.name[0] != '.' &&
                std::find(std::begin(kScriptFolders), std::end(kScriptFolders), AsciiUpper(e.name)) != std::end(kScriptFolders))
                if (auto real = fs_.RealPath(envir + e.name)) scriptFoldersReal_.push_back(std::move(*real));
        for (std::string_view wanted : kScriptFolders) {
            std::vector<std::string> names;
            for (const auto& e : entries) {
                if (e.name[0] == '.' || AsciiUpper(e.name) != wanted) continue;
                if (EntersFolder(e.attributes)) names.push_back(e.name);
                else if ((e.attributes & platform::kAttrDirectory) && (e.attributes & platform::kAttrReparsePoint))
                    plan.push_back({Step::Failure, "Mir200/Envir/" + e.name, LinkMessage(fs_.NativePath(envir + e.name))});
            }
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) {
                Found top;
                std::vector<std::pair<std::string, std::string>> below;
                List(fs_, envir + name + "\\", "Mir200/Envir/" + name, top, &below);
                index_.directoriesRead += top.folders;
                for (auto& [message, folder] : top.failures) plan.push_back({Step::Failure, folder, message});
                // `below` and `top.files` are in name order, as List met them.
                std::size_t f = 0;
                auto file = [&] {
                    plan.push_back({Step::File, std::move(top.files[f]), {}, 0, false, top.stamps[f]});
                    ++f;
                };
                for (auto& [dir, relative] : below) {
                    while (f < top.files.size() && top.files[f] < relative) file();
                    plan.push_back({Step::Tree, {}, {}, trees.size()});
                    trees.push_back({std::move(dir), std::move(relative), {}});
                }
                while (f < top.files.size()) file();
            }
        }

        // The NPC list names variables too (an NPC may show one as its name).
        for (const auto& e : entries) {
            if (AsciiUpper(e.name) != "MERCHANT.TXT" || (e.attributes & platform::kAttrDirectory)) continue;
            const std::string relative = "Mir200/Envir/" + e.name;
            if (e.attributes & platform::kAttrReparsePoint) {
                if (auto outside = Outside(fs_, envir + e.name)) {
                    plan.push_back({Step::Failure, relative, *outside});
                    continue;
                }
            }
            plan.push_back({Step::File, relative, {}, 0, true, std::nullopt});
        }

        // Files known so far, for the progress shown meanwhile.
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> found{static_cast<std::size_t>(
            std::count_if(plan.begin(), plan.end(), [](const Step& s) { return s.kind == Step::File; }))};
        auto work = [&](platform::FileSystem& fs, bool caller) {
            for (std::size_t t; (t = next.fetch_add(1)) < trees.size();) {
                List(fs, trees[t].dir, trees[t].relative, trees[t].found, nullptr, 1);
                found.fetch_add(trees[t].found.files.size(), std::memory_order_relaxed);
                if (caller && options_.progress) options_.progress(0, found.load(std::memory_order_relaxed));
            }
        };
        {
            const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
            std::vector<std::jthread> helpers;
            if (trees.size() >= 4)
                for (std::size_t h = 0; h < std::min<std::size_t>(cores - 1, 7); ++h)
                    helpers.emplace_back([&] {
                        platform::FileSystem fs;
                        work(fs, false);
                    });
            work(fs_, true);
        }
        for (Step& step : plan) {
            if (step.kind == Step::File) {
                AddFile(std::move(step.path), step.npcList, step.stamp);
                continue;
            }
            if (step.kind == Step::Failure) {
                FolderFailure(step.message, step.path);
                continue;
            }
            Found& tree = trees[step.tree].found;
            index_.directoriesRead += tree.folders;
            for (auto& [message, folder] : tree.failures) FolderFailure(message, folder);
            for (std::size_t f = 0; f < tree.files.size(); ++f) AddFile(std::move(tree.files[f]), false, tree.stamps[f]);
        }
        if (options_.progress) options_.progress(0, index_.files.size());
    }

    // Lists the folder tree at `dir` into `out`, in walk order. With `below`, the folders right
    // inside `dir` are not entered but given there, in name order. `depth`: how many folders
    // below a script folder `dir` lies.
    void List(platform::FileSystem& fs, const std::string& dir, const std::string& relative, Found& out,
              std::vector<std::pair<std::string, std::string>>* below, std::size_t depth = 0) {
        if (Cancelled()) return;
        std::vector<platform::DirEntry> entries;
        std::string failure;
        if (!fs.Enumerate(dir, [&](const platform::DirEntry& e) { entries.push_back(e); },
                          prev_ ? platform::FileSystem::Detail::Stamps : platform::FileSystem::Detail::Kinds, &failure)) {
            if (!failure.empty()) out.failures.emplace_back(failure, relative);
            return;
        }
        ++out.folders;
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const auto& e : entries) {
            if (e.name.empty() || e.name[0] == '.') continue;
            const std::string path = dir + e.name;
            if (EntersFolder(e.attributes)) {
                if (depth + 1 > kMaxFolderDepth) {
                    out.failures.emplace_back(TooDeepMessage(fs.NativePath(path)), relative + "/" + e.name);
                } else if (below) {
                    below->emplace_back(path + "\\", relative + "/" + e.name);
                } else {
                    List(fs, path + "\\", relative + "/" + e.name, out, nullptr, depth + 1);
                }
            } else if (e.attributes & platform::kAttrReparsePoint) {
                // A link: a file one is read where it leads inside the server folder; a folder
                // one is not entered, and says so.
                if (e.attributes & platform::kAttrDirectory) {
                    if (!IntoScriptFolder(fs, path))
                        out.failures.emplace_back(LinkMessage(fs.NativePath(path)), relative + "/" + e.name);
                } else if (EndsWithTxt(e.name)) {
                    if (auto outside = Outside(fs, path)) out.failures.emplace_back(*outside, relative + "/" + e.name);
                    else out.files.push_back(relative + "/" + e.name), out.stamps.push_back(std::nullopt);
                }
            } else if (!(e.attributes & platform::kAttrDirectory) && EndsWithTxt(e.name)) {
                out.files.push_back(relative + "/" + e.name);
                out.stamps.push_back(e.stamp);
            }
        }
    }

    // Why the file at `path` is not read because it lies outside the server folder, or nothing.
    std::optional<std::string> Outside(platform::FileSystem& fs, const std::string& path) const {
        const auto real = fs.RealPath(path);
        if (real && rootReal_ && platform::IsInside(*real, *rootReal_)) return std::nullopt;
        return "Not read: \"" + fs.NativePath(path) + "\" leads " + (real ? "to \"" + *real + "\", " : std::string()) +
               "outside the server folder";
    }
    // Whether the folder link at `path` leads into a script folder, whose files the walk reads.
    bool IntoScriptFolder(platform::FileSystem& fs, const std::string& path) const {
        const auto real = fs.RealPath(path);
        if (!real) return false;
        for (const std::string& folder : scriptFoldersReal_)
            if (platform::IsInside(*real, folder)) return true;
        return false;
    }
    static std::string LinkMessage(const std::string& native) {
        return "Not read in full: \"" + native + "\" is a link to a folder, which the index does not enter";
    }

    void FolderFailure(const std::string& message, const std::string& relative) {
        Finding f;
        f.kind = FindingKind::Unreadable;
        f.folder = relative;
        f.text = platform::DecodeFileName(WithFullStop(message));
        index_.findings.push_back(std::move(f));
        index_.complete = false;
    }

    // `seen`: the file's stamp as its folder's listing gave it.
    std::uint32_t AddFile(std::string relative, bool npcList = false, std::optional<platform::FileStamp> seen = {}) {
        const auto id = static_cast<std::uint32_t>(index_.files.size());
        fileIds_.emplace(platform::PathKey(relative), id);
        IndexedFile file;
        file.relative = std::move(relative);
        file.npcList = npcList;
        index_.files.push_back(std::move(file));
        fileLabels_.emplace_back();
        kept_.push_back(KeptFile(id, seen));
        return id;
    }

    // ---- reading ----

    // Files [firstFile, firstFile + count), which stay as they are meanwhile.
    void ScanRound(std::size_t firstFile, std::size_t count) {
        if (writers_.empty()) writers_.assign(ParallelScan::Scanners(), TextStore::Writer(index_.texts));
        ParallelScan scan(index_, firstFile, count, letters_, options_.cancel, writers_, kept_, options_.reindexable);
        auto tick = [&] {
            if (options_.progress)
                options_.progress(firstFile + scan.Done(), index_.files.size());
        };
        for (std::size_t i = 0; i < count; ++i) {
            Slot& slot = scan.Take(i, tick);
            const auto file = static_cast<std::uint32_t>(firstFile + i);
            index_.fileFirstRef.push_back(static_cast<std::uint32_t>(index_.refs.size()));
            index_.fileFirstLabel.push_back(static_cast<std::uint32_t>(index_.labels.size()));
            index_.fileFirstInclude.push_back(static_cast<std::uint32_t>(index_.includes.size()));
            if (slot.kept) {
                Replay(file, kept_[file]);
            } else if (slot.error) {
                if (*slot.error != "cancelled") Unreadable(file, *slot.error);
                index_.complete = false;
            } else {
                ++index_.filesRead;
                if (options_.reindexable) index_.files[file].stamp = slot.stamp;
                Merge(file, slot.scan);
                if (slot.partial) Details(file).partial.emplace(slot.partialLine, std::move(*slot.partial));
                ReadInPart(file);
            }
            scan.Release(i);
            if (index_.refs.capacity() != refsCapacity_ ||
                (wideIds_ ? varOf_.capacity() : smallVarOf_.capacity()) != varOfCapacity_)
                LargePagesForRefs();  // they grew
            if (i % 256 == 255) tick();
        }
        tick();
    }

    // The references are read all over (the lists, the windows, JSON): large pages spare the
    // address look-ups. The variable of each reference is kept beside them until they are
    // grouped; large pages also make the first touch of both cheaper.
    void LargePagesForRefs() {
        refsCapacity_ = index_.refs.capacity();
        varOfCapacity_ = wideIds_ ? varOf_.capacity() : smallVarOf_.capacity();
        platform::PreferLargePages(index_.refs.data(), refsCapacity_ * sizeof(Reference));
        if (wideIds_) platform::PreferLargePages(varOf_.data(), varOfCapacity_ * sizeof(std::uint32_t));
        else platform::PreferLargePages(smallVarOf_.data(), varOfCapacity_ * sizeof(std::uint16_t));
    }

    // The finding of a file read only in part.
    void ReadInPart(std::uint32_t file) {
        const FileDetails* details = index_.files[file].details.get();
        if (!details || !details->partial) return;
        const auto& partial = details->partial;
        Finding f;
        f.kind = FindingKind::Unreadable;
        f.file = file;
        f.line = partial->first;
        f.text = partial->second;
        index_.findings.push_back(std::move(f));
        index_.complete = false;
    }

    void Unreadable(std::uint32_t file, const std::string& message) {
        Finding f;
        f.kind = FindingKind::Unreadable;
        f.file = file;
        f.text = platform::DecodeFileName(WithFullStop(message));
        index_.findings.push_back(std::move(f));
    }

    void Merge(std::uint32_t file, FileScan& scan) {
        // Command words go into the index's own table (the lines are in its store already).
        commandMap_.resize(scan.commands.size());
        for (std::size_t c = 0; c < scan.commands.size(); ++c) {
            // Words of the command table are known by their row after their first file.
            const std::int32_t row = c < scan.commandRows.size() ? scan.commandRows[c] : -1;
            if (row >= 0 && static_cast<std::size_t>(row) < rowIds_.size() && rowIds_[row] != kNone) {
                commandMap_[c] = static_cast<std::uint16_t>(rowIds_[row]);
                continue;
            }
            auto it = commandIds_.find(scan.commands[c]);
            if (it == commandIds_.end()) {
                if (index_.commands.size() + 1 == VarIndex::kMaxCommands) {
                    commandMap_[c] = static_cast<std::uint16_t>(index_.commands.size());
                    index_.commands.push_back("?");
                    continue;
                }
                if (index_.commands.size() == VarIndex::kMaxCommands) {
                    commandMap_[c] = static_cast<std::uint16_t>(index_.commands.size() - 1);
                    continue;
                }
                it = commandIds_.emplace(scan.commands[c], static_cast<std::uint16_t>(index_.commands.size())).first;
                index_.commands.push_back(scan.commands[c]);
            }
            commandMap_[c] = it->second;
            if (row >= 0) {
                if (rowIds_.size() <= static_cast<std::size_t>(row)) rowIds_.resize(AllCommands().size(), kNone);
                rowIds_[row] = it->second;
            }
        }

        InPlaceOrder(scan.refs);
        // The variables of all of the file's references first, in the same order: the places
        // they are looked up in are asked for ahead, so that the waits for them overlap.
        for (const FoundRef& found : scan.refs) PrefetchVariable(found, scan);
        variables_.clear();
        for (const FoundRef& found : scan.refs) variables_.push_back(found.computed ? kNone : VariableFor(found, scan));
        for (const std::uint32_t variable : variables_)
            if (variable != kNone) tolvane::Prefetch(&uses_[variable]);
        for (std::size_t i = 0; i < scan.refs.size(); ++i) {
            const FoundRef& found = scan.refs[i];
            const Reference ref = ReferenceOf(found, commandMap_[found.command]);
            index_.refs.push_back(ref);
            if (found.computed) {
                NoteVariable(kNone);
                Computed(Decoded(scan.Name(found.number)), found.letter, file, ref);
                NoteComputed(Details(file), found.letter, ref.role);
                continue;
            }
            if (found.startsRun && found.kind == FamilyKind::Numbered) {
                Run(found.letter);
                AddLetter(Details(file).runs, found.letter);
            }
            Count(variables_[i], ref.role);
        }

        for (const FoundLabel& label : scan.labels)
            index_.labels.push_back({label.line, LabelNameId(scan.Name(label.name))});
        std::vector<Trigger> triggers;
        FromLabels(scan, file, index_.texts, index_.findings, triggers);
        if (!triggers.empty()) {
            fileLabels_[file] = triggers;
            Details(file).triggerLabels = std::move(triggers);
        }
        for (const FoundInclude& inc : scan.includes) {
            if (!options_.reindexable) {
            } else if (inc.path.size() <= kLongestPath) {
                index_.includes.emplace_back(inc.line, index_.texts.Add(inc.path));
            } else {
                index_.files[file].stamp.reset();  // not kept: read again by a re-index
            }
            Include(file, inc);
        }
    }

    // ---- a re-index ----

    // Makes ready to take unchanged files from `previous`, when it is of this server and engine.
    void KeepFrom(const VarIndex* previous) {
        // Lines no longer used stay in the shared store: past half its room, read all again.
        if (!previous || previous->serverRoot != index_.serverRoot || previous->engine != index_.engine ||
            previous->texts.BlockCount() > 2 * previous->fullBlocks + 16)
            return;
        prev_ = previous;
        index_.texts.Continue(previous->texts);
        for (std::uint32_t f = 0; f < previous->files.size(); ++f)
            prevIds_.emplace(platform::PathKey(previous->files[f].relative), f);
    }

    // What Replay needs of the index made before, made when a file is first taken from it.
    void ReadyToReplay() {
        if (replayReady_) return;
        replayReady_ = true;
        const VarIndex* previous = prev_;
        prevVarOf_.assign(previous->refs.size(), kNone);
        for (std::uint32_t v = 0; v < previous->variables.size(); ++v)
            for (std::uint32_t r : previous->variables[v].refs) prevVarOf_[r] = v;
        newVariable_.assign(previous->variables.size(), kNone);
        newCommand_.assign(previous->commands.size(), kNone);
        newLabelName_.assign(previous->labelNames.size(), kNone);
        // What each file's merge found that the end does not make again.
        prevFindings_.resize(previous->files.size());
        for (std::uint32_t i = 0; i < previous->findings.size(); ++i) {
            const Finding& f = previous->findings[i];
            if (f.file && (f.kind == FindingKind::ComputedName || f.kind == FindingKind::DuplicateLabel))
                prevFindings_[*f.file].push_back(i);
        }
    }

    // When the walk found the files the index made before has, and the same folders it could
    // not read: the files to read again (those whose stamps changed, and those never kept).
    std::optional<std::vector<std::uint32_t>> WalkedAsBefore() {
        const VarIndex& p = *prev_;
        const std::size_t walked = index_.files.size();
        if (walked != p.walkedFiles || p.files.size() < walked) return std::nullopt;
        for (std::size_t f = 0; f < walked; ++f)
            if (index_.files[f].relative != p.files[f].relative || index_.files[f].npcList != p.files[f].npcList)
                return std::nullopt;
        std::size_t folders = 0;
        for (const Finding& f : p.findings) {
            if (f.file) continue;
            if (folders >= index_.findings.size() || index_.findings[folders].folder != f.folder ||
                index_.findings[folders].text != f.text)
                return std::nullopt;
            ++folders;
        }
        if (folders != index_.findings.size()) return std::nullopt;
        std::vector<std::uint32_t> changed;
        for (std::uint32_t f = 0; f < walked; ++f)
            if (kept_[f] == kNone) changed.push_back(f);
        // The files includes add are not in the walk: their stamps are asked for.
        for (auto f = static_cast<std::uint32_t>(walked); f < p.files.size(); ++f) {
            const auto now = fs_.Stamp(p.FilePath(f));
            if (!now) return std::nullopt;
            if (!p.files[f].stamp || *now != *p.files[f].stamp) changed.push_back(f);
        }
        return changed;
    }

    // The file of the index made before that file `id` is taken from, or kNone when it is read.
    std::uint32_t KeptFile(std::uint32_t id, const std::optional<platform::FileStamp>& seen) {
        if (!prev_) return kNone;
        const IndexedFile& file = index_.files[id];
        auto it = prevIds_.find(platform::PathKey(file.relative));
        if (it == prevIds_.end()) return kNone;
        const IndexedFile& before = prev_->files[it->second];
        if (!before.stamp || before.npcList != file.npcList || before.relative != file.relative) return kNone;
        const auto now = seen ? seen : fs_.Stamp(index_.FilePath(id));
        return now && *now == *before.stamp ? it->second : kNone;
    }

    // Merges file `file` as the index made before had it (its file `old`), as Merge would.
    void Replay(std::uint32_t file, std::uint32_t old) {
        ReadyToReplay();
        const VarIndex& p = *prev_;
        IndexedFile& into = index_.files[file];
        into.stamp = p.files[old].stamp;
        into.details = p.files[old].details;  // shared: neither index changes it
        const std::uint32_t first = p.fileFirstRef[old];
        const std::uint32_t end = old + 1 < p.fileFirstRef.size() ? p.fileFirstRef[old + 1] : static_cast<std::uint32_t>(p.refs.size());
        const std::vector<std::uint32_t>& findings = prevFindings_[old];
        std::size_t nextFinding = 0;
        auto next = [&](FindingKind kind) -> const Finding* {
            while (nextFinding < findings.size() && p.findings[findings[nextFinding]].kind != kind) ++nextFinding;
            return nextFinding < findings.size() ? &p.findings[findings[nextFinding++]] : nullptr;
        };
        for (std::uint32_t r = first; r < end; ++r) {
            Reference ref = p.refs[r];
            ref.command = NewCommand(ref.command);
            index_.refs.push_back(ref);
            if (ref.computed) {
                NoteVariable(kNone);
                // Its finding holds the name as written, whose first letter is the family.
                if (const Finding* f = next(FindingKind::ComputedName); f && !f->subject.empty())
                    Computed(f->subject, AsciiUpper(f->subject[0]), file, ref);
                continue;
            }
            const std::uint32_t before = prevVarOf_[r];
            if (before == kNone) {  // not the old index's way: cannot happen, but count nothing
                NoteVariable(kNone);
                continue;
            }
            const Variable& pv = p.variables[before];
            if (ref.startsRun && pv.kind == FamilyKind::Numbered) Run(pv.family[0]);
            Count(NewVariable(before, p.refs[r]), ref.role);
        }
        const std::uint32_t firstLabel = p.fileFirstLabel[old];
        const std::uint32_t labelsEnd = old + 1 < p.fileFirstLabel.size() ? p.fileFirstLabel[old + 1]
                                                                          : static_cast<std::uint32_t>(p.labels.size());
        for (std::uint32_t l = firstLabel; l < labelsEnd; ++l) {
            std::uint32_t& name = newLabelName_[p.labels[l].name];
            if (name == kNone) name = LabelNameId(p.texts.Get(p.labelNames[p.labels[l].name]), p.labelNames[p.labels[l].name]);
            index_.labels.push_back({p.labels[l].line, name});
        }
        nextFinding = 0;
        while (const Finding* f = next(FindingKind::DuplicateLabel)) {
            Finding copy = *f;
            copy.file = file;
            index_.findings.push_back(std::move(copy));
        }
        if (into.details) {
            for (Trigger t : into.details->triggerLabels) {
                t.file = file;
                fileLabels_[file].push_back(t);
            }
        }
        const std::uint32_t includesEnd = old + 1 < p.fileFirstInclude.size() ? p.fileFirstInclude[old + 1]
                                                                             : static_cast<std::uint32_t>(p.includes.size());
        for (std::uint32_t i = p.fileFirstInclude[old]; i < includesEnd; ++i) {
            index_.includes.push_back(p.includes[i]);
            Include(file, FoundInclude{std::string(p.texts.Get(p.includes[i].second)), p.includes[i].first});
        }
        ReadInPart(file);
    }

    std::uint16_t NewCommand(std::uint16_t before) {
        std::uint32_t& id = newCommand_[before];
        if (id == kNone) {
            const std::string& word = prev_->commands[before];
            auto it = commandIds_.find(word);
            if (it != commandIds_.end()) {
                id = it->second;
            } else if (index_.commands.size() >= VarIndex::kMaxCommands) {
                id = static_cast<std::uint32_t>(index_.commands.size() - 1);
            } else {
                id = static_cast<std::uint32_t>(index_.commands.size());
                commandIds_.emplace(word, static_cast<std::uint16_t>(id));
                index_.commands.push_back(word);
            }
        }
        return static_cast<std::uint16_t>(id);
    }

    // `ref`: the reference of the index before that names it, whose spelling a variable new to
    // this index takes, as a full index would.
    std::uint32_t NewVariable(std::uint32_t before, const Reference& ref) {
        std::uint32_t& id = newVariable_[before];
        if (id == kNone) {
            const Variable& v = prev_->variables[before];
            id = v.kind == FamilyKind::Numbered ? VariableFor(v.kind, v.family[0], v.number, {})
                                                : VariableFor(v.kind, 0, 0, SpelledAt(*prev_, ref, v).value_or(v.name));
        }
        return id;
    }

    // The details of a file being merged, made on first need.
    FileDetails& Details(std::uint32_t file) {
        std::shared_ptr<const FileDetails>& details = index_.files[file].details;
        if (!details) details = std::make_shared<FileDetails>();
        return const_cast<FileDetails&>(*details);  // made here, and not shared yet
    }

    // A label's name in VarIndex::labelNames, kept once.
    // `stored`: where the store holds it already (a name kept from the index before).
    std::uint32_t LabelNameId(std::string_view written, std::optional<std::uint32_t> stored = std::nullopt) {
        auto it = labelNameIds_.find(written);
        if (it != labelNameIds_.end()) return it->second;
        const auto id = static_cast<std::uint32_t>(index_.labelNames.size());
        index_.labelNames.push_back(stored ? *stored : index_.texts.Add(written));
        labelNameIds_.emplace(std::string(written), id);
        return id;
    }

    void PrefetchVariable(const FoundRef& found, const FileScan& scan) const {
        if (found.computed) return;
        if (found.kind != FamilyKind::Numbered) {
            namedIds_.Prefetch(scan.Name(found.number));
        } else if (found.number < kDirectNumbers) {
            const auto& table = direct_[static_cast<unsigned char>(found.letter) - 'A'];
            if (!table.empty()) tolvane::Prefetch(&table[found.number]);
        }
    }

    // The variable a reference names (its place in index_.variables), made on first sight.
    // Numbered ones are found by letter and number, named ones by their name without regard
    // to ASCII case; "N$", "S$" and the kind words are shown in capitals whatever the
    // script's spelling.
    std::uint32_t VariableFor(const FoundRef& found, const FileScan& scan) {
        return found.kind == FamilyKind::Numbered ? VariableFor(found.kind, found.letter, found.number, {})
                                                  : VariableFor(found.kind, 0, 0, scan.Name(found.number));
    }
    // A numbered variable by letter and number, a named one by its name as written.
    std::uint32_t VariableFor(FamilyKind kind, char letter, std::uint32_t number, std::string_view written) {
        const auto next = static_cast<std::uint32_t>(index_.variables.size());
        std::uint32_t id;
        bool fresh;
        if (kind == FamilyKind::Numbered && number < kDirectNumbers) {
            // Most numbers are small: a table per letter finds them without hashing.
            auto& table = direct_[static_cast<unsigned char>(letter) - 'A'];
            if (table.empty()) table.assign(kDirectNumbers, kNone);
            std::uint32_t& slot = table[number];
            fresh = slot == kNone;
            if (fresh) slot = next;
            id = slot;
        } else if (kind == FamilyKind::Numbered) {
            const std::uint64_t key = (std::uint64_t(std::uint8_t(letter)) << 32) | number;
            auto [it, added] = numberedIds_.emplace(key, next);
            id = it->second;
            fresh = added;
        } else {
            id = namedIds_.FindOrAdd(written, next);
            fresh = id == next;
        }
        if (fresh) {
            Variable v;
            v.kind = kind;
            v.family = FamilyOf(kind, letter);
            v.number = kind == FamilyKind::Numbered ? number : 0;
            v.name = kind == FamilyKind::Numbered ? std::string(1, letter) + std::to_string(number) : Spelled(kind, written);
            index_.variables.push_back(std::move(v));
            uses_.push_back({});
        }
        return id;
    }

    // A reference to `variable` with `role`, the last of index_.refs.
    void Count(std::uint32_t variable, Role role) {
        NoteVariable(variable);
        // Counted apart from the variables, in a table small enough to stay in the cache.
        Uses& uses = uses_[variable];
        uses.reads += Reads(role);
        uses.writes += Writes(role);
        uses.unknown += role == Role::Unknown;
    }

    void NoteVariable(std::uint32_t id) {
        if (!wideIds_ && id != kNone && id >= 0xFFFF) {
            varOf_.reserve(smallVarOf_.capacity());
            varOfCapacity_ = varOf_.capacity();
            platform::PreferLargePages(varOf_.data(), varOfCapacity_ * sizeof(std::uint32_t));
            for (std::uint16_t v : smallVarOf_) varOf_.push_back(v == 0xFFFF ? kNone : v);
            decltype(smallVarOf_)().swap(smallVarOf_);
            wideIds_ = true;
        }
        if (wideIds_) varOf_.push_back(id);
        else smallVarOf_.push_back(static_cast<std::uint16_t>(id));
    }

    // `shown`: the name as written, decoded (UTF-8).
    void Computed(std::string shown, char letter, std::uint32_t file, const Reference& ref) {
        const std::string family(1, letter);
        if (std::find(index_.computedFamilies.begin(), index_.computedFamilies.end(), family) ==
            index_.computedFamilies.end())
            index_.computedFamilies.push_back(family);
        if (Reads(ref.role) || ref.role == Role::Unknown) AddLetter(computedReads_, letter);
        if (Writes(ref.role) || ref.role == Role::Unknown) AddLetter(computedWrites_, letter);
        AddFinding(FindingKind::ComputedName, file, ref.line, std::move(shown));
    }

    // A run fills numbers after the one named, how many only the server knows: none of the
    // family is then said never to be written, and its free numbers are uncertain.
    void Run(char letter) {
        const std::string family(1, letter);
        if (std::find(index_.runFamilies.begin(), index_.runFamilies.end(), family) == index_.runFamilies.end())
            index_.runFamilies.push_back(family);
        AddLetter(computedWrites_, letter);
    }

    void AddFinding(FindingKind kind, std::uint32_t file, std::uint32_t line, std::string subject) {
        Finding f;
        f.subject = std::move(subject);
        f.kind = kind;
        f.file = file;
        f.line = line;
        index_.findings.push_back(std::move(f));
    }

    // ---- #CALL and #INCLUDE ----

    // An include of a file merged now: an edge when it names a file the index has; else it is
    // looked at once the round is done.
    void Include(std::uint32_t file, const FoundInclude& inc) {
        // Many scripts name the same few files: each written path is worked out once.
        auto cached = includeTargets_.find(inc.path);
        if (cached == includeTargets_.end()) {
            std::optional<Target> target;
            if (auto named = IncludeTarget(index_.serverRoot, inc.path))
                target = Target{named->first, named->second, platform::PathKey(named->second)};
            cached = includeTargets_.emplace(inc.path, std::move(target)).first;
        }
        if (!cached->second) {  // outside the server folder: not read
            IncludeNotRead(file, inc.line, "Not read: \"" + Decoded(inc.path) + "\" leads outside the server folder.");
            return;
        }
        Target& target = *cached->second;
        if (target.file == kNone) {
            if (auto it = fileIds_.find(target.key); it != fileIds_.end()) target.file = it->second;
        }
        if (target.file != kNone) {
            edges_.emplace_back(file, target.file);
            return;
        }
        pending_.push_back({file, inc.line, &*cached});
    }

    // Includes of files the index does not have yet, in file and line order: the file joins
    // the next round when it exists, else the include is a finding.
    void ResolvePending() {
        for (const Pending& p : pending_) {
            const Target& target = *p.target->second;
            auto it = fileIds_.find(target.key);
            std::uint32_t id;
            if (it != fileIds_.end()) {
                id = it->second;
            } else if (const Entry entry = Lookup(target.path); entry == Entry::File) {
                if (auto outside = Outside(fs_, target.path)) {
                    IncludeNotRead(p.file, p.line, platform::DecodeFileName(*outside + "."));
                    continue;
                }
                id = AddFile(target.relative);
            } else if (entry == Entry::Folder) {
                IncludeNotRead(p.file, p.line, "Not read: \"" + Decoded(p.target->first) + "\" names a folder, not a file.");
                continue;
            } else {
                Finding f;
                f.kind = FindingKind::MissingInclude;
                f.file = p.file;
                f.line = p.line;
                f.subject = Decoded(p.target->first);
                index_.findings.push_back(std::move(f));
                continue;
            }
            edges_.emplace_back(p.file, id);
        }
        pending_.clear();
    }

    // `text` (UTF-8) ends in a full stop; the finding says where the include stands.
    void IncludeNotRead(std::uint32_t file, std::uint32_t line, std::string text) {
        Finding f;
        f.kind = FindingKind::Unreadable;
        f.file = file;
        f.line = line;
        f.text = std::move(text) + " (the include at line " + std::to_string(line) + " of \"" +
                 platform::DecodeFileName(platform::FullPath(index_.FilePath(file))) + "\")";
        index_.findings.push_back(std::move(f));
        index_.complete = false;
    }

    // What a path names, from its folder's listing, which is read once per index run however
    // many includes look into that folder.
    enum class Entry { None, File, Folder };
    Entry Lookup(const std::string& path) {
        if (path.size() > kLongestPath) return Entry::None;
        std::size_t cut = path.size();
        while (cut > 0 && path[cut - 1] != '\\') --cut;
        const std::string folder = path.substr(0, cut);
        auto listed = listings_.find(platform::PathKey(folder));
        if (listed == listings_.end()) {
            std::unordered_map<std::string, bool> names;  // name key -> is a folder
            fs_.Enumerate(folder, [&](const platform::DirEntry& e) {
                names.emplace(platform::PathKey(e.name), (e.attributes & platform::kAttrDirectory) != 0);
            }, platform::FileSystem::Detail::Kinds);
            listed = listings_.emplace(platform::PathKey(folder), std::move(names)).first;
        }
        auto it = listed->second.find(platform::PathKey(std::string_view(path).substr(cut)));
        if (it == listed->second.end()) return Entry::None;
        return it->second ? Entry::Folder : Entry::File;
    }

    // ---- the end ----

    void Finish() {
        for (std::size_t v = 0; v < uses_.size(); ++v) {
            index_.variables[v].reads = uses_[v].reads;
            index_.variables[v].writes = uses_[v].writes;
            index_.variables[v].unknown = uses_[v].unknown;
        }
        Triggers();
        // What only the reading needed makes room for what follows.
        decltype(fileIds_)().swap(fileIds_);
        decltype(fileLabels_)().swap(fileLabels_);
        decltype(includeTargets_)().swap(includeTargets_);
        decltype(listings_)().swap(listings_);
        decltype(numberedIds_)().swap(numberedIds_);
        namedIds_ = NameTable{};
        for (auto& table : direct_) std::vector<std::uint32_t>().swap(table);
        if (wideIds_) index_.GroupReferences(varOf_);
        else index_.GroupReferences(smallVarOf_);
        decltype(varOf_)().swap(varOf_);
        decltype(smallVarOf_)().swap(smallVarOf_);
        decltype(labelNameIds_)().swap(labelNameIds_);
        decltype(uses_)().swap(uses_);
        SortVariables();
        VariableFindings(index_, profile_, computedReads_, computedWrites_);
        SortFindings(index_.findings);
        for (std::uint32_t i = 0; i < index_.variables.size(); ++i)
            index_.lookup.emplace(AsciiUpper(Decoded(index_.variables[i].name)), i);
    }

    void Triggers() {
        auto start = fileIds_.find(std::string(kTriggerFileKey));
        if (start == fileIds_.end()) return;
        std::vector<bool> seen(index_.files.size());
        std::vector<std::uint32_t> todo = {start->second};
        seen[start->second] = true;
        std::vector<std::uint32_t> closure;
        // The includes of each file, found by a binary search in the sorted list.
        std::sort(edges_.begin(), edges_.end());
        while (!todo.empty()) {
            const std::uint32_t f = todo.back();
            todo.pop_back();
            closure.push_back(f);
            for (auto e = std::lower_bound(edges_.begin(), edges_.end(), std::make_pair(f, std::uint32_t(0)));
                 e != edges_.end() && e->first == f; ++e)
                if (!seen[e->second]) {
                    seen[e->second] = true;
                    todo.push_back(e->second);
                }
        }
        for (std::uint32_t f : closure) {
            index_.files[f].fromTriggerFile = true;
            for (const Trigger& t : fileLabels_[f]) index_.triggers.push_back(t);
        }
        std::sort(index_.triggers.begin(), index_.triggers.end(), [](const Trigger& a, const Trigger& b) {
            return std::tie(a.number, a.file, a.line) < std::tie(b.number, b.file, b.line);
        });
    }

    void SortVariables() {
        const VariableOrder by(profile_);
        std::vector<std::string> keys(index_.variables.size());
        std::vector<int> ranks(index_.variables.size());
        for (std::uint32_t i = 0; i < index_.variables.size(); ++i) {
            ranks[i] = by.Rank(index_.variables[i]);
            keys[i] = by.Key(index_.variables[i]);
        }
        std::vector<std::uint32_t> order(index_.variables.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return VariableOrder::Before(index_.variables[a], ranks[a], keys[a], index_.variables[b], ranks[b], keys[b]);
        });
        std::vector<Variable> sorted;
        sorted.reserve(order.size());
        for (std::uint32_t i : order) sorted.push_back(std::move(index_.variables[i]));
        index_.variables = std::move(sorted);
    }

    const IndexOptions& options_;
    const Profile& profile_;
    std::optional<std::string> rootReal_;  // the server folder with its links resolved
    std::vector<std::string> scriptFoldersReal_;  // the script folders walked, likewise
    Letters letters_;
    VarIndex index_;
    platform::FileSystem fs_;
    std::unordered_map<std::string, std::uint32_t> fileIds_;  // PathKey(relative) -> file
    static constexpr std::uint32_t kDirectNumbers = 4096;
    static constexpr std::uint32_t kNone = VarIndex::kNoVariable;
    std::vector<std::uint32_t> direct_[26];
    std::unordered_map<std::uint64_t, std::uint32_t> numberedIds_;
    NameTable namedIds_;
    std::unordered_map<std::string, std::uint16_t> commandIds_;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> labelNameIds_;
    std::vector<std::uint16_t> commandMap_;
    std::vector<TextStore::Writer> writers_;  // one per scanning thread, kept between rounds
    std::size_t refsCapacity_ = 0;            // of index_.refs when it last had large pages
    std::size_t varOfCapacity_ = 0;           // the same for the variable of each reference
    std::vector<Uses> uses_;  // per variable, while references come in
    std::vector<std::uint32_t> variables_;  // of the references of the file being merged
    std::vector<std::uint32_t> rowIds_;  // command table row -> index_.commands, once seen
    // Each reference's variable, kNone for a computed name; in 16 bits while there are few.
    std::vector<std::uint16_t> smallVarOf_;
    std::vector<std::uint32_t> varOf_;
    bool wideIds_ = false;

    std::vector<std::vector<Trigger>> fileLabels_;          // item-trigger labels per file
    // A re-index: the index made before, and for each file the one of it taken (kNone: read).
    const VarIndex* prev_ = nullptr;
    std::vector<std::uint32_t> kept_;
    std::unordered_map<std::string, std::uint32_t> prevIds_;  // PathKey(relative) -> its file
    bool replayReady_ = false;
    std::vector<std::uint32_t> prevVarOf_;   // its references' variables
    std::vector<std::uint32_t> newVariable_, newCommand_, newLabelName_;  // its ids -> this index's
    std::vector<std::vector<std::uint32_t>> prevFindings_;  // per file: computed names, repeated labels
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges_;  // file includes file
    std::string computedReads_, computedWrites_;  // letters of families
    // An include as written -> the path it names and that path's key; none when outside.
    struct Target {
        std::string path, relative, key;
        std::uint32_t file = kNone;  // the file, once the index has it
    };
    std::unordered_map<std::string, std::optional<Target>> includeTargets_;
    struct Pending {
        std::uint32_t file, line;
        const std::pair<const std::string, std::optional<Target>>* target;
    };
    std::vector<Pending> pending_;
    // Folder key -> its entries' keys, each with whether it is a folder.
    std::unordered_map<std::string, std::unordered_map<std::string, bool>> listings_;
};

}  // namespace

std::string_view RoleName(Role role) {
    switch (role) {
        case Role::Read: return "read";
        case Role::Write: return "write";
        case Role::ReadWrite: return "readwrite";
        case Role::Declare: return "declare";
        case Role::Unknown: return "unknown";
    }
    return "unknown";
}

namespace {
constexpr std::pair<FindingKind, std::string_view> kFindingNames[] = {
    {FindingKind::NeverWritten, "never-written"},   {FindingKind::NeverRead, "never-read"},
    {FindingKind::OutOfRange, "out-of-range"},      {FindingKind::ComputedName, "computed-name"},
    {FindingKind::DuplicateLabel, "duplicate-label"}, {FindingKind::MissingInclude, "missing-include"},
    {FindingKind::Unreadable, "unreadable"},
};
}  // namespace

std::string_view FindingName(FindingKind kind) {
    for (const auto& [k, name] : kFindingNames)
        if (k == kind) return name;
    return "";
}

std::string FindingSentence(const Finding& f, std::string_view engine) {
    const std::string e(engine);
    const std::string family = f.subject.empty() ? std::string() : std::string(1, AsciiUpper(f.subject[0]));
    switch (f.kind) {
        case FindingKind::NeverWritten: return f.subject + " is read but never written";
        case FindingKind::NeverRead: return f.subject + " is written but never read";
        case FindingKind::OutOfRange: {
            const std::string count = f.count == 0 ? std::string()
                                      : " (" + std::to_string(f.count) + (f.count == 1 ? " reference)" : " references)");
            if (f.range.empty()) return f.subject + ": the " + e + " engine has no " + family + " variables" + count;
            return f.subject + " is outside " + f.range + " of the " + e + " engine" + count;
        }
        case FindingKind::ComputedName:
            return f.subject + ": the number is computed at run time, so which " + family +
                   " variables are free is uncertain";
        case FindingKind::DuplicateLabel:
            if (f.sameAsFirst)
                return f.subject + " is defined again, same as line " + std::to_string(f.firstLine) + "; only the first runs";
            return f.subject + " is defined again; only the first, at line " + std::to_string(f.firstLine) + ", runs";
        case FindingKind::MissingInclude: return "\"" + f.subject + "\" does not exist";
        case FindingKind::Unreadable: break;
    }
    return f.text;
}

std::optional<FindingKind> FindingFromName(std::string_view name) {
    for (const auto& [k, n] : kFindingNames)
        if (n == name) return k;
    return std::nullopt;
}

std::uint32_t TextStore::Writer::Add(std::string_view bytes) {
    bytes = bytes.substr(0, std::min<std::size_t>(bytes.size(), 0x7FFF));
    const std::size_t prefix = bytes.size() < 0x80 ? 1 : 2;
    if (!block_ || used_ + prefix + bytes.size() > end_) {
        std::lock_guard lock(blocks_->mutex);
        if (blocks_->given == kBlock) {
            const std::size_t id = blocks_->count.load(std::memory_order_relaxed);
            if (id == kMaxBlocks) throw std::length_error("too many script lines");
            blocks_->block[id] = static_cast<unsigned char*>(platform::AllocateLargeBlock());
            blocks_->given = 0;
            blocks_->count.store(id + 1, std::memory_order_release);
        }
        blockId_ = static_cast<std::uint32_t>(blocks_->count.load(std::memory_order_relaxed) - 1);
        block_ = blocks_->block[blockId_];
        used_ = blocks_->given;
        end_ = used_ + kPiece;
        blocks_->given = end_;
    }
    unsigned char* p = block_ + used_;
    if (prefix == 1) {
        *p++ = static_cast<unsigned char>(bytes.size());
    } else {
        *p++ = static_cast<unsigned char>(0x80 | (bytes.size() >> 8));
        *p++ = static_cast<unsigned char>(bytes.size() & 0xFF);
    }
    std::memcpy(p, bytes.data(), bytes.size());
    const auto id = static_cast<std::uint32_t>((std::size_t(blockId_) << kBlockBits) | used_);
    used_ += prefix + bytes.size();
    return id;
}

std::string_view VarIndex::Text(std::uint32_t id) const { return texts.Get(id); }

std::uint32_t VarIndex::FileOf(std::uint32_t ref) const {
    // The last file whose references start at or before it.
    auto it = std::upper_bound(fileFirstRef.begin(), fileFirstRef.end(), ref);
    return it == fileFirstRef.begin() ? 0 : static_cast<std::uint32_t>(it - fileFirstRef.begin() - 1);
}

std::optional<std::uint32_t> VarIndex::LabelAt(std::uint32_t file, std::uint32_t line) const {
    if (file >= fileFirstLabel.size()) return std::nullopt;
    const auto first = labels.begin() + fileFirstLabel[file];
    const auto end = file + 1 < fileFirstLabel.size() ? labels.begin() + fileFirstLabel[file + 1] : labels.end();
    auto it = std::upper_bound(first, end, line, [](std::uint32_t l, const LabelStart& s) { return l < s.line; });
    if (it == first) return std::nullopt;
    return static_cast<std::uint32_t>(it - labels.begin() - 1);
}

std::string_view VarIndex::LabelNameAt(std::uint32_t file, std::uint32_t line) const {
    const auto label = LabelAt(file, line);
    return label ? LabelName(*label) : std::string_view();
}

namespace {
template <class Id>
void Group(VarIndex& index, const std::vector<Id>& variableOf, Id none) {
    std::vector<std::uint32_t> first(index.variables.size() + 1);
    for (Id v : variableOf)
        if (v != none) ++first[std::size_t(v) + 1];
    for (std::size_t v = 0; v < index.variables.size(); ++v) first[v + 1] += first[v];
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    // Filled all over: large pages spare the address look-ups, and are asked for before the
    // first touch.
    index.refOrder.reserve(first.back());
    platform::PreferLargePages(index.refOrder.data(), index.refOrder.capacity() * sizeof(std::uint32_t));
    index.refOrder.assign(first.back(), 0);
    for (std::size_t r = 0; r < variableOf.size(); ++r)
        if (variableOf[r] != none) index.refOrder[next[variableOf[r]]++] = static_cast<std::uint32_t>(r);
    for (std::size_t v = 0; v < index.variables.size(); ++v)
        index.variables[v].refs = std::span<const std::uint32_t>(index.refOrder.data() + first[v], first[v + 1] - first[v]);
}
}  // namespace

void VarIndex::GroupReferences(const std::vector<std::uint32_t>& variableOf) {
    Group<std::uint32_t>(*this, variableOf, kNoVariable);
}

void VarIndex::GroupReferences(const std::vector<std::uint16_t>& variableOf) {
    Group<std::uint16_t>(*this, variableOf, 0xFFFF);
}

std::string VarIndex::FilePath(std::uint32_t file) const {
    std::string path = serverRoot + files[file].relative;
    for (std::size_t i = serverRoot.size(); i < path.size(); ++i)
        if (path[i] == '/') path[i] = '\\';
    return path;
}

std::string VarIndex::DecodedText(std::uint32_t id) const {
    std::string out;
    AppendDecodedText(out, Text(id), kMaxShownChars);
    return out;
}

const Variable* VarIndex::Find(std::string_view typedName) const {
    auto parsed = ParseVariableName(typedName);
    if (!parsed) return nullptr;
    auto it = lookup.find(AsciiUpper(parsed->name));
    return it == lookup.end() ? nullptr : &variables[it->second];
}

std::vector<const Variable*> VarIndex::VariablesOf(std::string_view family) const {
    std::vector<const Variable*> out;
    for (const Variable& v : variables)
        if (v.family == family) out.push_back(&v);
    return out;
}

std::optional<std::uint32_t> ParseTriggerName(std::string_view typed) {
    if (typed.substr(0, 2) == "[@") {
        typed.remove_prefix(2);
        if (typed.empty() || typed.back() != ']') return std::nullopt;
        typed.remove_suffix(1);
    }
    constexpr std::string_view kWord = "STDMODEFUNC";
    if (typed.size() <= kWord.size() || AsciiUpper(typed.substr(0, kWord.size())) != kWord)
        return std::nullopt;
    std::string_view digits = typed.substr(kWord.size());
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

std::optional<ParsedName> ParseVariableName(std::string_view typed) {
    while (!typed.empty() && static_cast<unsigned char>(typed.front()) <= ' ') typed.remove_prefix(1);
    while (!typed.empty() && static_cast<unsigned char>(typed.back()) <= ' ') typed.remove_suffix(1);
    if (typed.empty()) return std::nullopt;
    ParsedName p;
    for (std::string_view kind : {"HUMAN", "GUILD", "GLOBAL"}) {
        if (typed.size() > kind.size() + 1 && AsciiUpper(typed.substr(0, kind.size())) == kind &&
            (typed[kind.size()] == ' ' || typed[kind.size()] == '\t')) {
            std::string_view name = typed.substr(kind.size());
            while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
            p.family = std::string(kind);
            p.kind = kind == "HUMAN" ? FamilyKind::Human : kind == "GUILD" ? FamilyKind::Guild : FamilyKind::Global;
            p.name = p.family + " " + std::string(name);
            return p;
        }
    }
    FoundRef ref;
    std::string name;
    bool all[26];
    std::fill(std::begin(all), std::end(all), true);
    if (!ParseToken(typed, all, true, ref, name)) return std::nullopt;
    p.kind = ref.kind;
    p.family = FamilyOf(ref.kind, ref.letter);
    p.number = ref.number;
    p.name = ref.kind == FamilyKind::Numbered ? p.family + std::to_string(ref.number) : name;
    return p;
}

std::optional<std::string> ServerFolderProblem(const std::string& serverRoot) {
    platform::FileSystem fs;
    auto lists = [&](const std::string& dir) { return fs.Enumerate(dir, [](const platform::DirEntry&) {}); };
    std::string root = serverRoot;
    while (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.pop_back();
    if (lists(root + "\\Mir200\\Envir\\")) return std::nullopt;
    std::size_t cut = root.size();
    while (cut > 0 && root[cut - 1] != '\\' && root[cut - 1] != '/') --cut;
    const std::string leaf = AsciiUpper(root.substr(cut));
    std::string instead;
    if (leaf == "MIR200" && lists(root + "\\Envir\\")) {
        instead = root.substr(0, cut);
    } else if (leaf == "ENVIR" && lists(root + "\\")) {
        std::string parent = root.substr(0, cut);
        while (!parent.empty() && (parent.back() == '\\' || parent.back() == '/')) parent.pop_back();
        std::size_t up = parent.size();
        while (up > 0 && parent[up - 1] != '\\' && parent[up - 1] != '/') --up;
        if (AsciiUpper(parent.substr(up)) == "MIR200") instead = parent.substr(0, up);
    }
    while (instead.size() > 1 && (instead.back() == '\\' || instead.back() == '/')) instead.pop_back();
    std::string message = "\"" + platform::FullPath(root) + "\" is not a server folder: it holds no Mir200\\Envir folder";
    if (!instead.empty())
        message += "; choose the folder that holds Mir200, \"" + platform::FullPath(instead.empty() ? "." : instead) + "\"";
    return message;
}

VarIndex BuildIndex(const std::string& serverRoot, const IndexOptions& options) {
    static const Profiles builtIn;
    // Told what changed: only those files are looked at, where that is enough.
    if (options.previous && options.changes && options.reindexable) {
        const Profile& profile = options.profile ? *options.profile : builtIn.Default();
        std::string root = serverRoot;
        if (!root.empty() && root.back() != '\\' && root.back() != '/') root += '\\';
        if (Patch::Fits(*options.previous, root, profile)) {
            const Letters letters = Letters::For(profile, builtIn.All());
            Patch patch(*options.previous, options, profile, letters);
            if (const auto changed = patch.FromNotifications(*options.changes))
                if (auto index = patch.Run(*changed)) return std::move(*index);
        }
    }
    Builder builder(serverRoot, options, builtIn);
    return builder.Run();
}

namespace {
// The numbers of [low, low + used.size()) that are not marked used, as ranges.
std::vector<NumberRange> Unused(const std::vector<bool>& used, std::uint32_t low) {
    std::vector<NumberRange> out;
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i]) continue;
        const auto n = static_cast<std::uint32_t>(low + i);
        if (!out.empty() && out.back().last + 1 == n) out.back().last = n;
        else out.push_back({n, n});
    }
    return out;
}
}  // namespace

std::vector<NumberRange> FreeNumbers(const VarIndex& index, const std::string& family,
                                     const FamilyRange& range) {
    std::vector<bool> used(static_cast<std::size_t>(range.high - range.low) + 1);
    for (const Variable& v : index.variables)
        if (v.kind == FamilyKind::Numbered && v.family == family && v.number >= range.low &&
            v.number <= range.high)
            used[v.number - range.low] = true;
    return Unused(used, range.low);
}

std::vector<NumberRange> FreeTriggerNumbers(const VarIndex& index, const FamilyRange& range) {
    std::vector<bool> used(static_cast<std::size_t>(range.high - range.low) + 1);
    for (const Trigger& t : index.triggers)
        if (t.number >= range.low && t.number <= range.high) used[t.number - range.low] = true;
    return Unused(used, range.low);
}

std::vector<NumberRange> WithoutNumbers(const std::vector<NumberRange>& ranges, const std::vector<std::uint32_t>& taken) {
    std::vector<NumberRange> out;
    auto t = taken.begin();
    for (NumberRange r : ranges) {
        while (t != taken.end() && *t < r.first) ++t;
        std::uint64_t from = r.first;
        for (auto k = t; k != taken.end() && *k <= r.last; ++k) {
            if (*k > from) out.push_back({static_cast<std::uint32_t>(from), *k - 1});
            from = std::uint64_t(*k) + 1;
        }
        if (from <= r.last) out.push_back({static_cast<std::uint32_t>(from), r.last});
    }
    return out;
}

std::string FormatRanges(const std::vector<NumberRange>& ranges) {
    std::string out;
    for (const NumberRange& r : ranges) {
        if (!out.empty()) out += ", ";
        out += std::to_string(r.first);
        if (r.last != r.first) out += "-" + std::to_string(r.last);
    }
    return out;
}

bool HasComputedNames(const VarIndex& index, const std::string& family) {
    return std::find(index.computedFamilies.begin(), index.computedFamilies.end(), family) !=
           index.computedFamilies.end();
}

bool HasRuns(const VarIndex& index, const std::string& family) {
    return std::find(index.runFamilies.begin(), index.runFamilies.end(), family) != index.runFamilies.end();
}

}  // namespace tolvane::index
