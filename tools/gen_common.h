// What the benchmark generators share: a seeded random source, GBK words and writing a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tolvane::gen {

namespace fs = std::filesystem;

// The whole state is one 64-bit counter, so the seed and the order of draws fix the sequence.
// Adding, dropping or moving a draw changes what is generated after it.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {  // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. Needs n above zero, as zero would divide by zero.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    bool PerMille(int perMille) { return Below(1000) < perMille; }
    template <class T>
    const T& Pick(const std::vector<T>& v) {
        // An empty list ends in Below(0), so callers must fill it first. The result refers into
        // the list.
        return v[static_cast<size_t>(Below(static_cast<int>(v.size())))];
    }

  private:
    std::uint64_t state_;
};

// A GBK level-1 Han character (rows 0xB0-0xD7).
inline std::string Han(Rng& rng) {
    std::string c(2, '\0');
    c[0] = static_cast<char>(0xB0 + rng.Below(0xD7 - 0xB0 + 1));
    // Both bytes are at least 0xA1, so neither half of a character can pass for an ASCII quote or
    // backslash.
    c[1] = static_cast<char>(0xA1 + rng.Below(0xFE - 0xA1 + 1));
    return c;
}

inline std::string HanWord(Rng& rng, int minLen, int maxLen) {
    std::string w;
    // Both ends are included: 2 and 4 give 2 + Below(3), so 2 to 4 characters.
    const int n = minLen + rng.Below(maxLen - minLen + 1);
    for (int i = 0; i < n; ++i) w += Han(rng);
    return w;
}

inline std::string Num(int n) { return std::to_string(n); }

inline void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here too, because it leaves the stream in a failed state.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", p.c_str());
        std::exit(1);
    }
}


}  // namespace tolvane::gen
