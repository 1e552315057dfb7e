// The engine a server's index is made for, in words: its name, its ranges, why it was chosen.
#include "index_text.h"

#include <algorithm>

#include "core/ascii.h"
#include "platform/platform.h"
#include "present/index_text_parts.h"

namespace tolvane::present {

std::string NotAServerFolderText(const index::NotAServerFolder& problem) {
    std::string text = "“" + platform::DecodeFileName(problem.folder) + "” 不是服务端文件夹（其中没有 Mir200\\Envir 文件夹）";
    if (!problem.instead.empty())
        text += "；请选择包含 Mir200 的文件夹“" + platform::DecodeFileName(problem.instead) + "”";
    else
        text += "；请点“选择服务端”选择包含 Mir200 的文件夹";
    return text;
}

std::string EngineStatusText(const index::Profile& engine) {
    switch (engine.origin) {
        case index::Profile::Origin::Detected: {
            std::string seen;
            for (const std::string& e : engine.evidence) {
                std::string path = e.substr(0, std::min(e.find(" ("), e.find(": ")));
                for (char& c : path) c = c == '/' ? '\\' : c;
                seen += (seen.empty() ? "" : "、") + path;
            }
            return "引擎：" + engine.name + "（自动识别：" + seen + "）";
        }
        case index::Profile::Origin::Unknown:
            return "引擎：未知，按各类最宽的范围（可能是 " + CandidatesText(engine) + "）";
        case index::Profile::Origin::Chosen: break;
    }
    return "引擎：" + engine.name;
}

std::string EngineRangeText(const index::Profile& engine, char letter, bool english) {
    const index::FamilyRange* r = engine.RangeOf(letter);
    if (!r) return {};
    const std::string family(1, AsciiUpper(letter));
    const std::string range = engine.RangeText(letter);
    using Origin = index::Profile::Origin;
    if (engine.origin == Origin::Unknown) {
        const std::string sure = r->noneSure ? (english ? "not on every engine it may run" : "不是每个可能的引擎都有")
                                             : (english ? "sure up to " : "确定有的到 ") + family + std::to_string(r->sureHigh);
        return english ? "Engine not known, the widest range: " + range + " (" + sure + ")"
                       : "引擎未知，按最宽的范围：" + range + "（" + sure + "）";
    }
    const bool found = engine.origin == Origin::Detected;
    const bool unconfirmed = r->source == index::RangeSource::Unconfirmed;
    if (english)
        return "Range of engine " + engine.name + (found ? " (found from the server's files)" : "") + ": " + range +
               (unconfirmed ? " (not confirmed)" : r->source == index::RangeSource::ServerConfiguration ? " (the server's configuration)" : "");
    return "引擎 " + engine.name + (found ? "（自动识别）的范围：" : " 的范围：") + range +
           (unconfirmed ? "（未经证实）" : r->source == index::RangeSource::ServerConfiguration ? "（服务器配置）" : "");
}

std::string EngineLabel(const index::Profile& engine) {
    static const std::pair<std::string_view, std::string_view> kBuiltIn[] = {
        {"classic", "1.76 及其衍生版"}, {"blue", "BLUE"}, {"hero", "英雄版、IGE"}, {"gom", "GOM、GEE"},
        {"996", "996 引擎"},           {"lf", "翎风"},   {"wide", "任意引擎（各类取最宽的范围）"},
    };
    for (const auto& [name, meaning] : kBuiltIn)
        if (engine.name == name && engine.description.rfind("from ", 0) != 0)
            return engine.name + " — " + std::string(meaning);
    return engine.description.empty() ? engine.name : engine.name + " — " + engine.description;
}

}  // namespace tolvane::present
