// Writes a synthetic server tree for the benchmark: deterministic from a seed, GBK text with
// CR LF breaks, shaped like a real server (NPC scripts, nested quest folders, robots, an
// item-trigger file) with the odd files real trees have (byte-order marks, NUL bytes, a huge
// line).
//
//   tolvane-gen-server OUT_DIR [--files N] [--seed S]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {  // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

private:
    std::uint64_t state_;
};

// A GBK level-1 Han character (rows 0xB0-0xD7).
std::string Han(Rng& rng) {
    std::string c(2, '\0');
    c[0] = static_cast<char>(0xB0 + rng.Below(0xD7 - 0xB0 + 1));
    c[1] = static_cast<char>(0xA1 + rng.Below(0xFE - 0xA1 + 1));
    return c;
}

std::string HanWord(Rng& rng, int minLen, int maxLen) {
    std::string w;
    const int n = minLen + rng.Below(maxLen - minLen + 1);
    for (int i = 0; i < n; ++i) w += Han(rng);
    return w;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

struct Vocabulary {
    std::vector<std::string> named;  // names of HUMAN/GUILD/GLOBAL variables
    std::vector<std::string> labels;
    explicit Vocabulary(Rng& rng) {
        for (int i = 0; i < 3000; ++i) named.push_back(HanWord(rng, 2, 4));
        for (int i = 0; i < 400; ++i) labels.push_back("@" + std::string(1, 'a' + i % 26) + std::to_string(i));
    }
};

const char* const kFamilies = "SNMDIPGA";
const char* const kKinds[] = {"HUMAN", "GUILD", "GLOBAL"};

std::string FamilyVar(Rng& rng) {
    return std::string(1, kFamilies[rng.Below(8)]) + std::to_string(rng.Below(1000));
}

std::string VariableLine(Rng& rng, const Vocabulary& v) {
    std::string line;
    switch (rng.Below(6)) {
        case 0: line = "MOV " + FamilyVar(rng) + " " + std::to_string(rng.Below(100)); break;
        case 1: line = "INC " + FamilyVar(rng) + " 1"; break;
        case 2: line = "DEC " + FamilyVar(rng) + " " + std::to_string(rng.Below(10)); break;
        case 3: line = "EQUAL " + FamilyVar(rng) + " " + std::to_string(rng.Below(5)); break;
        case 4:
            line = std::string("CALCVAR ") + kKinds[rng.Below(3)] + " " +
                   v.named[rng.Below(static_cast<int>(v.named.size()))] + " + " + std::to_string(rng.Below(9));
            break;
        default: line = "CALCVAR " + FamilyVar(rng) + " + 1"; break;
    }
    if (rng.Chance(10)) line = Lower(line);
    if (rng.Chance(20)) line = (rng.Chance(50) ? "\t" : "  ") + line;
    return line;
}

std::string OtherLine(Rng& rng, const Vocabulary& v) {
    const std::string& label = v.labels[rng.Below(static_cast<int>(v.labels.size()))];
    switch (rng.Below(10)) {
        case 0: return "#IF";
        case 1: return "#ACT";
        case 2: return "#SAY";
        case 3: return "SENDMSG 6 " + HanWord(rng, 6, 24);
        case 4: return "GOTO " + label;
        case 5: return "MAPMOVE " + std::to_string(rng.Below(10)) + " 330 330";
        case 6: return "[" + label + "]";
        case 7: return ";" + HanWord(rng, 8, 30);
        case 8: return "CHECKLEVEL " + std::to_string(rng.Below(60));
        default: return HanWord(rng, 20, 60) + "\\ <" + HanWord(rng, 2, 4) + "/" + label + ">";
    }
}

std::string ScriptText(Rng& rng, const Vocabulary& v) {
    std::string text;
    const int lines = 100 + rng.Below(201);
    for (int i = 0; i < lines; ++i) {
        text += rng.Chance(25) ? VariableLine(rng, v) : OtherLine(rng, v);
        text += "\r\n";
    }
    return text;
}

void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", p.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [--files N] [--seed S]\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    int files = 20000;
    std::uint64_t seed = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--files") files = std::atoi(argv[i + 1]);
        else if (opt == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    }
    Rng rng(seed);
    const Vocabulary vocab(rng);
    const fs::path envir = out / "Mir200" / "Envir";

    std::string triggers;
    for (int i = 0; i < 200; ++i) {
        triggers += (rng.Chance(10) ? "[@STDMODEFUNC" : "[@StdModeFunc") + std::to_string(rng.Below(300)) + "]\r\n";
        triggers += "#ACT\r\n" + VariableLine(rng, vocab) + "\r\n";
    }
    Write(envir / "Market_Def" / "QFunction-0.txt", triggers);
    Write(envir / "MapQuest_Def" / "QManage.txt", ScriptText(rng, vocab));

    for (int i = 0; i < files; ++i) {
        fs::path dir;
        const int where = rng.Below(100);
        if (where < 25) {
            dir = envir / "Market_Def";
            if (rng.Chance(30)) dir /= "Map" + std::to_string(rng.Below(20));
        } else if (where < 95) {
            dir = envir / "QuestDiary" / ("Quest" + std::to_string(rng.Below(40)));
            for (int depth = rng.Below(3); depth > 0; --depth) dir /= "Part" + std::to_string(rng.Below(5));
        } else {
            dir = envir / "Robot_def";
        }
        std::string text = ScriptText(rng, vocab);
        if (i % 997 == 1) text = "\xEF\xBB\xBF" + text;                 // byte-order mark
        if (i % 1499 == 2) text.insert(text.size() / 2, 1, '\0');       // a NUL cuts the file
        if (i % 9973 == 3) text += std::string(1 << 20, 'x') + "\r\n";  // one huge line
        Write(dir / ("script" + std::to_string(i) + ".txt"), text);
        if (i % 50 == 0) Write(dir / (std::to_string(i) + ".bak"), "MOV P999 1\r\n");  // decoys
    }
    return 0;
}
