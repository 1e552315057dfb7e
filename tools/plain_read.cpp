// The baseline of the benchmark: walks the same script folders and read()s every ".txt" file
// once into one reused buffer, doing nothing with the bytes.
//
//   tolvane-plain-read SERVER_DIR
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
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
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) bytes += static_cast<unsigned long long>(got);
    close(fd);
    ++files;
}

void Walk(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        entries.emplace_back(e->d_name, e->d_type == DT_DIR);
    }
    closedir(d);
    for (const auto& [name, isDir] : entries) {
        const std::string path = dir + "/" + name;
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0) ReadFile(path);
        if (isDir) Walk(path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SERVER_DIR\n", argv[0]);
        return 2;
    }
    const std::string envir = std::string(argv[1]) + "/Mir200/Envir";
    Walk(envir + "/Market_Def");
    Walk(envir + "/QuestDiary");
    Walk(envir + "/Robot_def");
    ReadFile(envir + "/MapQuest_Def/QManage.txt");
    std::printf("%llu files, %llu bytes\n", files, bytes);
    return files > 0 ? 0 : 1;
}
