#include "detect/engine_detect.h"

#include <algorithm>
#include <map>
#include <optional>

#include "core/ascii.h"
#include "detect/pe_version.h"
#include "detect/server_stores.h"
#include "platform/platform.h"

namespace tolvane::detect {

namespace {

constexpr std::size_t kLongestVersionValue = 80;  // of a version string quoted as evidence

// "*" any run, "?" one byte; ASCII letters case-blind.
bool Matches(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0, star = std::string_view::npos, back = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            back = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++back;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

class Looker {
public:
    explicit Looker(std::string root) : root_(std::move(root)) {}

    // The regular files of a folder below the server folder ('/'-separated), with their
    // names as the user reads them.
    struct File {
        std::string name;   // UTF-8
        std::string bytes;  // as the file system stores it
    };
    const std::vector<File>& FilesIn(std::string_view folder) {
        auto it = listings_.find(std::string(folder));
        if (it != listings_.end()) return it->second;
        std::vector<File>& files = listings_[std::string(folder)];
        fs_.Enumerate(Native(folder), [&](const platform::DirEntry& e) {
            if (e.attributes & platform::kAttrDirectory) return;
            files.push_back({platform::DecodeFileName(e.name), e.name});
        }, platform::FileSystem::Detail::Kinds);
        return files;
    }

    std::string Native(std::string_view folder) const {
        std::string path = root_;
        for (char c : folder) path += c == '/' ? '\\' : c;
        if (!folder.empty()) path += '\\';
        return path;
    }

    const VersionStrings& VersionOf(const std::string& path) {
        auto it = versions_.find(path);
        if (it != versions_.end()) return it->second;
        VersionStrings& v = versions_[path];
        try {
            v = ReadVersionStrings([&](std::uint64_t offset, std::size_t size, std::string& out) {
                fs_.ReadPart(path, offset, size, out);
            });
        } catch (const std::exception& e) {
            problems.push_back(platform::DecodeFileName(e.what()));
        }
        return v;
    }

    // The text of a small file, or nothing when it is not there or cannot be read.
    std::optional<std::string> Text(std::string_view folder, std::string_view name) {
        for (const File& f : FilesIn(folder))
            if (Matches(name, f.name)) {
                std::string bytes;
                try {
                    fs_.ReadPart(Native(folder) + f.bytes, 0, kLargestStoreFile, bytes);
                } catch (const std::exception& e) {
                    problems.push_back(platform::DecodeFileName(e.what()));
                    return std::nullopt;
                }
                return bytes;
            }
        return std::nullopt;
    }

    std::vector<std::string> problems;

private:
    std::string root_;
    platform::FileSystem fs_;
    std::map<std::string, std::vector<File>, std::less<>> listings_;
    std::map<std::string, VersionStrings> versions_;
};

std::string Shown(std::string_view folder, std::string_view name) {
    return folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
}

// Whether the signal fires, and what it saw.
std::optional<std::string> Fires(const Signal& s, Looker& look, const SetupKeys& setup) {
    switch (s.kind) {
        case SignalKind::FileCount: {
            unsigned n = 0;
            for (const auto& f : look.FilesIn(s.folder)) n += Matches(s.pattern, f.name);
            if (n < s.count) return std::nullopt;
            return Shown(s.folder, s.pattern) + " (" + std::to_string(n) + " files)";
        }
        case SignalKind::FileExists:
            for (const auto& f : look.FilesIn(s.folder))
                if (Matches(s.pattern, f.name)) return Shown(s.folder, f.name);
            return std::nullopt;
        case SignalKind::VersionText:
            for (const auto& f : look.FilesIn(s.folder)) {
                if (!Matches(s.pattern, f.name)) continue;
                for (const auto& [key, value] : look.VersionOf(look.Native(s.folder) + f.bytes).strings) {
                    if (value.find(s.text) == std::string::npos) continue;
                    std::string quoted = value;
                    if (quoted.size() > kLongestVersionValue) {  // cut before a whole character
                        std::size_t cut = kLongestVersionValue;
                        while (cut > 0 && (static_cast<unsigned char>(quoted[cut]) & 0xC0) == 0x80) --cut;
                        quoted = quoted.substr(0, cut) + "…";
                    }
                    return Shown(s.folder, f.name) + ": " + key + " \"" + quoted + "\"";
                }
            }
            return std::nullopt;
        case SignalKind::SetupKey:
            if (setup.Has(s.text)) return "Mir200/!Setup.txt: " + std::string(s.text) + "=";
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

EngineAnswer DetectEngine(const std::string& serverRoot) {
    EngineAnswer answer;
    std::string root = serverRoot;
    if (!root.empty() && root.back() != '\\' && root.back() != '/') root += '\\';
    Looker look(root);
    const SetupKeys setup = SetupKeys::Parse(look.Text("Mir200", "!Setup.txt").value_or(std::string()));

    const auto& engines = DetectableEngines();
    std::map<std::string_view, std::vector<std::string>> strong;  // engine -> what named it
    std::vector<std::string> medium;
    std::vector<std::string_view> left(engines.begin(), engines.end());
    for (const Signal& s : Signals()) {
        const auto seen = Fires(s, look, setup);
        if (!seen) continue;
        if (s.strong) {
            auto& list = strong[s.engines];
            if (std::find(list.begin(), list.end(), *seen) == list.end()) list.push_back(*seen);
            continue;
        }
        const auto allowed = Words(s.engines);
        std::vector<std::string_view> narrowed;
        for (std::string_view e : left)
            if (std::find(allowed.begin(), allowed.end(), e) != allowed.end()) narrowed.push_back(e);
        medium.push_back(*seen);
        // Signals that contradict each other rule nothing out: one of them is a stale file.
        if (!narrowed.empty()) left = std::move(narrowed);
    }

    for (StoreBound& b : StoreBounds(setup, look.Text("Mir200", "GlobalVal.ini"))) {
        medium.push_back(b.where);
        answer.bounds.push_back(std::move(b));
    }

    auto inOrder = [&](std::vector<std::string_view> names) {
        std::vector<std::string> out;
        for (std::string_view e : engines)
            if (std::find(names.begin(), names.end(), e) != names.end()) out.emplace_back(e);
        return out;
    };
    const bool other = strong.count(kOtherEngine) != 0;
    if (strong.size() == 1 && !other && std::find(left.begin(), left.end(), strong.begin()->first) != left.end()) {
        answer.engine = std::string(strong.begin()->first);
        answer.evidence = strong.begin()->second;
        answer.candidates = {answer.engine};
    } else {
        std::vector<std::string_view> named;
        for (const auto& [engine, seen] : strong) {
            named.push_back(engine);
            const std::string what = engine == kOtherEngine ? "not an M2 server: none of the engines here" : std::string(engine);
            for (const std::string& s : seen) answer.evidence.push_back(s + " (" + what + ")");
        }
        // Strong signals that disagree leave their engines; one that a medium signal contradicts
        // leaves both sides.
        if (strong.size() == 1) named.insert(named.end(), left.begin(), left.end());
        // A server that is not one of ours: any engine's ranges may be its.
        answer.candidates = inOrder(other ? engines : named.empty() ? left : named);
    }
    if (answer.engine.empty())
        answer.evidence.insert(answer.evidence.end(), medium.begin(), medium.end());
    answer.problems = std::move(look.problems);
    return answer;
}

}  // namespace tolvane::detect
