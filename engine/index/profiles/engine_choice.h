// The profile that counts for a server: the one the user chose, or the one its files show.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "detect/engine_detect.h"
#include "index/profiles/profiles.h"

namespace tolvane::index {

// The profile of the engine found, with the ranges the server's own stores set; for an engine
// not known, the widest profile whose numbers beyond the narrowest range of the engines the
// server may run are marked not sure (FamilyRange::sureHigh).
Profile ProfileFromAnswer(const Profiles& profiles, const detect::EngineAnswer& answer);

// `choice`: a profile's name, or "auto" (or "") to look at the server in `serverRoot`. Nothing
// when the name is no profile's.
std::optional<Profile> ProfileForServer(const Profiles& profiles, std::string_view choice,
                                        const std::string& serverRoot);

// The item-trigger range for the server: the engine's, widened to the highest number its
// scripts already use above it.
struct VarIndex;
inline constexpr std::uint32_t kHighestWidenedTrigger = 65535;
FamilyRange TriggerRangeOf(const VarIndex& index, const Profile& profile);

}  // namespace tolvane::index
