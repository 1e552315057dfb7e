// The small steps the index tab's texts share: decoding script bytes for display, folding for
// a search by part, the places of a variable and the engine's candidate names in words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/profiles/profiles.h"
#include "index/var_index.h"

namespace tolvane::present::parts {

using index::VarIndex;
using index::Variable;

// The engines a server could be on, in words (an unknown engine's candidates).
std::string CandidatesText(const index::Profile& engine);

// Why a number within the widest range may still not exist: the engine is not known.
std::string UnsureText(const index::Profile& engine, const index::FamilyRange& r, const std::string& family);

// Without the control characters and blanks around it.
std::string_view TrimBlanks(std::string_view s);

// Script bytes (GBK) as UTF-8, an undecodable byte as "�".
std::string Decoded(std::string_view scriptBytes);

// "[@StdModeFunc12]"
std::string TriggerName(std::uint32_t number);

// ASCII letters in capitals, every other byte as it is: UTF-8 text compared this way matches on
// whole characters, since no byte of a multi-byte character is ASCII.
std::string Folded(std::string_view utf8);

// The named variables (N$, S$, HUMAN, GUILD, GLOBAL) whose shown name holds `part`.
std::vector<const Variable*> NamedContaining(const VarIndex& index, std::string_view part);

// The reference where a variable is first written, else its first; none without references.
std::optional<std::uint32_t> FirstUse(const VarIndex& index, const Variable& v);

// "QuestDiary/宝石兑换.txt" and, with `line`, ":12"; then " [@兑换]" where the line is in a label.
std::string PlaceText(const VarIndex& index, std::uint32_t file, std::uint32_t line, bool withLine);

}  // namespace tolvane::present::parts

// The files of the index tab's texts speak of these by their short names.
namespace tolvane::present {
using index::FamilyKind;
using index::Role;
using index::VarIndex;
using index::Variable;
using namespace parts;
}  // namespace tolvane::present
