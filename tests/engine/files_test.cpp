// The file layer and the walk: drive links, folder-name case, attributes, locks, the dump.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/messages.h"
#include "platform/platform.h"
#include "scan/collect.h"
#include "test_support.h"

namespace {

using namespace tolvane::testing;
namespace platform = tolvane::platform;

std::string ReadVia(const std::string& path) {
    platform::FileSystem fs;
    std::string buffer;
    fs.ReadWholeFile(path, buffer);
    return buffer;
}

std::string OpenFailure(const std::string& path) {
    try {
        ReadVia(path);
    } catch (const tolvane::FileError& e) {
        EXPECT_EQ(e.kind(), tolvane::FileErrorKind::Open);
        return e.what();
    }
    return "(opened)";
}

TEST(Drives, LinkOrHomeOrNothing) {
    FakeDrives drives;
    const auto d = drives.Map('d');
    WriteBytes(d / "Mirserver" / "a.txt", "on d");
    WriteBytes(drives.Home() / "b.txt", "in home");
    EXPECT_EQ(ReadVia("D:\\Mirserver\\a.txt"), "on d");
    EXPECT_EQ(ReadVia("d:/Mirserver/a.txt"), "on d");
    EXPECT_EQ(ReadVia("D:\\\\Mirserver\\\\a.txt"), "on d");  // a drive root picked as folder
    EXPECT_EQ(ReadVia("C:\\b.txt"), "in home");             // no c: link: the home folder
    EXPECT_EQ(OpenFailure("E:\\b.txt"), "Cannot open file \"E:\\b.txt\". No such file or directory");
    const auto c = drives.Map('c');
    WriteBytes(c / "b.txt", "on c");
    EXPECT_EQ(ReadVia("C:\\b.txt"), "on c");
}

TEST(Drives, AbsoluteAndRelativePaths) {
    TempDir dir;
    WriteBytes(dir / "x" / "f.txt", "abs");
    EXPECT_EQ(ReadVia((dir / "x").string() + "\\f.txt"), "abs");
    EXPECT_EQ(ReadVia((dir / "x" / ".." / "x" / "f.txt").string()), "abs");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(ReadVia("x\\f.txt"), "abs");
    EXPECT_EQ(OpenFailure("x\\none.txt"),
              "Cannot open file \"" + dir.path().string() + "/x\\none.txt\". No such file or directory");
    std::filesystem::current_path(old);
}

TEST(FolderCase, MatchesWithoutRegardToAsciiCase) {
    TempDir dir;
    WriteBytes(dir / "Envir" / "Market_Def" / "QFunction-0.txt", "q");
    WriteBytes(dir / "Envir" / "MARKET_DEF" / "QFunction-0.txt", "Q");
    WriteBytes(dir / "Envir" / "Exact" / "x.txt", "exact");
    WriteBytes(dir / "Envir" / "exact" / "x.txt", "lower");
    const std::string root = dir.path().string();
    // Several candidates: the lowest in byte order ("MARKET_DEF" < "Market_Def").
    EXPECT_EQ(ReadVia(root + "\\envir\\market_def\\Qfunction-0.txt"), "Q");
    // An exact match wins over case variants.
    EXPECT_EQ(ReadVia(root + "\\Envir\\exact\\x.txt"), "lower");
    EXPECT_EQ(ReadVia(root + "\\ENVIR\\EXACT\\X.TXT"), "exact");
}

TEST(Files, LockedDirectoryAndMissing) {
    TempDir dir;
    WriteBytes(dir / "locked.txt", "x");
    std::filesystem::create_directories(dir / "folder.txt");
    const std::string root = dir.path().string() + "\\";

    const int fd = open((dir / "locked.txt").c_str(), O_RDWR);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);  // another program holds it for writing
    EXPECT_EQ(OpenFailure(root + "locked.txt"),
              "Cannot open file \"" + root + "locked.txt\". Device or resource busy");
    close(fd);
    EXPECT_EQ(ReadVia(root + "locked.txt"), "x");

    EXPECT_EQ(OpenFailure(root + "folder.txt"),
              "Cannot open file \"" + root + "folder.txt\". Is a directory");
    EXPECT_EQ(OpenFailure(root + "none\\x.txt"),
              "Cannot open file \"" + root + "none\\x.txt\". No such file or directory");
}

TEST(Files, ReadsEveryByteAndReusesTheBuffer) {
    TempDir dir;
    const std::string big(3 << 20, 'a');
    WriteBytes(dir / "big.txt", big);
    WriteBytes(dir / "small.txt", std::string("\0\xFF\r\n", 4));
    platform::FileSystem fs;
    std::string buffer;
    fs.ReadWholeFile((dir / "big.txt").string(), buffer);
    EXPECT_EQ(buffer, big);
    fs.ReadWholeFile((dir / "small.txt").string(), buffer);
    EXPECT_EQ(buffer, std::string("\0\xFF\r\n", 4));
    WriteBytes(dir / "empty.txt", "");
    fs.ReadWholeFile((dir / "empty.txt").string(), buffer);
    EXPECT_EQ(buffer, "");
}

std::pair<tolvane::FileErrorKind, std::string> WriteFailure(const std::string& path) {
    try {
        platform::FileSystem().WriteWholeFile(path, "data");
    } catch (const tolvane::FileError& e) {
        return {e.kind(), e.what()};
    }
    return {tolvane::FileErrorKind::Open, "(written)"};
}

TEST(Dump, WritesReplacesAndReportsFailures) {
    FakeDrives drives;
    platform::FileSystem fs;
    fs.WriteWholeFile("C:\\Varr.txt", "LONGER CONTENT\r\n");
    fs.WriteWholeFile("C:\\Varr.txt", "P1\r\n");
    EXPECT_EQ(ReadBytes(drives.Home() / "Varr.txt"), "P1\r\n");

    const int fd = open((drives.Home() / "Varr.txt").c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    auto [kind, text] = WriteFailure("C:\\Varr.txt");
    EXPECT_EQ(kind, tolvane::FileErrorKind::Create);
    EXPECT_EQ(text, "Cannot create file \"C:\\Varr.txt\". Device or resource busy");
    close(fd);
    EXPECT_EQ(ReadBytes(drives.Home() / "Varr.txt"), "P1\r\n");  // left as it was

    std::tie(kind, text) = WriteFailure("Q:\\Varr.txt");
    EXPECT_EQ(text, "Cannot create file \"Q:\\Varr.txt\". No such file or directory");

    std::tie(kind, text) = WriteFailure("\\dev\\full");
    EXPECT_EQ(kind, tolvane::FileErrorKind::Write);
    EXPECT_EQ(text, "Stream write error");
}

TEST(ErrorText, HasNoTrailingFullStopOrBreak) {
    tolvane::testing::EnvGuard env;
    env.Set("LC_ALL", "C");
    EXPECT_EQ(platform::SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::SystemErrorText(EACCES), "Permission denied");
}

std::uint32_t AttributesOf(const std::filesystem::path& dir, const std::string& name) {
    std::uint32_t found = ~0u;
    platform::FileSystem().Enumerate(dir.string(), [&](const platform::DirEntry& e) {
        if (e.name == name) found = e.attributes;
    });
    return found;
}

TEST(Enumerate, AttributeWords) {
    TempDir dir;
    WriteBytes(dir / "f.txt", "");
    WriteBytes(dir / "ro.txt", "");
    std::filesystem::permissions(dir / "ro.txt", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    WriteBytes(dir / ".hidden.txt", "");
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::create_directories(dir / ".git");
    std::filesystem::create_directory_symlink(dir / "sub", dir / "link");
    EXPECT_EQ(AttributesOf(dir.path(), "f.txt"), 32u);
    EXPECT_EQ(AttributesOf(dir.path(), "ro.txt"), 33u);
    EXPECT_EQ(AttributesOf(dir.path(), ".hidden.txt"), 34u);
    EXPECT_EQ(AttributesOf(dir.path(), "sub"), 16u);
    EXPECT_EQ(AttributesOf(dir.path(), ".git"), 18u);
    EXPECT_EQ(AttributesOf(dir.path(), "link"), 16u + 1024u);
    EXPECT_EQ(AttributesOf(dir.path(), "."), 18u);
    EXPECT_FALSE(platform::FileSystem().Enumerate((dir / "none").string(), [](const auto&) {}));
}

TEST(Walk, EntersDirectoriesThatAreNotLinksWhateverElseTheyAre) {
    using namespace tolvane::platform;
    const std::vector<std::pair<std::uint32_t, bool>> cases = {
        {kAttrDirectory, true},
        {kAttrDirectory | kAttrReadOnly, true},
        {kAttrDirectory | kAttrHidden, true},
        {kAttrDirectory | kAttrArchive, true},
        {kAttrDirectory | 0x800 /* compressed */ | 0x2000 /* not content indexed */, true},
        {kAttrDirectory | kAttrReparsePoint, false},
        {kAttrArchive, false},
        {kAttrNormal, false},
    };
    for (const auto& [attrs, enters] : cases) EXPECT_EQ(tolvane::EntersFolder(attrs), enters) << attrs;
}

// A walk's result with the tree's root replaced by "R", in walk order.
std::vector<std::string> Walk(const TempDir& dir, const std::string& sub, int* entries = nullptr) {
    std::vector<std::string> list;
    platform::FileSystem fs;
    const std::string root = dir.path().string();
    tolvane::FindScriptFiles(fs, root + "\\" + sub, ".txt", list, [&] { if (entries) ++*entries; });
    for (auto& p : list) p = "R" + p.substr(root.size());
    return list;
}

TEST(Walk, CollectsLowerCaseTxtDepthFirstAndSkipsDotsAndLinks) {
    TempDir dir;
    WriteBytes(dir / "s" / "a.txt", "");
    WriteBytes(dir / "s" / "B.TXT", "");
    WriteBytes(dir / "s" / "c.Txt", "");
    WriteBytes(dir / "s" / ".d.txt", "");
    WriteBytes(dir / "s" / "notes.txt.bak", "");
    WriteBytes(dir / "s" / "n1" / "n2" / "n3" / "deep.txt", "");
    WriteBytes(dir / "s" / ".svn" / "x.txt", "");
    WriteBytes(dir / "s" / "ro.txt", "");
    std::filesystem::permissions(dir / "s" / "ro.txt", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    WriteBytes(dir / "elsewhere" / "linked.txt", "");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "s" / "link");
    std::filesystem::create_directories(dir / "s" / "dir.txt" / "inner");
    WriteBytes(dir / "s" / "dir.txt" / "inner" / "i.txt", "");

    int entries = 0;
    auto list = Walk(dir, "s", &entries);
    std::sort(list.begin(), list.end());  // the file system's order is its own
    EXPECT_EQ(list, (std::vector<std::string>{"R\\s\\a.txt", "R\\s\\dir.txt", "R\\s\\dir.txt\\inner\\i.txt",
                                              "R\\s\\n1\\n2\\n3\\deep.txt", "R\\s\\ro.txt"}));
    EXPECT_GT(entries, 12);  // every entry, dot entries included, passes the hook
}

TEST(Walk, PutsAFoldersFilesWhereTheFolderWasMet) {
    TempDir dir;
    WriteBytes(dir / "s" / "sub" / "x.txt", "");
    WriteBytes(dir / "s" / "sub" / "y.txt", "");
    const auto list = Walk(dir, "s");
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(Walk(dir, "s\\"), list);   // with or without the trailing separator
    EXPECT_TRUE(Walk(dir, "missing").empty());
}

TEST(Walk, SurvivesADeepTree) {
    TempDir dir;
    std::filesystem::path p = dir / "s";
    for (int i = 0; i < 200; ++i) p /= "d";
    WriteBytes(p / "bottom.txt", "");
    const auto list = Walk(dir, "s");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].ends_with("\\d\\bottom.txt"));
}

TEST(Sources, FixedOrderAndQManageAppended) {
    TempDir dir;
    const std::string envir = "Mir200/Envir/";
    WriteBytes(dir / (envir + "Market_Def/m.txt"), "");
    WriteBytes(dir / (envir + "Robot_def/r.txt"), "");
    std::vector<std::string> list{"kept"};
    platform::FileSystem fs;
    const std::string root = dir.path().string() + "\\";
    tolvane::CollectScriptFiles(fs, root, list);
    EXPECT_EQ(list, (std::vector<std::string>{
                        "kept", root + "Mir200\\Envir\\Market_def\\m.txt",
                        root + "Mir200\\Envir\\Robot_def\\r.txt",
                        root + "Mir200\\Envir\\MapQuest_def\\QManage.txt"}));
}

TEST(Sources, ReadTheServerFolderAfreshForEachSource) {
    TempDir one, two;
    WriteBytes(one / "Mir200/Envir/Market_def/a.txt", "");
    WriteBytes(two / "Mir200/Envir/QuestDiary/b.txt", "");
    std::string root = one.path().string() + "\\";
    const std::string second = two.path().string() + "\\";
    std::vector<std::string> list;
    platform::FileSystem fs;
    // Another folder is chosen while the first source is being walked.
    tolvane::CollectScriptFiles(fs, root, list, [&] { root = second; });
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1], second + "Mir200\\Envir\\QuestDiary\\b.txt");
    EXPECT_EQ(list[2], second + "Mir200\\Envir\\MapQuest_def\\QManage.txt");
}

}  // namespace
