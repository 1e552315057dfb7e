// Engine profiles: which variable families a server engine has and their number ranges.
#pragma once

#include <cstdint>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "core/said.h"
#include "index/labels/server_labels.h"

namespace tolvane::index {

// Where a range comes from: the engine's documentation (or a range the user wrote in
// engines.ini), the server's own store (GlobalVal.ini holding G0–G999), or neither: trees of
// the engine were seen to use it, or its documentation disagrees with itself.
enum class RangeSource : std::uint8_t { Documented, ServerConfiguration, Unconfirmed };

struct FamilyRange {
    std::uint32_t low = 0, high = 0;
    // The engine extends the family past `high` on demand: higher numbers are not out of range.
    bool extends = false;
    RangeSource source = RangeSource::Documented;
    // When the server's engine is not known: the numbers up to `sureHigh` exist whichever of
    // the engines it may run it runs; with `noneSure`, none does (one of them lacks the family).
    std::uint32_t sureHigh = UINT32_MAX;
    bool noneSure = false;
    bool Sure(std::uint32_t n) const { return !noneSure && n <= sureHigh; }
    bool AllSure() const { return !noneSure && sureHigh >= high; }
};

// "documented", "server configuration", "unconfirmed"
std::string_view RangeSourceName(RangeSource source);

// Variables the server fills before it runs a label, as if the label wrote them.
struct LabelFill {
    std::string label;  // upper case, without brackets and marks: "BUYSHOPITEM"
    std::vector<std::pair<char, std::uint32_t>> variables;  // numbered: letter and number
};

struct Profile {
    std::string name;         // "classic", "blue", "gom", "lf", "996", "hero", "wide" or a user's
    std::string description;  // one line for lists
    // Numbered families, in the order lists show them: letter and range.
    std::vector<std::pair<char, FamilyRange>> numbered;
    bool namedVariables = false;  // N$name and S$name
    FamilyRange triggers{1, 999};  // item-trigger numbers ([@StdModeFuncN])
    // The families [@InPutIntegerN] and [@InPutStringN] write variable N of (the player's
    // typed number or text); more than one where trees of the engine differ.
    std::string inputInteger = "N";
    std::string inputString = "S";
    // Shared between profiles made from one another (a user's file may make thousands).
    std::shared_ptr<const std::vector<LabelFill>> fills;
    const std::vector<LabelFill>& Fills() const;
    // Targets the server handles and labels it enters itself; none: the built-in lists.
    std::shared_ptr<const ServerLabels> serverLabels;
    const ServerLabels& ServerLabelsOf() const;

    // How the profile came to count for a server (ProfileForServer): the user's choice, the
    // engine found from the server's files, or the widest profile for an engine not known.
    enum class Origin : std::uint8_t { Chosen, Detected, Unknown };
    Origin origin = Origin::Chosen;
    std::vector<std::string> evidence;    // what the engine was found from, or the signals seen
    std::vector<std::string> candidates;  // the engines the server may run, when not known
    std::vector<std::string> problems;    // files detection could not read (UTF-8)
    // "996"; "unknown" for the widest profile standing for an engine not known.
    std::string EngineShown() const { return origin == Origin::Unknown ? "unknown" : name; }

    const FamilyRange* RangeOf(char letter) const;
    // "P0–P999"
    std::string RangeText(char letter) const;
};

// The built-in profiles and those of the user's profile file, in order; a user's profile of
// a built-in name changes it.
class Profiles {
public:
    // The built-in ones only.
    Profiles();
    // Reads the user's profile file (engines.ini in the settings folder) when it exists.
    // Errors are kept in `errors` (UTF-8, no full stop), and the file's good parts still count.
    // A file that is there but cannot be read sets `unreadable`: the built-in profiles alone
    // would give answers for ranges the user changed.
    static Profiles WithUserFile(std::vector<Said>& errors, bool* unreadable = nullptr);
    // Parses profile text in the file's format into these profiles.
    void Load(std::string_view text, std::string_view fileName, std::vector<Said>& errors);

    const Profile* Find(std::string_view name) const;  // ASCII case-blind
    const Profile& Default() const;                    // "wide"
    const std::vector<Profile>& All() const { return profiles_; }

private:
    Profile& Add(Profile profile);
    std::vector<Profile> profiles_;
    std::unordered_map<std::string, std::size_t> byName_;  // upper-cased name -> place
};

// The profile that counts when the engine is not known: nothing a server may use looks out of
// range there.
inline constexpr std::string_view kDefaultEngine = "wide";
// The choice that has the engine found from the server's own files.
inline constexpr std::string_view kAutoEngine = "auto";
// Where the user's profile file lives.
std::string UserProfileFile();

}  // namespace tolvane::index
