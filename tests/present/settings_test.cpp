#include "present/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "test_support.h"

namespace tolvane::present {
namespace {

using tolvane::testing::ReadBytes;
using tolvane::testing::TempDir;
using tolvane::testing::WriteBytes;

#ifdef _WIN32
const std::string kEol = "\r\n";
#else
const std::string kEol = "\n";
#endif

TEST(Settings, MissingFileGivesTheDefaults) {
    TempDir dir;
    std::string error;
    const Settings s = LoadSettings((dir / "settings.ini").string(), &error);
    EXPECT_EQ(s.engine, "");
    EXPECT_EQ(s.editor, "");
    EXPECT_EQ(error, "");
}

TEST(Settings, WrittenSettingsReadBackInNewFolders) {
    TempDir dir;
    const std::string path = (dir / "config" / "tolvane" / "settings.ini").string();
    const Settings written{"gom", R"("C:\Program Files\Notepad++\notepad++.exe" -n{line} {file})", {}, {}};
    std::string error;
    ASSERT_TRUE(SaveSettings(path, written, &error)) << error;
    EXPECT_EQ(ReadBytes(path), "[index]" + kEol + "engine = gom" + kEol + "editor = " + written.editor + kEol);
    const Settings read = LoadSettings(path);
    EXPECT_EQ(read.engine, written.engine);
    EXPECT_EQ(read.editor, written.editor);
}

// Keys are found whatever their case and spacing; the rest of the file stays as it was, and
// a key that is missing joins its section.
TEST(Settings, SavingKeepsOtherLines) {
    TempDir dir;
    const auto path = dir / "settings.ini";
    WriteBytes(path, "; mine\r\n[window]\r\nwidth=800\r\n\r\n[INDEX]\r\n  Engine=lf\r\nfuture = 1\r\n\r\n"
                     "[other]\r\nengine = not this one\r\n");
    const Settings read = LoadSettings(path.string());
    EXPECT_EQ(read.engine, "lf");
    EXPECT_EQ(read.editor, "");

    ASSERT_TRUE(SaveSettings(path.string(), {"classic", "gedit +{line} {file}", {}, {}}));
    EXPECT_EQ(ReadBytes(path), "; mine" + kEol + "[window]" + kEol + "width=800" + kEol + kEol +
                                   "[INDEX]" + kEol + "engine = classic" + kEol + "future = 1" + kEol +
                                   "editor = gedit +{line} {file}" + kEol + kEol + "[other]" + kEol +
                                   "engine = not this one" + kEol);
    const Settings again = LoadSettings(path.string());
    EXPECT_EQ(again.engine, "classic");
    EXPECT_EQ(again.editor, "gedit +{line} {file}");
}

// The index window's place goes to a section of its own and comes back as it was; a place
// with a number missing or bad is no place.
TEST(Settings, IndexWindowPlace) {
    TempDir dir;
    const auto path = dir / "settings.ini";
    WriteBytes(path, "[index-window]\r\nx = 5\r\nmine = 1\r\n");
    EXPECT_FALSE(LoadSettings(path.string()).indexWindow.known);

    Settings s{"gom", "", {}, {}};
    s.indexWindow = {true, -8, 30, 1100, 700, true, {110, 190, 780}, true};
    ASSERT_TRUE(SaveSettings(path.string(), s));
    EXPECT_EQ(ReadBytes(path), "[index-window]" + kEol + "x = -8" + kEol + "mine = 1" + kEol + "y = 30" + kEol +
                                   "width = 1100" + kEol + "height = 700" + kEol + "maximized = yes" + kEol +
                                   "splitters = 110,190,780" + kEol + "open = yes" + kEol + kEol + "[index]" + kEol +
                                   "engine = gom" + kEol + "editor = " + kEol);
    const WindowPlace read = LoadSettings(path.string()).indexWindow;
    EXPECT_TRUE(read.known);
    EXPECT_EQ(std::tie(read.x, read.y, read.width, read.height, read.maximized, read.open),
              std::make_tuple(-8, 30, 1100, 700, true, true));
    EXPECT_EQ(read.splitters, (std::vector<int>{110, 190, 780}));

    for (const char* bad : {"width = 0", "width = wide", "width = 99999999"}) {
        WriteBytes(path, std::string("[index-window]\nx = 1\ny = 2\nheight = 3\n") + bad + "\n");
        EXPECT_FALSE(LoadSettings(path.string()).indexWindow.known) << bad;
    }
    // A window never placed leaves the file without the section.
    ASSERT_TRUE(SaveSettings((dir / "other.ini").string(), {"gom", "", {}, {}}));
    EXPECT_EQ(ReadBytes(dir / "other.ini").find("index-window"), std::string::npos);
}

// A window saved on a large screen opens inside a small one's work area, buttons in view.
TEST(Settings, RememberedPlaceIsFittedIntoTheWorkArea) {
    const Rect work{0, 0, 1280, 760};
    EXPECT_EQ(FitIntoWorkArea({300, 200, 1800, 1000}, work), (Rect{0, 0, 1280, 760}));
    EXPECT_EQ(FitIntoWorkArea({300, 200, 900, 500}, work), (Rect{300, 200, 900, 500}));
    EXPECT_EQ(FitIntoWorkArea({700, 500, 900, 500}, work), (Rect{380, 260, 900, 500}));
    EXPECT_EQ(FitIntoWorkArea({-50, -20, 900, 500}, {100, 40, 1280, 760}), (Rect{100, 40, 900, 500}));
}

TEST(Settings, FirstIndexWindowSizeFollowsDpiAndTheScreen) {
    EXPECT_EQ(FirstIndexWindowSize(96, 1280, 760), std::make_pair(1100, 700));
    EXPECT_EQ(FirstIndexWindowSize(144, 3000, 2000), std::make_pair(1650, 1050));
    EXPECT_EQ(FirstIndexWindowSize(144, 1280, 760), std::make_pair(1280, 760));
    EXPECT_EQ(FirstIndexWindowSize(0, 0, 0), std::make_pair(1100, 700));
}

TEST(Settings, UnwritableFileIsReported) {
    TempDir dir;
    WriteBytes(dir / "blocker", "a file where a folder should be");
    std::string error;
    EXPECT_FALSE(SaveSettings((dir / "blocker" / "settings.ini").string(), {"gom", "", {}, {}}, &error));
    EXPECT_NE(error.find("settings.ini"), std::string::npos) << error;
}

// A file that is there but cannot be read (over 1 GiB here, so without a byte of the keys) is
// reported and never written over: it may hold the lines of other tools.
TEST(Settings, UnreadableFileIsLeftAsItIs) {
    TempDir dir;
    const auto path = dir / "settings.ini";
    WriteBytes(path, "[window]\nwidth=800\n");
    const std::uintmax_t size = (std::uintmax_t{1} << 30) + 16;
    std::filesystem::resize_file(path, size);
    std::string error;
    LoadSettings(path.string(), &error);
    EXPECT_NE(error, "");
    error.clear();
    EXPECT_FALSE(SaveSettings(path.string(), {"gom", "code {file}", {}, {}}, &error));
    EXPECT_NE(error.find("没有改写"), std::string::npos) << error;
    EXPECT_EQ(std::filesystem::file_size(path), size);
    std::ifstream in(path, std::ios::binary);
    std::string start(19, '\0');
    in.read(start.data(), 19);
    EXPECT_EQ(start, "[window]\nwidth=800\n");
}

TEST(Settings, TheFileLivesInTheSettingsFolder) {
    const std::string file = SettingsFile();
    const std::string folder = platform::UserConfigFolder();
    ASSERT_GT(file.size(), folder.size());
    EXPECT_EQ(file.substr(0, folder.size()), folder);
    EXPECT_EQ(file.substr(folder.size() + 1), "settings.ini");
}

}  // namespace
}  // namespace tolvane::present
