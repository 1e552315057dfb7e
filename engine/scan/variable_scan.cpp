#include "scan/variable_scan.h"

#include "core/messages.h"
#include "scan/byte_scan.h"
#include "scan/extract.h"
#include "scan/text_lines.h"

namespace tolvane {

namespace {
// The first byte that matters: only lines starting with C, D, E, I or M, in either case,
// can name a variable. Checked before upper-casing, which most lines never need.
bool MayNameVariable(std::string_view line) {
    for (char c : line) {
        if (static_cast<unsigned char>(c) <= ' ') continue;
        switch (c) {
            case 'C': case 'D': case 'E': case 'I': case 'M':
            case 'c': case 'd': case 'e': case 'i': case 'm':
                return true;
            default:
                return false;
        }
    }
    return false;
}
}  // namespace

void ScanScriptFile(platform::FileSystem& fs, const std::string& path, FoundNames& names,
                    std::string& buffer) {
    fs.ReadWholeFile(path, buffer);
    std::string upper, name;
    ForEachLine(buffer, [&](std::string_view line) {
        if (!MayNameVariable(line)) return;
        // Most script lines are written in capitals already and need no copy.
        if (bytescan::HasSmallLetter(line)) {
            UpperCaseScriptLine(line, upper);
            line = upper;
        }
        ExtractVarNameInto(line, name);
        if (IsKeptName(name)) names.Add(name);
    });
}

VarScanResult RunVariableScan(ScanState& state, const std::optional<std::string>& dumpPath,
                              const EntryHook& hook) {
    VarScanResult result;
    platform::FileSystem fs;
    state.FoundNames.Clear();
    state.ScriptFiles.clear();
    CollectScriptFiles(fs, state.ServerRoot, state.ScriptFiles, hook);

    std::string buffer;
    size_t read = 0;
    // Index, not iterator: the list is the program's, and stays valid only by position.
    for (size_t i = 0; i < state.ScriptFiles.size(); ++i) {
        try {
            ScanScriptFile(fs, state.ScriptFiles[i], state.FoundNames, buffer);
            ++read;
        } catch (const FileError& e) {
            result.messages.push_back(e.what());
            break;
        }
    }
    result.filled = result.messages.empty();

    if (dumpPath && read > 0) {
        try {
            fs.WriteWholeFile(*dumpPath, state.FoundNames.AsText());
        } catch (const FileError& e) {
            result.messages.push_back(e.what());
        }
    }
    if (result.filled) result.table = ShowVarTable(state.FoundNames);
    return result;
}

}  // namespace tolvane
