// The baseline of the benchmarks: walks the script folders and read()s every script file once
// into one reused buffer, doing nothing with the bytes. Two sets of files:
//
//   tolvane-plain-read SERVER_DIR          the variable table's: ".txt" files below Market_Def,
//                                          QuestDiary and Robot_def, and MapQuest_Def\QManage.txt
//   tolvane-plain-read --index SERVER_DIR  the index's: ".txt" files (extension in any case)
//                                          below every folder of Mir200/Envir named Market_def,
//                                          QuestDiary, Robot_def, Npc_def, MapQuest_def,
//                                          Funtion_def or Function_def in any letter case, and
//                                          their ".lua" files; where there are any, the ".lua"
//                                          files of Envir's other folders too
//
// Neither enters dot-folders or links to folders. The index also reads the files that #CALL
// lines name; in the generated tree they all lie in those folders already.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<char> buffer(1 << 20);
unsigned long long files = 0, bytes = 0;

void ReadFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) + 1 > buffer.size())
        buffer.resize(static_cast<size_t>(st.st_size) + 1);
    ssize_t got;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0)
        bytes += static_cast<unsigned long long>(got);
    close(fd);
    ++files;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool EndsWith(std::string_view name, std::string_view ending, bool anyCase) {
    if (name.size() < ending.size()) return false;
    const std::string_view tail = name.substr(name.size() - ending.size());
    return anyCase ? EqualsIgnoringCase(tail, ending) : tail == ending;
}

// A real folder, not a link to one. d_type says so on the usual file systems; others leave it
// unknown.
bool IsFolder(const std::string& path, const dirent* e) {
    if (e->d_type != DT_UNKNOWN) return e->d_type == DT_DIR;
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Entry {
    std::string name;
    bool folder;
};

std::vector<Entry> List(const std::string& dir) {
    std::vector<Entry> entries;
    DIR* d = opendir(dir.c_str());
    if (!d) return entries;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        entries.push_back({e->d_name, IsFolder(dir + "/" + e->d_name, e)});
    }
    closedir(d);
    return entries;
}

enum class Kinds { Text, TextAndLua, Lua };
unsigned long long luaFiles = 0;

void Walk(const std::string& dir, bool anyCase, Kinds kinds = Kinds::Text) {
    for (const auto& [name, isFolder] : List(dir)) {
        const std::string path = dir + "/" + name;
        if (isFolder) {
            Walk(path, anyCase, kinds);
        } else if (kinds != Kinds::Lua && EndsWith(name, ".txt", anyCase)) {
            ReadFile(path);
        } else if (kinds != Kinds::Text && EndsWith(name, ".lua", true)) {
            ReadFile(path);
            ++luaFiles;
        }
    }
}

void ReadTableFiles(const std::string& envir) {
    Walk(envir + "/Market_Def", false);
    Walk(envir + "/QuestDiary", false);
    Walk(envir + "/Robot_def", false);
    ReadFile(envir + "/MapQuest_Def/QManage.txt");
}

void ReadIndexFiles(const std::string& envir) {
    static const char* const kFolders[] = {"Market_def",   "QuestDiary",  "Robot_def",   "Npc_def",
                                           "MapQuest_def", "Funtion_def", "Function_def"};
    std::vector<std::string> others;
    for (const auto& [name, isFolder] : List(envir)) {
        if (!isFolder) continue;
        bool script = false;
        for (const char* folder : kFolders)
            if (EqualsIgnoringCase(name, folder)) script = true;
        if (script)
            Walk(envir + "/" + name, true, Kinds::TextAndLua);
        else
            others.push_back(name);
    }
    if (luaFiles == 0) return;
    for (const std::string& name : others) Walk(envir + "/" + name, true, Kinds::Lua);
}

}  // namespace

int main(int argc, char** argv) {
    const bool index = argc == 3 && std::strcmp(argv[1], "--index") == 0;
    if (argc != 2 && !index) {
        std::fprintf(stderr, "usage: %s [--index] SERVER_DIR\n", argv[0]);
        return 2;
    }
    const std::string envir = std::string(argv[argc - 1]) + "/Mir200/Envir";
    if (index)
        ReadIndexFiles(envir);
    else
        ReadTableFiles(envir);
    std::printf("%llu files, %llu bytes\n", files, bytes);
    return files > 0 ? 0 : 1;
}
