// The file layer and the walk: drive links, folder-name case, attributes, locks, the dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/messages.h"
#include "platform/platform.h"
#include "scan/collect.h"
#include "test_support.h"

namespace {

using namespace tolvane::testing;
namespace platform = tolvane::platform;
namespace system_text = tolvane::testing::system_text;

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

#ifndef _WIN32
// Windows-style paths reach the POSIX file system through Wine's drive links; Windows itself
// takes them as they are.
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

    platform::FileSystem fs;
    try {
        fs.WriteWholeFile("Q:\\Varr.txt", "data");
        ADD_FAILURE() << "written";
    } catch (const tolvane::FileError& e) {
        EXPECT_EQ(e.kind(), tolvane::FileErrorKind::Create);
        EXPECT_STREQ(e.what(), "Cannot create file \"Q:\\Varr.txt\". No such file or directory");
    }
}
#endif

TEST(Drives, AbsoluteAndRelativePaths) {
    TempDir dir;
    WriteBytes(dir / "x" / "f.txt", "abs");
    EXPECT_EQ(ReadVia((dir / "x").string() + "\\f.txt"), "abs");
    EXPECT_EQ(ReadVia((dir / "x" / ".." / "x" / "f.txt").string()), "abs");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(ReadVia("x\\f.txt"), "abs");
    // Absolute, as GetFullPathNameA gives it on Windows, as the file system names it elsewhere.
    EXPECT_EQ(OpenFailure("x\\none.txt"), "Cannot open file \"" + ShownBelow(ShownFolder(dir.path()), "x\\none.txt") +
                                               "\". " + system_text::NoFile());
    std::filesystem::current_path(old);
}

TEST(FolderCase, AnyLetterCaseFindsTheFile) {
    TempDir dir;
    WriteBytes(dir / "Envir" / "Market_Def" / "QFunction-0.txt", "q");
    EXPECT_EQ(ReadVia(dir.path().string() + "\\envir\\market_def\\Qfunction-0.txt"), "q");
}

#ifndef _WIN32
// Only a case-sensitive file system can hold folders that differ in case alone.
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

// Names that are not UTF-8 (GBK, from a tree unpacked from a Chinese Windows) show decoded,
// also inside a message whose system text is UTF-8.
TEST(FileNames, DecodeToUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"/s/a\xE4\xB8\xAD.txt", "/s/a\xE4\xB8\xAD.txt"},  // UTF-8 stays
        {"/s/a\xD6\xD0.txt", "/s/a\xE4\xB8\xAD.txt"},       // GBK 中
        {"/s/\x81\x40x.txt", "/s/\xE4\xB8\x82x.txt"},       // a second byte in the ASCII range: 丂
        {"Cannot open file \"/s/\xD6\xD0.txt\". \xE6\xB2\xA1\xE6\x9C\x89",  // and the system's 没有
         "Cannot open file \"/s/\xE4\xB8\xAD.txt\". \xE6\xB2\xA1\xE6\x9C\x89"},
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(platform::DecodeFileName(bytes), shown) << bytes;
}

// A backslash is a character of a Linux name, not a separator: a listing gives it as the NUL
// the engine's paths spell it with, and that path leads to the file, its folder too; it is
// shown as the backslash it is. The "\" of a path still separates, as on Windows.
TEST(FileNames, ABackslashIsPartOfAName) {
    TempDir dir;
    WriteBytes(dir / "a\\b" / "back\\slash.txt", "literal");
    WriteBytes(dir / "a" / "b" / "back" / "slash.txt", "nested");
    const std::string root = dir.path().string() + "\\";
    std::vector<std::string> names;
    platform::FileSystem fs;
    fs.Enumerate(root + std::string("a\0b", 3), [&](const platform::DirEntry& e) { names.push_back(e.name); });
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", std::string("back\0slash.txt", 14)}));
    const std::string literal = root + std::string("a\0b\\back\0slash.txt", 18);
    EXPECT_EQ(ReadVia(literal), "literal");
    EXPECT_EQ(ReadVia(root + "a\\b\\back\\slash.txt"), "nested");
    EXPECT_EQ(fs.NativePath(literal), dir.path().string() + "/a\\b/back\\slash.txt");
    EXPECT_EQ(platform::DecodeFileName(std::string("a\0b/back\0slash.txt", 18)), "a\\b/back\\slash.txt");
    EXPECT_EQ(platform::EnginePathOfNative("/x/a\\b"), std::string("/x/a\0b", 6));
}
#endif

TEST(Files, LockedDirectoryAndMissing) {
    TempDir dir;
    WriteBytes(dir / "locked.txt", "x");
    std::filesystem::create_directories(dir / "folder.txt");
    const std::string root = dir.path().string() + "\\";
    const std::string shown = ShownFolder(dir.path());

    {
        HeldFile writer(dir / "locked.txt", HeldFile::Writing);  // another program writes it
        ASSERT_TRUE(writer.held());
        EXPECT_EQ(OpenFailure(root + "locked.txt"),
                  "Cannot open file \"" + shown + "locked.txt\". " + system_text::InUse());
    }
    {
        HeldFile reader(dir / "locked.txt", HeldFile::Reading);  // readers share
        ASSERT_TRUE(reader.held());
        EXPECT_EQ(ReadVia(root + "locked.txt"), "x");
    }
    EXPECT_EQ(ReadVia(root + "locked.txt"), "x");

    EXPECT_EQ(OpenFailure(root + "folder.txt"),
              "Cannot open file \"" + shown + "folder.txt\". " + system_text::IsAFolder());
    EXPECT_EQ(OpenFailure(root + "none\\x.txt"),
              "Cannot open file \"" + ShownBelow(shown, "none\\x.txt") + "\". " + system_text::NoFolder());
    EXPECT_EQ(OpenFailure(root + "none.txt"),
              "Cannot open file \"" + shown + "none.txt\". " + system_text::NoFile());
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
    ServerPlace place;
    platform::FileSystem fs;
    fs.WriteWholeFile(place.DumpPath(), "LONGER CONTENT\r\n");
    fs.WriteWholeFile(place.DumpPath(), "P1\r\n");
    EXPECT_EQ(ReadBytes(place.DumpFile()), "P1\r\n");

    {
        HeldFile reader(place.DumpFile(), HeldFile::Reading);  // even a reader keeps it from being created
        ASSERT_TRUE(reader.held());
        auto [kind, text] = WriteFailure(place.DumpPath());
        EXPECT_EQ(kind, tolvane::FileErrorKind::Create);
        EXPECT_EQ(text, "Cannot create file \"" + place.ShownDump() + "\". " + system_text::InUse());
    }
    EXPECT_EQ(ReadBytes(place.DumpFile()), "P1\r\n");  // left as it was

    const std::string inMissingFolder =
        place.DumpPath().substr(0, place.DumpPath().size() - 8) + "none\\Varr.txt";
    auto [kind, text] = WriteFailure(inMissingFolder);
    EXPECT_EQ(kind, tolvane::FileErrorKind::Create);
    const std::string shownDump = place.ShownDump();
    EXPECT_EQ(text, "Cannot create file \"" + ShownBelow(shownDump.substr(0, shownDump.size() - 8), "none\\Varr.txt") +
                        "\". " + system_text::NoFolder());
}

#ifdef _WIN32
TEST(Files, ShareModes) {
    // What another handle's access and sharing do to our reading (which shares reading only)
    // and to writing the dump (which shares nothing).
    struct Case {
        const char* what;
        DWORD access, share;
        bool canRead, canWrite;
    };
    const Case cases[] = {
        {"writer sharing nothing", GENERIC_WRITE, 0, false, false},
        {"writer sharing reading", GENERIC_WRITE, FILE_SHARE_READ, false, false},
        {"writer sharing everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false, false},
        {"reader sharing reading", GENERIC_READ, FILE_SHARE_READ, true, false},
        {"reader sharing nothing", GENERIC_READ, 0, false, false},
    };
    TempDir dir;
    const std::string path = (dir / "f.txt").string();
    for (const Case& c : cases) {
        WriteBytes(dir / "f.txt", "x");
        HANDLE other = CreateFileA(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE) << c.what;
        EXPECT_EQ(OpenFailure(path) == "(opened)", c.canRead) << c.what;
        EXPECT_EQ(WriteFailure(path).second == "(written)", c.canWrite) << c.what;
        CloseHandle(other);
    }
}
#endif

TEST(ErrorText, HasNoTrailingFullStopOrBreak) {
#ifdef _WIN32
    // FormatMessageA's texts end in a full stop and CR LF; only that tail goes.
    for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                             ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
        char* raw = nullptr;
        ASSERT_NE(FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<char*>(&raw), 0, nullptr),
                  0u);
        const std::string full = raw;
        LocalFree(raw);
        const std::string text = platform::SystemErrorText(static_cast<int>(code));
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_EQ(full.rfind(text, 0), 0u) << code;
        const char last = text.back();
        EXPECT_TRUE(last != '.' && last != ' ' && static_cast<unsigned char>(last) >= 0x20) << code;
        EXPECT_EQ(full.substr(text.size()).find_first_not_of(". \t\r\n"), std::string::npos) << code;
    }
#else
    tolvane::testing::EnvGuard env;
    env.Set("LC_ALL", "C");
    EXPECT_EQ(platform::SystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::SystemErrorText(EACCES), "Permission denied");
#endif
}

std::uint32_t AttributesOf(const std::filesystem::path& dir, const std::string& name) {
    std::uint32_t found = ~0u;
    platform::FileSystem().Enumerate(dir.string(), [&](const platform::DirEntry& e) {
        if (e.name == name) found = e.attributes;
    });
    return found;
}

#ifndef _WIN32
// The POSIX side makes the attribute word up: links are reparse points, dot names are hidden.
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
#else
// Windows reports the word itself; Enumerate passes it on unchanged.
TEST(Enumerate, AttributeWords) {
    TempDir dir;
    WriteBytes(dir / "f.txt", "");
    WriteBytes(dir / "ro.txt", "");
    WriteBytes(dir / "hidden.txt", "");
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::create_directories(dir / "hidden");
    const auto set = [&](const char* name, DWORD attrs) {
        ASSERT_TRUE(SetFileAttributesA((dir / name).string().c_str(), attrs)) << name;
    };
    set("ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    set("hidden.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    set("hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(AttributesOf(dir.path(), "f.txt"), 32u);
    EXPECT_EQ(AttributesOf(dir.path(), "ro.txt"), 33u);
    EXPECT_EQ(AttributesOf(dir.path(), "hidden.txt"), 34u);
    EXPECT_EQ(AttributesOf(dir.path(), "sub"), 16u);
    EXPECT_EQ(AttributesOf(dir.path(), "hidden"), 18u);
    EXPECT_EQ(AttributesOf(dir.path(), "."), 16u);
    for (const char* name : {"f.txt", "ro.txt", "hidden.txt", "sub", "hidden"})
        EXPECT_EQ(AttributesOf(dir.path(), name), GetFileAttributesA((dir / name).string().c_str())) << name;
    EXPECT_FALSE(platform::FileSystem().Enumerate((dir / "none").string(), [](const auto&) {}));
}
#endif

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
#ifndef _WIN32
    WriteBytes(dir / "elsewhere" / "linked.txt", "");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "s" / "link");
#endif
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

#ifdef _WIN32
// Marked folders are walked like plain ones. Wine keeps the hidden and system bits of a folder
// but drops its read-only bit; Windows keeps all three.
TEST(Walk, EntersMarkedFolders) {
    TempDir dir;
    const std::vector<std::pair<const char*, DWORD>> marks = {
        {"hidden", FILE_ATTRIBUTE_HIDDEN},
        {"system", FILE_ATTRIBUTE_SYSTEM},
        {"readonly", FILE_ATTRIBUTE_READONLY},
        {"all", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
    };
    std::vector<std::string> expected;
    for (const auto& [name, mark] : marks) {
        WriteBytes(dir / "s" / name / "inner" / "x.txt", "");
        const std::string folder = (dir / "s" / name).string();
        ASSERT_TRUE(SetFileAttributesA(folder.c_str(), mark | FILE_ATTRIBUTE_DIRECTORY));
        expected.push_back(std::string("R\\s\\") + name + "\\inner\\x.txt");
    }
    EXPECT_NE(AttributesOf(dir / "s", "hidden"), 16u);  // the walk did meet a marked folder
    auto list = Walk(dir, "s");
    std::sort(list.begin(), list.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list, expected);
}
#endif

TEST(Walk, SurvivesADeepTree) {
    TempDir dir;
    std::filesystem::path p = dir / "s";
#ifdef _WIN32
    // Windows' ANSI calls end at MAX_PATH (260 bytes), which bounds the depth there.
    const int depth = static_cast<int>(MAX_PATH - 20 - p.string().size()) / 2;
#else
    const int depth = 200;
#endif
    for (int i = 0; i < depth; ++i) p /= "d";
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

namespace {

// A file written in a folder made after the watch began, below a watched tree, is seen once
// the changes have been quiet for a while, and named; a folder outside the watch is not.
TEST(FolderWatcher, SeesAFileWrittenInANewFolder) {
    TempDir tmp;
    std::filesystem::create_directories(tmp / "tree");
    std::filesystem::create_directories(tmp / "other");
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::vector<std::string> named;
    platform::FolderWatcher watcher({{(tmp / "tree").string(), true}}, [&](platform::FolderChanges changes) {
        std::lock_guard lock(mutex);
        named.insert(named.end(), changes.paths.begin(), changes.paths.end());
        ++calls;
    }, 100);
    ASSERT_TRUE(watcher.Watching());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    WriteBytes(tmp / "other" / "x.txt", "MOV P1 1\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(calls.load(), 0);
    std::filesystem::create_directories(tmp / "tree" / "new");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int afterFolder = calls.load();
    EXPECT_GE(afterFolder, 1);
    WriteBytes(tmp / "tree" / "new" / "a.txt", "MOV P1 1\r\n");
    for (int i = 0; i < 100 && calls.load() == afterFolder; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GT(calls.load(), afterFolder);
    {
        const std::string file = platform::FileSystem().NativePath((tmp / "tree" / "new" / "a.txt").string());
        std::lock_guard lock(mutex);
        EXPECT_NE(std::find(named.begin(), named.end(), file), named.end()) << file;
    }

    // Changes that never stop for long are still told, every two seconds or so.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int beforeStream = calls.load();
    for (int i = 0; i < 70; ++i) {
        WriteBytes(tmp / "tree" / "new" / "a.txt", "MOV P1 " + std::to_string(i) + "\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(calls.load(), beforeStream);

#ifndef _WIN32
    // The tree moved away and made again is watched again. (On Windows the watch follows the
    // folder it was given; the window's comparison on activation sees the new one.)
    std::filesystem::rename(tmp / "tree", tmp / "tree.old");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::filesystem::create_directories(tmp / "tree");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int afterMove = calls.load();
    WriteBytes(tmp / "tree" / "b.txt", "MOV P1 1\r\n");
    for (int i = 0; i < 100 && calls.load() == afterMove; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GT(calls.load(), afterMove);
#endif
}

}  // namespace
