// The baseline of `check`: the findings a team accepts as they are, kept in a file in git, so
// that only new findings fail. A finding is matched by its key (kind, file, name), never by
// its line, with a count for findings that share a key.
//
// The file is UTF-8 JSON, written the same on every system for the same findings: one entry a
// line, sorted by file, kind and name (as bytes), each with its fields in name order:
//
//   {
//     "findings": [
//       {"count": 1, "file": "Mir200/Envir/Market_def/a.txt", "kind": "never-read", "name": "A1"},
//       {"count": 2, "file": "Mir200/Envir/QuestDiary/b.txt", "kind": "missing-include", "name": "..\\x.txt"}
//     ],
//     "version": 1
//   }
//
// Reading takes any JSON layout, a byte order mark and CR LF line ends (git on Windows may
// give them); it refuses another version, an unknown kind, a count below 1 and a key listed
// twice. It reads the file a piece at a time into the entries, so that the memory it takes
// grows with the entries, not with the JSON's layout.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "finding_keys.h"

namespace tolvane::cli {

struct BaselineEntry {
    FindingKey key;
    std::uint32_t count = 0;
};

struct Baseline {
    std::vector<BaselineEntry> entries;  // as the file lists them
};

inline constexpr int kBaselineVersion = 1;

// The file's entries. On failure nothing, with the message (UTF-8, no full stop) in *error:
// the file cannot be read, or it is not a baseline, and why.
std::optional<Baseline> ReadBaseline(const std::string& path, std::string* error);
// The same for the file's bytes; `shownPath` names it in the message.
std::optional<Baseline> ParseBaseline(std::string_view bytes, const std::string& shownPath, std::string* error);

// The file's content for the findings of `keys` (in any order).
std::string BaselineText(const std::vector<FindingKey>& keys);
// Writes it as FileSystem::WriteWholeFile does: a new file renamed over the old one, never a
// folder, a FIFO or a device. False with the message (no full stop) in *error.
bool WriteBaseline(const std::string& path, const std::string& text, std::string* error);

// How the current findings stand against a baseline.
struct BaselineMatch {
    // For each current finding: recorded in the baseline. Of the findings that share a key,
    // the first `count` in the order given are; those past it are new.
    std::vector<bool> accepted;
    std::size_t acceptedCount = 0, newCount = 0;
    // The entries found fewer times than recorded (their places in Baseline::entries), each
    // with how many fewer, in the file's order. Entries of kinds that `counted` leaves out
    // (--only, --skip) are never fixed.
    struct Fixed {
        std::uint32_t entry = 0, fewer = 0;
    };
    std::vector<Fixed> fixed;
    std::size_t fixedCount = 0;
};
BaselineMatch MatchBaseline(const Baseline& baseline, const std::vector<FindingKey>& current,
                            const std::function<bool(const std::string& kind)>& counted);

}  // namespace tolvane::cli
