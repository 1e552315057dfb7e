// The file scan: one script read through the file layer and scanned in padded blocks must
// give the names that reading it line by line with the plain rules gives. The file and the
// read buffer are reused from input to input, as a scan reuses them from file to file.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "platform/platform.h"
#include "scan/extract.h"
#include "scan/found_names.h"
#include "scan/text_lines.h"
#include "scan/variable_scan.h"

namespace {

// A folder of its own, made once and removed at exit (the path outlives every destructor).
const std::string& ScriptPath() {
    static const std::string* path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvane-fuzz-XXXXXX";
        if (!mkdtemp(dir.data())) std::abort();
        std::atexit([] {
            unlink(ScriptPath().c_str());
            rmdir(ScriptPath().substr(0, ScriptPath().rfind('/')).c_str());
        });
        return new std::string(dir + "/script.txt");
    }();
    return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    FILE* f = std::fopen(ScriptPath().c_str(), "wb");
    FUZZ_CHECK(f && std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fclose(f) == 0,
               "writing the script");

    static tolvane::platform::FileSystem fs;
    static std::string buffer;
    static const auto collation = tolvane::platform::CollationFor("");
    tolvane::FoundNames scanned(collation), plain(collation);
    tolvane::ScanScriptFile(fs, ScriptPath(), scanned, buffer);

    std::string upper;
    for (const std::string& line : tolvane::SplitLines(text)) {
        tolvane::UpperCaseScriptLine(line, upper);
        const std::string name = tolvane::ExtractVarName(upper);
        if (tolvane::IsKeptName(name)) plain.Add(name);
    }
    FUZZ_CHECK(scanned.Entries() == plain.Entries(), "the scan against the plain rules");
    return 0;
}
