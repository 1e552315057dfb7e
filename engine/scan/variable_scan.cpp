#include "scan/variable_scan.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <thread>
#include <unordered_set>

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

// Calls onName for every kept name the file's lines use, in line order.
template <typename OnName>
void ScanFile(platform::FileSystem& fs, const std::string& path, std::string& buffer,
              OnName&& onName) {
    std::string_view text = fs.ReadInto(path, buffer);
    if (buffer.size() < text.size() + bytescan::kPadding) {
        buffer.resize(text.size() + bytescan::kPadding);
        text = std::string_view(buffer.data(), text.size());
    }
    std::string upper, scratch;
    ForEachLine(text, [&](std::string_view line) {
        if (!MayNameVariable(line)) return;
        // Most script lines are written in capitals already and need no copy.
        if (bytescan::HasSmallLetter(line)) {
            UpperCaseScriptLine(line, upper);
            upper.resize(line.size() + bytescan::kPadding);
            line = std::string_view(upper.data(), line.size());
        }
        const std::string_view name = ExtractVarNameFromPadded(line, scratch);
        if (IsKeptName(name)) onName(name);
    });
}

// What reading a run of consecutive files gave: each distinct name (exact bytes) once, in the
// order it first appeared. Adding these to the name list in order gives the same list as
// adding every name of every line, since a name already offered changes nothing.
struct RunResult {
    std::deque<std::string> names;  // a deque: the set below views its elements
    std::vector<std::size_t> nameFiles;  // the file each name came from first
    std::size_t filesRead = 0;
    std::optional<std::string> failure;  // the file that could not be opened stopped the run
    std::exception_ptr error;            // anything else (out of memory)
};

void ScanRun(const std::vector<std::string>& files, std::size_t begin, std::size_t end,
             std::atomic<std::size_t>& firstFailure, RunResult& out) {
    try {
        platform::FileSystem fs;
        std::string buffer;
        std::unordered_set<std::string_view> seen;
        for (std::size_t i = begin; i < end; ++i) {
            if (firstFailure.load(std::memory_order_relaxed) < i) return;  // past a failure
            try {
                ScanFile(fs, files[i], buffer, [&](std::string_view name) {
                    if (seen.count(name)) return;
                    seen.insert(out.names.emplace_back(name));
                    out.nameFiles.push_back(i);
                });
            } catch (const FileError& e) {
                out.failure = e.what();
                std::size_t expected = firstFailure.load();
                while (i < expected && !firstFailure.compare_exchange_weak(expected, i)) {
                }
                return;
            }
            ++out.filesRead;
        }
    } catch (...) {
        out.error = std::current_exception();
    }
}

// Files are read by a few threads, each a consecutive run of the list; small scans use one.
std::size_t RunCount(std::size_t files) {
    constexpr std::size_t kFilesPerRun = 256;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(files / kFilesPerRun, 1, std::min<std::size_t>(cores, 8));
}

}  // namespace

void ScanScriptFile(platform::FileSystem& fs, const std::string& path, FoundNames& names,
                    std::string& buffer) {
    ScanFile(fs, path, buffer, [&](std::string_view name) { names.Add(name); });
}

VarScanResult RunVariableScan(ScanState& state, const std::optional<std::string>& dumpPath,
                              const EntryHook& hook) {
    VarScanResult result;
    platform::FileSystem fs;
    state.FoundNames.Clear();
    state.ScriptFiles.clear();
    if (auto failure = CollectScriptFiles(fs, state.ServerRoot, state.ScriptFiles, hook)) {
        result.messages.push_back(*failure);  // nothing read, so no dump
        return result;
    }

    // From here on no event is handled, so the list holds still while the runs read it.
    const std::vector<std::string>& files = state.ScriptFiles;
    const std::size_t runs = RunCount(files.size());
    std::vector<RunResult> results(runs);
    std::atomic<std::size_t> firstFailure{files.size()};
    {
        std::vector<std::jthread> threads;
        for (std::size_t r = 0; r < runs; ++r) {
            const std::size_t begin = files.size() * r / runs, end = files.size() * (r + 1) / runs;
            if (r + 1 == runs) {
                ScanRun(files, begin, end, firstFailure, results[r]);
            } else {
                threads.emplace_back(ScanRun, std::cref(files), begin, end, std::ref(firstFailure),
                                     std::ref(results[r]));
            }
        }
    }

    std::size_t read = 0;
    for (RunResult& run : results) {
        if (run.error) std::rethrow_exception(run.error);
        read += run.filesRead;
        for (std::size_t k = 0; k < run.names.size() && result.messages.empty(); ++k) {
            try {
                state.FoundNames.Add(run.names[k]);
            } catch (const NameTooLong& e) {
                // Refused rather than sorted wrongly: the scan stops at the file that holds it.
                result.messages.push_back(NameTooLongMessage(e.bytes(), fs.NativePath(files[run.nameFiles[k]])));
            }
        }
        if (!result.messages.empty()) break;
        if (run.failure) {
            result.messages.push_back(*run.failure);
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
