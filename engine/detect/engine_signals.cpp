// The signals that tell engines apart, with their evidence in docs/engines.md. Strong signals
// name one engine; medium ones only rule engines out. Nothing here is a bare word that other
// engines' files hold too: "GOM" is in keys of servers that are not GOM, LF's executables hold
// "GeeM2" and "HeroM2" as bytes, every !Setup.txt has BlueMsgFColor. Version text is matched
// only inside the version resource of the server's own executables, in their own folders.
#include "detect/engine_detect.h"

namespace tolvane::detect {

namespace {
using K = SignalKind;
}

const std::vector<std::string_view>& DetectableEngines() {
    static const std::vector<std::string_view> kEngines = {"classic", "blue", "hero", "gom", "996", "lf"};
    return kEngines;
}

const std::vector<Signal>& Signals() {
    // The server's own executables, where each engine puts them.
    static const std::string_view kExecutables[][2] = {
        {"Mir200", "M2Server.exe"},   {"DBServer", "DBServer.exe"}, {"LoginSrv", "LoginSrv.exe"},
        {"LoginGate", "LoginGate.exe"}, {"SelGate", "SelGate.exe"}, {"", "*.exe"},
    };
    // Text of the version resource that names a product of one engine.
    static const std::string_view kVersionTexts[][2] = {
        {"GameOfMir", "gom"}, {"GeeM2", "gom"},   {"翎风", "lf"},          {"haom2.com", "lf"},
        {"LEGEND网络", "hero"}, {"LegendM2", "hero"}, {"legendm2.com", "hero"},
    };
    static const std::vector<Signal> kSignals = [] {
        std::vector<Signal> s = {
            // 996 ships its tables as dozens of Excel files, keeps settings in JSON, runs Lua.
            {K::FileCount, "Mir200/Envir/Data", "cfg_*.xls", "", 5, true, "996"},
            {K::FileExists, "Mir200", "Setup.json", "", 0, true, "996"},
            {K::FileExists, "Mir200", "lua5.1.dll", "", 0, true, "996"},
            {K::FileExists, "", "996M2引擎帮助文档.chm", "", 0, true, "996"},
            {K::SetupKey, "", "", "ShowBlueBlood", 0, true, "996"},
            // Manuals the engines put beside the server.
            {K::FileExists, "", "GameOfMir引擎使用说明书.chm", "", 0, true, "gom"},
            {K::FileExists, "", "GeeM2引擎帮助文档.chm", "", 0, true, "gom"},
            {K::FileExists, "", "翎风引擎帮助文档.chm", "", 0, true, "lf"},
            // Keys only one engine writes into !Setup.txt.
            {K::SetupKey, "", "", "ColorSayCost", 0, true, "gom"},
            {K::SetupKey, "", "", "SqliteDBFile", 0, true, "lf"},
            // Servers that are no M2 server: none of the engines here.
            {K::FileExists, "Mir200", "WolServer.exe", "", 0, true, kOtherEngine},
            {K::FileExists, "Mir200", "GameSvr.dll", "", 0, true, kOtherEngine},
            // Where global variables are kept: GOM's lineage (GOM, GEE, LF, 996) in GlobalVal.ini.
            {K::FileExists, "Mir200", "GlobalVal.ini", "", 0, false, "gom 996 lf"},
        };
        for (const auto& [folder, file] : kExecutables)
            for (const auto& [text, engine] : kVersionTexts) s.push_back({K::VersionText, folder, file, text, 0, true, engine});
        return s;
    }();
    return kSignals;
}

}  // namespace tolvane::detect
