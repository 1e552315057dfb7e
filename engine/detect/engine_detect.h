// Which engine a server runs, found from its files without running anything: files only one
// engine ships, the version text of the server's own executables, keys of !Setup.txt, and
// where and how many global variables the server stores.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::detect {

// What the server's own store of a family says of its range: GlobalVal.ini holding G0–G999.
struct StoreBound {
    char family = 0;
    std::uint32_t high = 0;
    std::string where;                 // "Mir200/GlobalVal.ini (G0–G999)"
    std::vector<std::string> engines;  // the engines that keep the family there
};

struct EngineAnswer {
    std::string engine;                   // the engine found (a built-in profile's name); "": not known
    std::vector<std::string> evidence;    // what names it, or, when not known, every signal seen
    std::vector<std::string> candidates;  // the engines the server may run: the one found, or
                                          // those no signal rules out, in the profiles' order
    std::vector<StoreBound> bounds;
    std::vector<std::string> problems;    // files that could not be read (UTF-8); the rest counts
};

// Looks at the server in `serverRoot` (the folder holding Mir200, ending in a separator).
// Reads no script; an executable is read only in its headers and version resource.
EngineAnswer DetectEngine(const std::string& serverRoot);

// ---- the rules (engine_signals.cpp) ----

enum class SignalKind : std::uint8_t {
    FileCount,    // at least `count` files in `folder` whose names match `pattern` (* and ?)
    FileExists,   // a file `pattern` in `folder`
    VersionText,  // a version string of an executable in `folder` named `pattern` holds `text`
    SetupKey,     // a key named exactly `text` in Mir200/!Setup.txt
};

struct Signal {
    SignalKind kind;
    std::string_view folder;   // below the server folder, '/'-separated; "" for the folder itself
    std::string_view pattern;  // a file name, case-blind
    std::string_view text;     // VersionText, SetupKey
    unsigned count;            // FileCount
    // Strong: the one engine it names (kOtherEngine: none of ours). Medium: the engines it
    // leaves (blank-separated); it never names an engine alone.
    bool strong;
    std::string_view engines;
};

// A strong signal of a server that runs none of the engines here (not an M2 server).
inline constexpr std::string_view kOtherEngine = "other";

const std::vector<Signal>& Signals();
// The built-in engines detection chooses among, in the profiles' order.
const std::vector<std::string_view>& DetectableEngines();

}  // namespace tolvane::detect
