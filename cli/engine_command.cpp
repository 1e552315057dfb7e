#include "engine_command.h"

#include "json.h"
#include "verbs.h"

namespace tolvane::cli {

namespace {

std::string Joined(const std::vector<std::string>& items, std::string_view between) {
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "" : std::string(between)) + s;
    return out;
}

void AppendList(std::string& b, const std::vector<std::string>& items) {
    b += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) b += ',';
        AppendJsonString(b, items[i]);
    }
    b += ']';
}

}  // namespace

void AppendEngine(std::string& b, const index::Profile& profile) {
    b += ",\"engine\":";
    AppendJsonString(b, profile.EngineShown());
    b += std::string(",\"detected\":") + (profile.origin == index::Profile::Origin::Detected ? "true" : "false");
}

std::string EngineLine(const index::Profile& p) {
    switch (p.origin) {
        case index::Profile::Origin::Detected:
            return "engine " + p.name + ", found from " + (p.evidence.empty() ? std::string("the server's files") : p.evidence.front());
        case index::Profile::Origin::Unknown:
            return "engine unknown: the widest ranges count (it may be " + Joined(p.candidates, ", ") + ")";
        case index::Profile::Origin::Chosen: break;
    }
    return "engine " + p.name;
}

void PrintEngine(const index::Profile& p, bool json) {
    std::string b;
    if (json) {
        b += "{";
        AppendEngine(b, p);
        b.erase(1, 1);  // the leading comma
        b += ",\"chosen\":";
        b += p.origin == index::Profile::Origin::Chosen ? "true" : "false";
        b += ",\"evidence\":";
        AppendList(b, p.evidence);
        b += ",\"candidates\":";
        AppendList(b, p.candidates);
        b += ",\"problems\":";
        AppendList(b, p.problems);
        b += ",\"profile\":";
        AppendJsonString(b, p.name);
        b += ",\"ranges\":[";
        bool first = true;
        auto range = [&](const std::string& family, const index::FamilyRange& r) {
            b += first ? "" : ",";
            first = false;
            b += "{\"family\":";
            AppendJsonString(b, family);
            b += ",\"low\":" + std::to_string(r.low) + ",\"high\":" + std::to_string(r.high) +
                 ",\"extends\":" + (r.extends ? "true" : "false") + ",\"source\":";
            AppendJsonString(b, std::string(index::RangeSourceName(r.source)));
            b += ",\"sureHigh\":" + (r.AllSure() ? std::string("null") : r.noneSure ? std::string("-1") : std::to_string(r.sureHigh));
            b += "}";
        };
        for (const auto& [letter, r] : p.numbered) range(index::NumberedFamily(letter), r);
        range("StdModeFunc", p.triggers);
        b += "]}\n";
    } else {
        switch (p.origin) {
            case index::Profile::Origin::Detected: b += "engine: " + p.name + " (found from the server's files)\n"; break;
            case index::Profile::Origin::Unknown:
                b += "engine: unknown (the widest ranges count; reserve hands out only numbers every candidate has)\n";
                break;
            case index::Profile::Origin::Chosen: b += "engine: " + p.name + " (chosen)\n"; break;
        }
        if (!p.evidence.empty()) {
            b += p.origin == index::Profile::Origin::Detected ? "evidence:\n" : "seen:\n";
            for (const std::string& e : p.evidence) b += "  " + ForTerminal(e) + "\n";
        }
        if (p.origin == index::Profile::Origin::Unknown) b += "candidates: " + Joined(p.candidates, ", ") + "\n";
        // A file that could not be read gave no signal; what it would have said is not known.
        for (const std::string& problem : p.problems) b += "not read: " + ForTerminal(problem) + "\n";
        b += "ranges:\n";
        auto range = [&](const std::string& family, const index::FamilyRange& r) {
            b += "  " + family + " " + std::to_string(r.low) + "-" + std::to_string(r.high) + (r.extends ? "+" : "") + "  " +
                 std::string(index::RangeSourceName(r.source));
            if (!r.AllSure())
                b += r.noneSure ? ", none sure" : ", sure up to " + std::to_string(r.sureHigh);
            b += "\n";
        };
        for (const auto& [letter, r] : p.numbered) range(index::NumberedFamily(letter), r);
        range("StdModeFunc", p.triggers);
    }
    Print(b);
}

// The verb, with its words parsed.
int RunEngine(const Options& o) {
    if (auto problem = index::ServerFolderProblem(*o.dir + "\\")) {
        ReportError(*problem);
        return 1;
    }
    Indexed ix;
    if (auto code = ChooseProfile(o, ix)) return *code;
    PrintEngine(*ix.profile, o.json);
    FlushOutput();
    return 0;
}

}  // namespace tolvane::cli
