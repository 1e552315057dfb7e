// The program's icon, one 32 x 32 picture in the 16 VGA colours: a grid sheet under a
// magnifying glass. Both windows draw it from this table (the Windows build turns it into an
// .ico at build time), so it lives here as data, with no toolkit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvane::present {

inline constexpr int kIconSize = 32;

// Row by row from the top: a hex digit is a colour of kIconPalette, "." is transparent.
inline constexpr std::array<std::string_view, kIconSize> kIconRows = {
    "................................",
    "................................",
    "..000000000000000000000000......",
    "..044444444444444444444440......",
    "..044444444444444444444440......",
    "..044444444444444444444440......",
    "..044444444444444444444440......",
    "..0fffff7fffff7fffff7ffff0......",
    "..09999f76666f7fffff7ffff0......",
    "..09999f76666f7fffff7ffff0......",
    "..0fffff7fffff7fffff7ffff0......",
    "..077777777777778888777770......",
    "..06666f7fffff88888888fff0......",
    "..06666f7ffff888bbbb888ff0......",
    "..0fffff7fff88bbbbbbbb88f0......",
    "..077777777788bbfffbbb8870......",
    "..0fffff7ff88bbfbbbbbbb880......",
    "..0fffff7ff88bbfbbbbbbb880......",
    "..0fffff7ff88bbfbbbbbbb880......",
    "..07777777788bbbbbbbbbb880......",
    "..0fffff7fff88bbbbbbbb88f0......",
    "..0fffff7fff88bbbbbbbb88f0......",
    "..0fffff7ffff888bbbb888110......",
    "..077777777777888888881111......",
    "..0fffff7fffff7f88887f11111.....",
    "..0fffff7fffff7fffff7ff11111....",
    "..0fffff7fffff7fffff7fff11111...",
    "..0000000000000000000000011111..",
    "..........................11111.",
    "...........................1111.",
    "............................11..",
    "................................",
};

// The 16 VGA colours as 0xRRGGBB, in the order of the hex digits above.
inline constexpr std::array<std::uint32_t, 16> kIconPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

constexpr bool IconRowsAreWhole() {
    for (std::string_view row : kIconRows) {
        if (row.size() != kIconSize) return false;
        for (char c : row)
            if (c != '.' && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f')) return false;
    }
    return true;
}
static_assert(IconRowsAreWhole(), "every icon row has 32 pixels of a palette colour or '.'");

// The palette index of a pixel, or -1 where the picture is transparent.
constexpr int IconPixel(int x, int y) {
    const char c = kIconRows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace tolvane::present
