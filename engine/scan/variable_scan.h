// The variable scan from start to end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "scan/collect.h"
#include "scan/found_names.h"
#include "scan/var_table.h"

namespace tolvane {

inline constexpr std::string_view kDefaultServerRoot = "D:\\Mirserver\\";
inline constexpr std::string_view kDumpPath = "C:\\Varr.txt";

// What the scan commands share for the life of the program.
struct ScanState {
    explicit ScanState(std::shared_ptr<const platform::Collation> collation)
        : FoundNames(std::move(collation)) {}
    std::string ServerRoot{kDefaultServerRoot};
    std::vector<std::string> ScriptFiles;
    tolvane::FoundNames FoundNames;
};

// Reads one script file and adds the names its lines use. `buffer` is reused between files.
// Throws FileError when the file cannot be opened.
void ScanScriptFile(platform::FileSystem& fs, const std::string& path, FoundNames& names,
                    std::string& buffer);

struct VarScanResult {
    bool filled = false;                // every file was read and `table` holds the result
    VarTable table;
    std::vector<std::string> messages;  // failures to report, in order, without full stops
};

// Empties the name list and the file list, collects the script files, reads them all and
// sorts the names into columns. One unreadable file stops the scan there (the table is then
// not filled: a partial table would show that file's variables as free); so does a folder
// that cannot be listed, before any file is read, and a name too long to sort. The name list
// is written to `dumpPath` once, when the scan ends or stops at a file (unless that is the
// first file); a failing dump is reported but does not cost the table.
VarScanResult RunVariableScan(ScanState& state, const std::optional<std::string>& dumpPath,
                              const EntryHook& hook = {});

}  // namespace tolvane
