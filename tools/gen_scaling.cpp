// Writes one of the inputs whose indexing time once grew with the square of its size, at a
// given size, for the benchmark's scaling rows. Each is a server tree (OUT/Mirserver); the
// profile file goes to OUT/cfg/tolvane/engines.ini.
//
//   chain      N files in a #CALL chain, each include a file not yet seen
//   missing    N #CALL lines to files that do not exist, in a folder of N/5 files
//   words      one file of N lines, each with a command word of its own
//   engines    a profile file of N sections
//   triggers   N files calling back into the item-trigger file
//   notes      a notes file of N notes, numbered and named, with comments
//
//   tolvane-gen-scaling KIND N OUT
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s chain|missing|words|engines|triggers|notes N OUT\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const long n = std::atol(argv[2]);
    const fs::path out = argv[3];
    const fs::path envir = out / "Mirserver/Mir200/Envir";
    fs::remove_all(out);
    Write(envir / "MapQuest_def/QManage.txt", "[@Login]\r\n#ACT\r\nMOV P1 1\r\n#CALL [\\lib\\c0.txt] @c\r\n");
    Write(envir / "Market_def/QFunction-0.txt", "[@StdModeFunc1]\r\n#ACT\r\nMOV P2 1\r\n");
    std::string text;
    if (kind == "chain") {
        // Outside the walked folders, so that each file is found through the include alone.
        for (long i = 0; i < n; ++i)
            Write(envir / "QuestDiary/lib" / ("c" + std::to_string(i) + ".txt"),
                  "[@c]\r\n#ACT\r\nMOV P" + std::to_string(i % 1000) + " 1\r\n#CALL [\\lib\\c" +
                      std::to_string(i + 1) + ".txt] @c\r\n");
    } else if (kind == "missing") {
        for (long i = 0; i < n / 5; ++i)
            Write(envir / "QuestDiary" / ("f" + std::to_string(i) + ".txt"), "[@f]\r\n#ACT\r\nMOV P3 1\r\n");
        text = "[@m]\r\n#ACT\r\n";
        for (long i = 0; i < n; ++i) text += "#CALL [\\none" + std::to_string(i) + ".txt] @x\r\n";
        Write(envir / "QuestDiary/m.txt", text);
    } else if (kind == "words") {
        text = "[@w]\r\n#ACT\r\n";
        for (long i = 0; i < n; ++i) text += "ZZCMD" + std::to_string(i) + " P" + std::to_string(i % 1000) + " 1\r\n";
        Write(envir / "QuestDiary/w.txt", text);
    } else if (kind == "engines") {
        for (long i = 0; i < n; ++i)
            text += "[e" + std::to_string(i) + "]\r\nbase = gom\r\nP = 0-" + std::to_string(100 + i % 900) + "\r\n";
        Write(out / "cfg/tolvane/engines.ini", text);
    } else if (kind == "triggers") {
        for (long i = 0; i < n; ++i)
            Write(envir / "QuestDiary" / ("t" + std::to_string(i) + ".txt"),
                  "[@t]\r\n#ACT\r\nMOV P4 1\r\n#CALL [..\\Market_def\\QFunction-0.txt] @StdModeFunc1\r\n");
    } else if (kind == "notes") {
        text = "; \xE5\xA4\x87\xE6\xB3\xA8\r\n";
        for (long i = 0; i < n; ++i) {
            const std::string k = std::to_string(i);
            text += i % 2 ? "HUMAN \xE7\xA7\xAF\xE5\x88\x86" + k + " = \xE7\xAD\xBE\xE5\x88\xB0 " + k + "\r\n"
                          : std::string("PDMNSIGA").substr(i / 2 % 8, 1) + std::to_string(i / 16) + " = use " + k + "\r\n";
        }
        Write(out / "Mirserver/tolvane-notes.txt", text);
    } else {
        std::fprintf(stderr, "unknown kind '%s'\n", kind.c_str());
        return 2;
    }
    return 0;
}
