// The notes file on disk: read without a lock, changed under a lock that is the new file.
#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <thread>

#include "core/ascii.h"
#include "core/messages.h"
#include "index/profiles/engine_choice.h"
#include "index/notes/notes.h"
#include "index/profiles/profiles.h"
#include "index/var_index.h"
#include "platform/exclusive_file.h"
#include "platform/platform.h"

namespace tolvane::index {

namespace {

using Clock = std::chrono::steady_clock;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The temporary files an earlier version wrote beside the notes: ".tolvane-notes.txt.k3x9q0ab".
bool IsOldTemporary(std::string_view name) {
    const std::string prefix = "." + std::string(kNotesFileName) + ".";
    if (name.size() != prefix.size() + 8 || platform::PathKey(name.substr(0, prefix.size())) != platform::PathKey(prefix))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// Where the notes are read and replaced: the notes path, or where a link there leads inside the
// server folder. Nothing, with `error`, when a link leads out of it or nowhere. `exists` says
// whether there is a notes file; `leftovers` gets old temporary files beside it.
std::optional<std::string> Locate(platform::FileSystem& fs, const std::string& serverRoot, bool& exists,
                                  Said* error, std::vector<std::string>* leftovers = nullptr) {
    const std::string path = NotesPath(serverRoot);
    exists = false;
    bool link = false;
    fs.Enumerate(serverRoot, [&](const platform::DirEntry& e) {
        if (platform::PathKey(e.name) == platform::PathKey(kNotesFileName)) {
            exists = true;
            link = (e.attributes & platform::kAttrReparsePoint) != 0;
        } else if (leftovers && IsOldTemporary(e.name)) {
            leftovers->push_back(serverRoot + e.name);
        }
    }, platform::FileSystem::Detail::Full);
    if (!exists || !link) return path;
    const auto real = fs.RealPath(path);
    const auto root = fs.RealPath(serverRoot);
    if (!real || !root || !platform::IsInside(*real, *root) || *real == *root) {
        if (error) *error = Said{SaidId::OpenFile, real ? SaidWhy::LinkOutOfFolder : SaidWhy::LinkNowhere, fs.NativePath(path)};
        return std::nullopt;
    }
    return platform::EnginePathOfNative(*real);
}

// The file's bytes, read again while it changes under the reading (an editor saving in
// place); nothing when it is gone meanwhile.
std::optional<std::string> ReadSettled(platform::FileSystem& fs, const std::string& path) {
    std::string bytes;
    for (int attempt = 0;; ++attempt) {
        const auto before = fs.Stamp(path);
        try {
            fs.ReadWholeFile(path, bytes, platform::FileSystem::Sharing::Anyone);
        } catch (const FileError&) {
            // Gone meanwhile is no notes; anything still there (a folder, a FIFO) is an error.
            if (!before && !fs.RealPath(path)) return std::nullopt;
            throw;
        }
        if (fs.Stamp(path) == before || attempt == 20) return bytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool ParseChecked(const std::string& shownPath, std::string_view bytes, Notes& notes, std::vector<Said>& problems,
                  Said* error) {
    notes = Notes::Parse(bytes, problems);
    if (notes.Unreadable() == SaidWhy::None) return true;
    if (error) *error = Said{SaidId::OpenFile, notes.Unreadable(), shownPath};
    return false;
}

// Makes the notes' lock, waiting for another writer's; takes over a lock whose writer is gone.
std::unique_ptr<platform::ExclusiveFile> TakeLock(const std::string& serverRoot, const NotesWait& wait,
                                                  Said* error, Said* notice) {
    const std::string lockPath = NotesLockPath(serverRoot);
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(wait.waitMs);
    auto pause = std::chrono::milliseconds(2);
    bool told = false;
    for (;;) {
        if (auto lock = platform::ExclusiveFile::Make(lockPath)) return lock;
        if (platform::RemoveStaleLock(lockPath, std::chrono::milliseconds(wait.staleMs))) {
            if (notice) *notice = Said{SaidId::StaleLockRemoved, SaidWhy::None, platform::FullPath(lockPath)};
            continue;
        }
        if (Clock::now() >= deadline) {
            const auto state = platform::InspectLock(lockPath);
            const long long seconds = state ? state->age.count() / 1000 : 0;
            if (error)
                *error = Said{SaidId::NotesLocked, SaidWhy::None, platform::FullPath(NotesPath(serverRoot)),
                              platform::FullPath(lockPath), {}, static_cast<std::uint64_t>(seconds)};
            return nullptr;
        }
        if (!told && wait.waiting && Clock::now() - start >= std::chrono::seconds(1)) {
            told = true;
            wait.waiting();
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

}  // namespace

std::string NotesPath(const std::string& serverRoot) { return serverRoot + std::string(kNotesFileName); }
std::string NotesLockPath(const std::string& serverRoot) { return NotesPath(serverRoot) + ".lock"; }

bool LoadNotes(const std::string& serverRoot, Notes& notes, std::vector<Said>& problems, Said* error) {
    notes = Notes();
    try {
        platform::FileSystem fs;
        bool exists = false;
        const auto path = Locate(fs, serverRoot, exists, error);
        if (!path) return false;
        if (!exists) return true;
        const auto bytes = ReadSettled(fs, *path);
        return !bytes || ParseChecked(fs.NativePath(*path), *bytes, notes, problems, error);
    } catch (const FileError& e) {
        if (error) *error = e.said();
        return false;
    } catch (const std::exception& e) {
        if (error) *error = Said::Plain(e.what());
        return false;
    }
}

bool ChangeNotes(const std::string& serverRoot, const std::function<bool(Notes&, Said*)>& change, Said* error,
                 Said* notice, NotesWait wait) {
    try {
        platform::FileSystem fs;
        bool exists = false;
        std::vector<std::string> leftovers;
        const auto path = Locate(fs, serverRoot, exists, error, &leftovers);
        if (!path) return false;
        for (const std::string& old : leftovers) platform::RemoveStaleLock(old, std::chrono::milliseconds(wait.staleMs));
        auto lock = TakeLock(serverRoot, wait, error, notice);
        if (!lock) return false;
        // After an editor saved into the file a rename replaced: what it saved, what the file
        // held before, and what the rename put in its place.
        std::optional<std::string> lost, before, put;
        for (int round = 0; round < 100; ++round) {
            const std::optional<std::string> current = ReadSettled(fs, *path);
            const bool untouched = lost && current == put;  // the editor's save is the base
            const std::string_view base = untouched ? std::string_view(*lost) : current ? std::string_view(*current) : "";
            Notes notes;
            std::vector<Said> problems;
            if (!ParseChecked(fs.NativePath(*path), base, notes, problems, error)) return false;
            if (lost && !untouched) {
                // Another writer came in between: the notes the editor's save added or changed
                // are brought into what that writer wrote.
                std::vector<Said> ignored;
                const Notes was = Notes::Parse(before ? *before : std::string(), ignored);
                const Notes edited = Notes::Parse(*lost, ignored);
                for (const Notes::Entry& e : edited.Entries()) {
                    const Notes::Entry* old = was.Find(e.name);
                    if ((!old || old->text != e.text) && !notes.Find(e.name)) notes.Set(e.name, e.text, nullptr);
                }
            }
            if (!change(notes, error)) return false;
            const std::string data = notes.Bytes();
            lock->Write(data);
            if (current) lock->KeepAccessOf(*path);
            // Tests make a change and an editor's save overlap here.
            if (const char* pause = std::getenv("TOLVANE_TEST_NOTES_PAUSE_MS"); pause && *pause)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(pause)));
            if (!lock->StillHeld()) {
                if (error) *error = Said{SaidId::NotesLockLost, SaidWhy::None, fs.NativePath(*path)};
                return false;
            }
            std::optional<std::string> overwritten;
            // Changed since it was read: read and change again (an editor's save not yet kept is
            // brought in again too).
            if (lock->Replace(*path, current, &overwritten) == platform::ExclusiveFile::Replaced::TargetChanged)
                continue;
            if (!overwritten) return true;
            // An editor saved into the file as it was replaced: its save would be lost.
            lost = std::move(overwritten);
            before = current;
            put = data;
            lock = TakeLock(serverRoot, wait, error, notice);
            if (!lock) return false;
        }
        if (error) *error = Said{SaidId::NotesKeepChanging, SaidWhy::None, fs.NativePath(*path)};
        return false;
    } catch (const FileError& e) {
        if (error) *error = e.said();
        return false;
    } catch (const std::exception& e) {
        if (error) *error = Said::Plain(e.what());
        return false;
    }
}

namespace {

// Notes the lowest number of `unused` (what the scripts leave free in `range`) that no note
// takes, under the notes' lock, with `purpose`. `what` names the family in messages ("P",
// "item-trigger"); `nameOf` makes a number's name.
std::optional<std::string> ReserveLowest(const std::string& serverRoot, const Profile& engine, const FamilyRange& range,
                                         std::string_view notesKey, const std::string& what, const std::string& rangeText,
                                         const std::vector<NumberRange>& unused,
                                         const std::function<std::string(std::uint32_t)>& nameOf, std::string_view purpose,
                                         Said* error, Said* notice, NotesWait wait, ReserveRefusal* refusal) {
    using K = ReserveRefusal::Kind;
    auto refused = [&](K kind, const std::string& range) {
        if (!refusal) return;
        refusal->kind = kind;
        refusal->range = range;
        refusal->engine = engine.name;
        refusal->candidates = engine.candidates;
    };
    // An engine not known: only the numbers every engine the server may run has.
    std::string candidates;
    for (const std::string& c : engine.candidates) candidates += (candidates.empty() ? "" : ", ") + c;
    const std::string unknown = "the server's engine is not known (it may be " + candidates + ")";
    if (range.noneSure) {
        if (error)
            *error = Said::Plain("not reserved: " + unknown + ", and one of them has no " + what +
                                 " variables; choose the server's engine");
        refused(K::NotKnownLacks, rangeText);
        return std::nullopt;
    }
    bool full = false;
    std::string name;
    const bool done = ChangeNotes(serverRoot, [&](Notes& notes, Said* why) {
        // The notes as they are now, under the lock: a number noted meanwhile is taken too.
        std::vector<NumberRange> free = WithoutNumbers(unused, notes.NumbersOf(notesKey));
        if (!range.AllSure()) {
            std::erase_if(free, [&](const NumberRange& r) { return r.first > range.sureHigh; });
            if (!free.empty()) free.back().last = std::min(free.back().last, range.sureHigh);
        }
        if (free.empty() && !range.AllSure()) {
            *why = Said::Plain("not reserved: no " + what + " number is free in " + nameOf(range.low) + "–" +
                               nameOf(range.sureHigh) + ", which every engine the server may run has; " + unknown +
                               ": choose the server's engine to reserve beyond it");
            refused(K::NotKnownFull, nameOf(range.low) + "–" + nameOf(range.sureHigh));
            full = true;
            return false;
        }
        if (free.empty()) {
            *why = Said::Plain("not reserved: no " + what + " number is free in " + rangeText);
            refused(K::NoneFree, rangeText);
            full = true;
            return false;
        }
        name = nameOf(free.front().first);
        return notes.Set(name, purpose, why);
    }, error, notice, wait);
    if (!done && !full) refused(K::Notes, rangeText);
    if (!done) return std::nullopt;
    return name;
}

// A purpose is noted as the number's note: refused, with why, when there is none or when it
// holds a control character.
bool PurposeRefused(std::string_view purpose, Said* error, ReserveRefusal* refusal) {
    using K = ReserveRefusal::Kind;
    auto control = ControlCharacterRefusal(purpose, false);
    if (!Trim(purpose).empty() && !control) return false;
    if (error) *error = control ? std::move(*control) : Said::Plain("a reservation needs its purpose");
    if (refusal) refusal->kind = control ? K::Notes : K::NoPurpose;
    return true;
}

}  // namespace

std::optional<std::string> ReserveNumber(const std::string& serverRoot, const VarIndex& index, const Profile& engine,
                                         char letter, std::string_view purpose, Said* error, Said* notice,
                                         NotesWait wait, ReserveRefusal* refusal) {
    letter = AsciiUpper(letter);
    const std::string family = NumberedFamily(letter);
    const FamilyRange* range = engine.RangeOf(letter);
    if (refusal) refusal->family = family;
    auto refuse = [&](ReserveRefusal::Kind kind, const std::string& why) -> std::optional<std::string> {
        if (error) *error = Said::Plain(why);
        if (refusal) {
            refusal->kind = kind;
            refusal->engine = engine.name;
        }
        return std::nullopt;
    };
    using K = ReserveRefusal::Kind;
    if (!range) return refuse(K::NoFamily, "the " + engine.name + " engine has no " + family + " variables");
    if (PurposeRefused(purpose, error, refusal)) {
        if (refusal) refusal->engine = engine.name;
        return std::nullopt;
    }
    if (!index.complete) return refuse(K::Incomplete, "not reserved: the index is incomplete, so any number may be in use");
    if (HasComputedNames(index, family) || HasRuns(index, family))
        return refuse(K::Uncertain, "not reserved: a script computes " + family + " names or fills a run of them at run time, "
                                    "so a number shown as free may be in use");
    return ReserveLowest(serverRoot, engine, *range, family, family, engine.RangeText(letter), FreeNumbers(index, family, *range),
                         [&](std::uint32_t n) { return family + std::to_string(n); }, purpose, error, notice, wait, refusal);
}

std::optional<std::string> ReserveTrigger(const std::string& serverRoot, const VarIndex& index, const Profile& engine,
                                          std::string_view purpose, Said* error, Said* notice, NotesWait wait,
                                          ReserveRefusal* refusal) {
    if (PurposeRefused(purpose, error, refusal)) return std::nullopt;
    if (!index.complete) {
        if (error) *error = Said::Plain("not reserved: the index is incomplete, so any number may be in use");
        if (refusal) refusal->kind = ReserveRefusal::Kind::Incomplete;
        return std::nullopt;
    }
    const FamilyRange range = TriggerRangeOf(index, engine);
    return ReserveLowest(serverRoot, engine, range, "[@StdModeFunc]", "item-trigger",
                         std::to_string(range.low) + "–" + std::to_string(range.high), FreeTriggerNumbers(index, range),
                         [](std::uint32_t n) { return "[@StdModeFunc" + std::to_string(n) + "]"; }, purpose, error, notice,
                         wait, refusal);
}

bool TakeBackReservation(const std::string& serverRoot, const std::string& name, std::string_view purpose,
                         Said* error) {
    return ChangeNotes(serverRoot, [&](Notes& notes, Said* why) {
        const Notes::Entry* e = notes.Find(name);
        if (!e || e->text != Trim(purpose)) return true;  // changed by someone since: theirs now
        return notes.Set(name, "", why);
    }, error);
}

}  // namespace tolvane::index
