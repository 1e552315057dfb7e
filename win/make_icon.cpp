// Writes the program's icon as an .ico file (one 32 x 32 picture in 16 colours) from the
// picture the windows share. Runs on the build machine.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "present/program_icon.h"

namespace {

void Put16(std::vector<unsigned char>& out, unsigned value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void Put32(std::vector<unsigned char>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tolvane::present;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUT.ico\n");
        return 2;
    }
    constexpr int kSize = kIconSize;
    constexpr std::uint32_t kColourBytes = kSize * kSize / 2;  // 4 bits a pixel, rows of 16 bytes
    constexpr std::uint32_t kMaskBytes = kSize * kSize / 8;    // 1 bit a pixel, rows of 4 bytes
    constexpr std::uint32_t kImageBytes = 40 + 16 * 4 + kColourBytes + kMaskBytes;

    std::vector<unsigned char> ico;
    Put16(ico, 0);  // icon directory
    Put16(ico, 1);
    Put16(ico, 1);
    ico.push_back(kSize);  // its one entry
    ico.push_back(kSize);
    ico.push_back(16);
    ico.push_back(0);
    Put16(ico, 1);
    Put16(ico, 4);
    Put32(ico, kImageBytes);
    Put32(ico, 6 + 16);

    Put32(ico, 40);  // bitmap header: the height counts the colour and the mask bitmaps
    Put32(ico, kSize);
    Put32(ico, kSize * 2);
    Put16(ico, 1);
    Put16(ico, 4);
    Put32(ico, 0);
    Put32(ico, kColourBytes + kMaskBytes);
    Put32(ico, 0);
    Put32(ico, 0);
    Put32(ico, 16);
    Put32(ico, 0);
    for (std::uint32_t rgb : kIconPalette) {
        ico.push_back(static_cast<unsigned char>(rgb & 0xFF));
        ico.push_back(static_cast<unsigned char>((rgb >> 8) & 0xFF));
        ico.push_back(static_cast<unsigned char>((rgb >> 16) & 0xFF));
        ico.push_back(0);
    }
    // Rows from the bottom up; a transparent pixel is colour 0 under a set mask bit.
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; x += 2) {
            const int left = IconPixel(x, y), right = IconPixel(x + 1, y);
            ico.push_back(static_cast<unsigned char>(((left < 0 ? 0 : left) << 4) | (right < 0 ? 0 : right)));
        }
    }
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; x += 8) {
            unsigned char bits = 0;
            for (int b = 0; b < 8; ++b)
                if (IconPixel(x + b, y) < 0) bits |= static_cast<unsigned char>(0x80 >> b);
            ico.push_back(bits);
        }
    }

    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(ico.data(), 1, ico.size(), file) == ico.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
