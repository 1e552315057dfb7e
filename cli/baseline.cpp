#include "baseline.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "core/messages.h"
#include "json.h"
#include "platform/platform.h"

namespace tolvane::cli {

namespace {

using nlohmann::json;

// nlohmann's messages start with "[json.exception.parse_error.101] ": the reader needs the rest.
std::string WithoutExceptionId(std::string what) {
    if (!what.empty() && what[0] == '[') {
        const std::size_t close = what.find("] ");
        if (close != std::string::npos) what.erase(0, close + 2);
    }
    while (!what.empty() && (what.back() == '.' || what.back() == ' ')) what.pop_back();
    return what;
}

}  // namespace

std::optional<Baseline> ParseBaseline(std::string_view bytes, const std::string& shownPath, std::string* error) {
    const std::string lead = "the baseline \"" + shownPath + "\" ";
    auto fail = [&](const std::string& why) {
        if (error) *error = lead + why;
        return std::nullopt;
    };
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    json doc;
    try {
        doc = json::parse(bytes.begin(), bytes.end());
    } catch (const json::exception& e) {
        return fail("is not valid JSON: " + WithoutExceptionId(e.what()));
    }
    if (!doc.is_object()) return fail("is not a baseline: expected a JSON object with \"version\" and \"findings\"");
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer())
        return fail("is not a baseline: it has no \"version\" number");
    if (*version != kBaselineVersion)
        return fail("has version " + version->dump() + "; this tolvane-cli reads version " +
                    std::to_string(kBaselineVersion));
    const auto findings = doc.find("findings");
    if (findings == doc.end() || !findings->is_array()) return fail("has no \"findings\" list");

    Baseline baseline;
    std::map<FindingKey, std::size_t> seen;  // key -> entry number, from 1
    for (std::size_t i = 0; i < findings->size(); ++i) {
        const json& entry = (*findings)[i];
        const std::string which = "entry " + std::to_string(i + 1);
        if (!entry.is_object()) return fail("has " + which + " that is not an object");
        BaselineEntry e;
        for (auto [field, into] : {std::pair{"kind", &e.key.kind}, {"file", &e.key.file}, {"name", &e.key.name}}) {
            const auto it = entry.find(field);
            if (it == entry.end() || !it->is_string())
                return fail("has " + which + " without a \"" + field + "\" text");
            *into = it->get<std::string>();
        }
        if (!index::FindingFromName(e.key.kind))
            return fail("has " + which + " of an unknown kind \"" + e.key.kind + "\"");
        const auto count = entry.find("count");
        if (count == entry.end() || !count->is_number_unsigned() || count->get<std::uint64_t>() < 1 ||
            count->get<std::uint64_t>() > 0xFFFFFFFFu)
            return fail("has " + which + " without a \"count\" of at least 1");
        e.count = count->get<std::uint32_t>();
        const auto [it, added] = seen.emplace(e.key, i + 1);
        if (!added) return fail("lists " + which + " again as entry " + std::to_string(it->second) + " (the same kind, file and name)");
        baseline.entries.push_back(std::move(e));
    }
    return baseline;
}

std::optional<Baseline> ReadBaseline(const std::string& path, std::string* error) {
    platform::FileSystem fs;
    std::string bytes;
    try {
        fs.ReadWholeFile(path, bytes, platform::FileSystem::Sharing::Anyone);
    } catch (const FileError& e) {
        if (error) *error = platform::DecodeFileName(e.what());
        return std::nullopt;
    }
    return ParseBaseline(bytes, platform::UserTextToUtf8(path), error);
}

std::string BaselineText(const std::vector<FindingKey>& keys) {
    std::map<FindingKey, std::uint32_t, decltype([](const FindingKey& a, const FindingKey& b) {
                 return std::tie(a.file, a.kind, a.name) < std::tie(b.file, b.kind, b.name);
             })>
        counts;
    for (const FindingKey& key : keys) ++counts[key];
    std::string out = "{\n  \"findings\": [";
    bool first = true;
    for (const auto& [key, count] : counts) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "    {\"count\": " + std::to_string(count) + ", \"file\": ";
        AppendJsonString(out, key.file);
        out += ", \"kind\": ";
        AppendJsonString(out, key.kind);
        out += ", \"name\": ";
        AppendJsonString(out, key.name);
        out += '}';
    }
    out += first ? "],\n" : "\n  ],\n";
    out += "  \"version\": " + std::to_string(kBaselineVersion) + "\n}\n";
    return out;
}

bool WriteBaseline(const std::string& path, const std::string& text, std::string* error) {
    platform::FileSystem fs;
    try {
        fs.WriteWholeFile(path, text);
        return true;
    } catch (const FileError& e) {
        if (error) *error = platform::DecodeFileName(e.what());
        return false;
    }
}

BaselineMatch MatchBaseline(const Baseline& baseline, const std::vector<FindingKey>& current,
                            const std::function<bool(const std::string& kind)>& counted) {
    std::map<FindingKey, std::uint32_t> left;
    for (const BaselineEntry& e : baseline.entries) left[e.key] += e.count;
    BaselineMatch match;
    match.accepted.reserve(current.size());
    for (const FindingKey& key : current) {
        auto it = left.find(key);
        const bool accepted = it != left.end() && it->second > 0;
        if (accepted) --it->second;
        match.accepted.push_back(accepted);
        ++(accepted ? match.acceptedCount : match.newCount);
    }
    for (const BaselineEntry& e : baseline.entries) {
        auto it = left.find(e.key);
        if (it == left.end() || it->second == 0 || !counted(e.key.kind)) continue;
        match.fixed.push_back({e.key, it->second});
        match.fixedCount += it->second;
        it->second = 0;
    }
    return match;
}

}  // namespace tolvane::cli
