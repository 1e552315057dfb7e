// The name set's order and identity, and decoding script text for display.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/platform.h"
#include "scan/found_names.h"
#include "test_support.h"

namespace {

using tolvane::FoundNames;
namespace platform = tolvane::platform;

// GBK bytes of some texts the tests sort.
const std::string kA = "\xB0\xA2";       // 阿 (a)
const std::string kBai = "\xB0\xD7";     // 白 (bai)
const std::string kZhong = "\xD6\xD0";   // 中 (zhong)
const std::string kWideA = "\xA3\xC1";   // Ａ full-width
const std::string kWideSmallA = "\xA3\xE1";  // ａ

std::vector<std::string> Sorted(const std::string& locale, const std::vector<std::string>& adds) {
    FoundNames names(platform::CollationFor(locale));
    for (const auto& a : adds) names.Add(a);
    return names.Entries();
}

TEST(FoundNames, IgnoresLetterCaseAndKeepsTheFirst) {
    EXPECT_EQ(Sorted("", {"b", "A", "a", "C", "B"}), (std::vector<std::string>{"A", "b", "C"}));
    EXPECT_EQ(Sorted("", {"human x", "HUMAN X"}), (std::vector<std::string>{"human x"}));
}

TEST(FoundNames, TreatsGbkFullWidthGreekAndCyrillicCaseAsCase) {
    REQUIRE_GBK();
    // Ａ/ａ, Α/α, А/а in GBK.
    EXPECT_EQ(Sorted("", {kWideA, kWideSmallA}), (std::vector<std::string>{kWideA}));
    EXPECT_EQ(Sorted("", {"\xA6\xA1", "\xA6\xC1"}).size(), 1u);
    EXPECT_EQ(Sorted("", {"\xA7\xA1", "\xA7\xD1"}).size(), 1u);
}

TEST(FoundNames, KeepsWhatTheCollatorEqualsButIsMoreThanCase) {
    REQUIRE_GBK();
    // Full-width and plain A differ by more than case: two entries, the plain one first (ICU
    // by the folded text after equal sort keys, Windows by the width weight).
    EXPECT_EQ(Sorted("", {kWideA, "A"}), (std::vector<std::string>{"A", kWideA}));
}

TEST(FoundNames, KeepsUndecodableBytesApart) {
    REQUIRE_GBK();
    const auto names = Sorted("", {"P\x81", "P\x82", "P\xFF", "p\x81"});
#ifdef _WIN32
    // CompareStringA gives a lead byte without its trail the code page's default character, so
    // there "P\x81" and "P\x82" are one entry (the first stays); 0xFF maps to a character of
    // its own (U+F8F5).
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(std::find(names.begin(), names.end(), "P\x81"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "P\xFF"), names.end());
#else
    EXPECT_EQ(names.size(), 3u);
#endif
}

#ifdef _WIN32
TEST(FoundNames, SortsByTheUsersLocale) {
    // Every name is one of the user's locale; a named locale changes nothing on Windows.
    EXPECT_EQ(Sorted("", {"b", "A", "1", "C"}), (std::vector<std::string>{"1", "A", "b", "C"}));
    EXPECT_EQ(Sorted("C", {"b", "A", "1", "C"}), (std::vector<std::string>{"1", "A", "b", "C"}));
    if (GetACP() == 936 && PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID())) == LANG_CHINESE) {
        // A Chinese user locale orders Han characters by pinyin, not by code point.
        EXPECT_EQ(Sorted("", {kZhong, kBai, kA}), (std::vector<std::string>{kA, kBai, kZhong}));
        EXPECT_EQ(Sorted("POSIX", {kZhong, kBai, kA}), (std::vector<std::string>{kA, kBai, kZhong}));
    }
}
#else
// ICU's locale orders; Windows has the user's locale only.
TEST(FoundNames, SortsByTheLocale) {
    EXPECT_EQ(Sorted("zh_CN.UTF-8", {kZhong, kBai, kA}), (std::vector<std::string>{kA, kBai, kZhong}));
    // The root order has Han characters in code point order: 中 U+4E2D, 白 U+767D, 阿 U+963F.
    EXPECT_EQ(Sorted("C.UTF-8", {kA, kBai, kZhong}), (std::vector<std::string>{kZhong, kBai, kA}));
    // Letters interleave regardless of case, digits before letters.
    EXPECT_EQ(Sorted("POSIX", {"b", "A", "1", "C"}), (std::vector<std::string>{"1", "A", "b", "C"}));
}

TEST(FoundNames, TakesTheLocaleFromTheEnvironment) {
    struct Case {
        std::optional<std::string> lcAll, lcCollate, lang;
        bool pinyin;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt, false},
        {"zh_CN.UTF-8", std::nullopt, std::nullopt, true},
        {"", "zh_CN.UTF-8", "C", true},
        {"", "", "zh_CN.GBK", true},
        {"C.UTF-8", "zh_CN.UTF-8", std::nullopt, false},
        {"POSIX", std::nullopt, "zh_CN", false},
    };
    for (const auto& c : cases) {
        tolvane::testing::EnvGuard env;
        env.Set("LC_ALL", c.lcAll);
        env.Set("LC_COLLATE", c.lcCollate);
        env.Set("LANG", c.lang);
        FoundNames names(platform::UserCollation());
        names.Add(kZhong);
        names.Add(kA);
        EXPECT_EQ(names.Entries().front(), c.pinyin ? kA : kZhong)
            << c.lcAll.value_or("-") << " " << c.lcCollate.value_or("-") << " " << c.lang.value_or("-");
        // Never the case-sensitive default: "a" and "A" are one entry in every locale.
        EXPECT_TRUE(names.Add("a"));
        EXPECT_FALSE(names.Add("A"));
    }
}
#endif

TEST(FoundNames, ClearForgetsEverything) {
    FoundNames names(platform::CollationFor(""));
    names.Add("P1");
    names.Clear();
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(names.Add("p1"));
    EXPECT_EQ(names.Entries(), std::vector<std::string>{"p1"});
}

TEST(FoundNames, AsTextEndsEveryEntryWithCrLf) {
    FoundNames names(platform::CollationFor(""));
    EXPECT_EQ(names.AsText(), "");
    names.Add("P2");
    names.Add("P1");
    EXPECT_EQ(names.AsText(), "P1\r\nP2\r\n");
}

TEST(Decode, GbkForDisplay) {
    REQUIRE_GBK();
    EXPECT_EQ(platform::DecodeScriptText("\xBB\xFD\xB7\xD6 P1"), "积分 P1");
    EXPECT_EQ(platform::DecodeScriptText("\x80"), "€");
    EXPECT_EQ(platform::DecodeScriptText("A\x81 B", platform::Undecodable::Replacement), "A\uFFFD B");
#ifdef _WIN32
    // The system's code page decides: Windows' has U+F8F5, Wine's has no 0xFF.
    EXPECT_TRUE(platform::DecodeScriptText("\xFF") == "\uF8F5" || platform::DecodeScriptText("\xFF") == "\uF7FF");
#else
    EXPECT_EQ(platform::DecodeScriptText("\xFF"), "\uF8F5");  // as Windows' code page 936 has it
#endif
    EXPECT_EQ(platform::DecodeScriptText("\x81", platform::Undecodable::Replacement), "\uFFFD");
    EXPECT_NE(platform::DecodeScriptText("\x81"), platform::DecodeScriptText("\x82"));
    EXPECT_EQ(platform::DecodeScriptText(""), "");
}

TEST(Decode, DistinctBytesNeverDecodeAlike) {
    std::set<std::string> seen;
    size_t total = 0;
    auto add = [&](const std::string& bytes) {
        ++total;
        seen.insert(platform::DecodeScriptText(bytes));
    };
    for (int a = 1; a < 256; ++a) {
        add(std::string(1, static_cast<char>(a)));
        if (a < 0x81) continue;
        for (int b = 1; b < 256; ++b) add({static_cast<char>(a), static_cast<char>(b)});
    }
    EXPECT_EQ(seen.size(), total);
}

}  // namespace
