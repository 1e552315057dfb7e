// Hostile trees and failing outputs: nothing hangs, nothing is lost silently, every failure is
// named. Special files, sizes, locks, deep trees, folders that cannot be listed, the dump's
// replacement, standard output, the user's language and control characters in text output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/icu_text.h"
#endif

#include "core/display_text.h"
#include "core/messages.h"
#include "platform/platform.h"
#include "scan/collect.h"
#include "scan/variable_scan.h"
#include "test_support.h"
#include "triggers/item_triggers.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_SANITIZED 1
#endif
#endif

namespace {

using namespace tolvane::testing;
namespace platform = tolvane::platform;
namespace system_text = tolvane::testing::system_text;

std::string OpenFailure(const std::string& path) {
    platform::FileSystem fs;
    std::string buffer;
    try {
        fs.ReadWholeFile(path, buffer);
    } catch (const tolvane::FileError& e) {
        EXPECT_EQ(e.kind(), tolvane::FileErrorKind::Open);
        return e.what();
    }
    return "(read " + std::to_string(buffer.size()) + " bytes)";
}

// ---------------------------------------------------------------------------------------
// Control characters in text output.

TEST(MarkControls, ShowsC0ButTabDelAndC1AsTheMark) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain \t text", "plain \t text"},
        {"\x1b]0;title\x07", "?]0;title?"},
        {std::string("a\0b", 3), "a?b"},
        {"\r\n\x7f", "???"},
        {"\xC2\x9B" "31m \xC2\x80\xC2\x9F", "?31m ??"},   // C1 controls as UTF-8
        {"\xC2\xA0 \xC2\xBF", "\xC2\xA0 \xC2\xBF"},        // U+00A0 and U+00BF stay
        {"积分 \xEF\xBF\xBD", "积分 \xEF\xBF\xBD"},
        {"\x9B" "2J \x85 \xFF \xE7\xA7", "?2J ? \xFF \xE7\xA7"},  // lone bytes: only 0x80-0x9F
    };
    for (const Case& c : cases) EXPECT_EQ(tolvane::MarkControls(c.in, "?"), c.out) << c.in;
    EXPECT_EQ(tolvane::MarkControls("a\x1b", tolvane::kReplacementCharacter), "a\xEF\xBF\xBD");
}

// ---------------------------------------------------------------------------------------
// Reading: what is not a regular file is refused before it is opened; so is a file too large.

struct SpecialRead {
    const char* name;
    // Makes the entry in `dir` and returns its name there, or "" where the case cannot be made.
    std::function<std::string(const TempDir& dir)> make;
    std::string reason;
};

std::string MakeSparse(const TempDir& dir, const std::string& name, std::uintmax_t size) {
    WriteBytes(dir / name, "");
    std::filesystem::resize_file(dir / name, size);
    return name;
}

const SpecialRead kSpecialReads[] = {
    {"TooLarge", [](const TempDir& d) { return MakeSparse(d, "big.txt", tolvane::kLargestScriptFile + 1); },
     std::string(tolvane::kFileTooLarge)},
#ifndef _WIN32
    {"Fifo",
     [](const TempDir& d) { return mkfifo((d / "x.txt").c_str(), 0644) == 0 ? "x.txt" : ""; },
     std::string(tolvane::kNotARegularFile)},
    {"LinkToDevZero",
     [](const TempDir& d) {
         std::filesystem::create_symlink("/dev/zero", d / "zero.txt");
         return "zero.txt";
     },
     std::string(tolvane::kNotARegularFile)},
    {"Socket",
     [](const TempDir& d) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = (d / "s.txt").string();
         if (path.size() >= sizeof address.sun_path) return std::string();  // a long temp folder
         path.copy(address.sun_path, path.size());
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         const bool made = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(s);
         return made ? std::string("s.txt") : std::string();
     },
     std::string(tolvane::kNotARegularFile)},
#else
    {"Device", [](const TempDir&) { return std::string("\\\\.\\NUL"); }, std::string(tolvane::kNotARegularFile)},
#endif
};

void PrintTo(const SpecialRead& c, std::ostream* os) { *os << c.name; }

class SpecialFiles : public ::testing::TestWithParam<SpecialRead> {};

TEST_P(SpecialFiles, AreNamedAndNeverRead) {
    TempDir dir;
    const std::string name = GetParam().make(dir);
    if (name.empty()) GTEST_SKIP() << "the entry cannot be made here";
    const bool absolute = name.rfind("\\\\", 0) == 0;
    const std::string path = absolute ? name : dir.path().string() + "\\" + name;
    const std::string shown = absolute ? name : ShownFolder(dir.path()) + name;
    EXPECT_EQ(OpenFailure(path), "Cannot open file \"" + shown + "\". " + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecialFiles, ::testing::ValuesIn(kSpecialReads),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Deep trees: walked and read below PATH_MAX (Linux) or reported (MAX_PATH, Windows' ANSI API).

#ifndef _WIN32
// Makes `levels` folders of 30-character names below `top`, relative to open handles, and
// returns the handle of the deepest.
int MakeDeepFolders(const std::filesystem::path& top, int levels) {
    std::filesystem::create_directories(top);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string name(30, 'd');
    for (int i = 0; i < levels && fd >= 0; ++i) {
        mkdirat(fd, name.c_str(), 0755);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    return fd;
}

TEST(DeepTree, IsWalkedAndReadPastPathMax) {
    ServerPlace place;
    const auto quest = place.Server() / "Mir200" / "Envir" / "QuestDiary";
    // GNU rm walks relative to handles too; std::filesystem would stop at PATH_MAX.
    struct Remove {
        std::filesystem::path top;
        ~Remove() { EXPECT_EQ(std::system(("rm -rf '" + top.string() + "'").c_str()), 0); }
    } remove{quest};
    const int bottom = MakeDeepFolders(quest, 300);  // about 9,300 bytes of path
    ASSERT_GE(bottom, 0);
    const int file = openat(bottom, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "MOV P77 1\r\n", 11), 11);
    close(file);
    close(bottom);
    WriteBytes(place.Server() / "Mir200/Envir/MapQuest_def/QManage.txt", "MOV P1 1\r\n");

    tolvane::ScanState state(platform::CollationFor(""));
    state.ServerRoot = place.Root();
    const auto r = tolvane::RunVariableScan(state, std::nullopt);
    EXPECT_TRUE(r.messages.empty()) << r.messages[0].substr(0, 300);
    ASSERT_TRUE(r.filled);
    EXPECT_EQ(r.table.columns[5], (std::vector<std::string>{"P1", "P77"}));
    ASSERT_EQ(state.ScriptFiles.size(), 2u);
    EXPECT_GT(platform::FullPath(state.ScriptFiles[0]).size(), 9000u);
}
#else
TEST(DeepTree, PastMaxPathReportsTheSystemsError) {
    TempDir dir;
    std::filesystem::path p = dir / "s";
    while (p.string().size() < MAX_PATH + 40) p /= "dddddddddd";
    std::error_code ec;
    std::filesystem::create_directories(p, ec);  // the wide API goes past MAX_PATH
    if (ec) GTEST_SKIP() << "cannot make a folder past MAX_PATH here: " << ec.message();
    WriteBytes(p / "x.txt", "MOV P1 1\r\n");
    std::vector<std::string> list;
    platform::FileSystem fs;
    const auto failure = tolvane::FindScriptFiles(fs, (dir / "s").string(), ".txt", list);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->rfind("Cannot open folder \"" + dir.path().string() + "\\s\\dddddddddd", 0), 0u) << *failure;
    EXPECT_TRUE(failure->ends_with("\". " + platform::SystemErrorText(ERROR_FILENAME_EXCED_RANGE))) << *failure;
}
#endif

// ---------------------------------------------------------------------------------------
// Locks: readers share; a writer's lock of any kind keeps the scan out, any lock the dump.

#ifndef _WIN32
struct LockKind {
    const char* name;
    std::function<bool(int fd)> take;  // on a descriptor open for reading and writing
    bool keepsReadersOut;
};

bool RecordLock(int fd, int command, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, command, &lock) == 0;
}

const LockKind kLockKinds[] = {
    {"FlockExclusive", [](int fd) { return flock(fd, LOCK_EX) == 0; }, true},
    {"FlockShared", [](int fd) { return flock(fd, LOCK_SH) == 0; }, false},
    {"FcntlWrite", [](int fd) { return RecordLock(fd, F_SETLK, F_WRLCK); }, true},
    {"FcntlRead", [](int fd) { return RecordLock(fd, F_SETLK, F_RDLCK); }, false},
    {"Lockf", [](int fd) { return lockf(fd, F_TLOCK, 0) == 0; }, true},
    {"OpenFileDescriptionWrite", [](int fd) { return RecordLock(fd, F_OFD_SETLK, F_WRLCK); }, true},
    {"OpenFileDescriptionRead", [](int fd) { return RecordLock(fd, F_OFD_SETLK, F_RDLCK); }, false},
};

void PrintTo(const LockKind& k, std::ostream* os) { *os << k.name; }

// Another program that holds a lock of a kind on a file for the life of the object. A child
// process, since closing any descriptor of a file drops this process's own record locks.
class LockingProcess {
public:
    LockingProcess(const std::filesystem::path& file, const LockKind& kind) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(release[1]);  // so that the parent's close is the end of the pipe
            const int fd = open(file.c_str(), O_RDWR);
            const char ok = fd >= 0 && kind.take(fd) ? 1 : 0;
            char byte;
            if (write(ready[1], &ok, 1) == 1) (void)!read(release[0], &byte, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        pid_ = pid;
        char ok = 0;
        held_ = pid > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
    }
    ~LockingProcess() {
        if (release_ >= 0) close(release_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

class Locks : public ::testing::TestWithParam<LockKind> {};

TEST_P(Locks, WritersKeepTheScanOutAndAnyLockKeepsTheDump) {
    TempDir dir;
    WriteBytes(dir / "f.txt", "old");
    const std::string path = dir.path().string() + "\\f.txt";
    const std::string shown = ShownFolder(dir.path()) + "f.txt";
    LockingProcess other(dir / "f.txt", GetParam());
    ASSERT_TRUE(other.held());
    if (GetParam().keepsReadersOut)
        EXPECT_EQ(OpenFailure(path), "Cannot open file \"" + shown + "\". " + system_text::InUse());
    else
        EXPECT_EQ(OpenFailure(path), "(read 3 bytes)");
    try {
        platform::FileSystem().WriteWholeFile(path, "new");
        ADD_FAILURE() << "replaced while locked";
    } catch (const tolvane::FileError& e) {
        EXPECT_STREQ(e.what(), ("Cannot create file \"" + shown + "\". " + system_text::InUse()).c_str());
    }
    EXPECT_EQ(ReadBytes(dir / "f.txt"), "old");
}

INSTANTIATE_TEST_SUITE_P(Kinds, Locks, ::testing::ValuesIn(kLockKinds),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

// ---------------------------------------------------------------------------------------
// The dump: written beside its target and renamed over it.

TEST(DumpReplacement, LeavesNothingBesideTheTarget) {
    TempDir dir;
    WriteBytes(dir / "Varr.txt", "OLD CONTENT THAT IS LONGER\r\n");
    platform::FileSystem fs;
    fs.WriteWholeFile((dir / "Varr.txt").string(), "P1\r\n");
    EXPECT_EQ(ReadBytes(dir / "Varr.txt"), "P1\r\n");
    fs.WriteWholeFile((dir / "new.txt").string(), "");
    EXPECT_EQ(ReadBytes(dir / "new.txt"), "");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Varr.txt", "new.txt"}));
}

#ifndef _WIN32
TEST(DumpReplacement, AFailedWriteKeepsTheOldFileAndNamesFileAndReason) {
    TempDir dir;
    WriteBytes(dir / "Varr.txt", "OLD\r\n");
    // A file size limit makes the write fail part way, as a full disk does.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        platform::FileSystem().WriteWholeFile((dir / "Varr.txt").string(), std::string(5000, 'x'));
    } catch (const tolvane::FileError& e) {
        EXPECT_EQ(e.kind(), tolvane::FileErrorKind::Write);
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, "Cannot write file \"" + ShownFolder(dir.path()) + "Varr.txt\". File too large");
    EXPECT_EQ(ReadBytes(dir / "Varr.txt"), "OLD\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(DumpReplacement, FollowsALinkAndKeepsTheMode) {
    TempDir dir;
    WriteBytes(dir / "real" / "names.txt", "OLD\r\n");
    std::filesystem::permissions(dir / "real" / "names.txt", std::filesystem::perms(0640));
    std::filesystem::create_symlink("real/names.txt", dir / "Varr.txt");
    std::filesystem::create_symlink(dir / "real" / "later.txt", dir / "dangling.txt");
    platform::FileSystem fs;
    fs.WriteWholeFile((dir / "Varr.txt").string(), "P1\r\n");
    fs.WriteWholeFile((dir / "dangling.txt").string(), "P2\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "Varr.txt"));
    EXPECT_EQ(ReadBytes(dir / "real" / "names.txt"), "P1\r\n");
    EXPECT_EQ(std::filesystem::status(dir / "real" / "names.txt").permissions(), std::filesystem::perms(0640));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling.txt"));
    EXPECT_EQ(ReadBytes(dir / "real" / "later.txt"), "P2\r\n");
}
#endif

// ---------------------------------------------------------------------------------------
// Names too long for the system's sort call are refused with a message, never sorted wrongly.

class ShortNamesOnly final : public platform::Collation {
public:
    std::string Key(std::string_view name) const override {
        if (name.size() > 12) throw tolvane::NameTooLong(name.size());
        return inner_->Key(name);
    }

private:
    std::shared_ptr<const platform::Collation> inner_ = platform::CollationFor("");
};

TEST(NameTooLong, StopsTheScanAndTheListingWithTheFile) {
    ServerPlace place;
    const auto envir = place.Server() / "Mir200" / "Envir";
    WriteBytes(envir / "Market_def" / "a.txt", "MOV P1 1\r\n");
    WriteBytes(envir / "Market_def" / "b.txt", "MOV P12345678901234 1\r\n");
    WriteBytes(envir / "MapQuest_def" / "QManage.txt", "MOV P2 1\r\n");
    tolvane::ScanState state(std::make_shared<ShortNamesOnly>());
    state.ServerRoot = place.Root();
    const auto r = tolvane::RunVariableScan(state, std::nullopt);
    EXPECT_FALSE(r.filled);
    EXPECT_EQ(r.messages, std::vector<std::string>{"Cannot sort a name of 15 bytes from \"" +
                                                   place.Shown("Mir200/Envir/Market_def/b.txt") + "\"."});

    // The listing sorts whole lines.
    WriteBytes(envir / "Market_def" / "Qfunction-0.txt", "[@main]\r\n");
    EXPECT_TRUE(tolvane::ListItemTriggers(place.Root(), std::make_shared<ShortNamesOnly>()).ok);
    WriteBytes(envir / "Market_def" / "Qfunction-0.txt", "[@main]\r\n[@StdModeFunc1] a line\r\n");
    const auto listing = tolvane::ListItemTriggers(place.Root(), std::make_shared<ShortNamesOnly>());
    EXPECT_FALSE(listing.ok);
    EXPECT_EQ(listing.message.value_or(""), "Cannot sort a name of 22 bytes from \"" +
                                                place.Shown("Mir200/Envir/Market_def/Qfunction-0.txt") + "\".");
}

#ifndef _WIN32
// ICU takes 32-bit lengths: long texts go through it in pieces, which must join to exactly
// what one call gives. Small pieces show that without gigabytes.
TEST(Pieces, DecodingAndKeysJoinToWhatOneCallGives) {
    const std::string gbk = "\xBB\xFD\xB7\xD6 P10 \xA3\xC1\xA3\xE1 \x81 ab\xB0\x61 \xFF\xFE \xB4\xAB\xCB\xCD";
    const std::vector<std::string> names = {
        "", "P10", "p10", std::string(40, 'A') + "z", gbk, "\xA3\xC1" + std::string(20, 'x'),
        "HUMAN \xBB\xFD\xB7\xD6", std::string(17, '\x81'), "a\x80\x80\xC0",
    };
    for (const auto mode : {platform::Undecodable::Private, platform::Undecodable::Replacement})
        for (std::size_t piece : {1, 2, 3, 5, 64})
            for (const std::string& text : names)
                EXPECT_EQ(platform::icu::DecodeScriptText(text, mode, piece), platform::DecodeScriptText(text, mode))
                    << piece << " " << text;
    for (const char* locale : {"", "zh_CN"}) {
        const auto whole = platform::CollationFor(locale);
        for (std::size_t piece : {2, 3, 7}) {
            const auto pieces = platform::icu::CollationFor(locale, piece);
            for (const std::string& name : names)
                EXPECT_EQ(pieces->Key(name), whole->Key(name)) << locale << " " << piece << " " << name;
        }
    }
}
#endif

// ---------------------------------------------------------------------------------------
// The system's texts arrive in the user's language and as UTF-8.

#ifndef _WIN32
bool HasLocale(const char* name) {
    locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
    if (loc) freelocale(loc);
    return loc != static_cast<locale_t>(0);
}

TEST(SystemText, ComesInTheUsersLanguageAsUtf8) {
    if (!HasLocale("zh_CN.UTF-8")) GTEST_SKIP() << "the zh_CN.UTF-8 locale is not generated";
    EnvGuard env;
    env.Set("LANGUAGE", std::nullopt);
    env.Set("LC_ALL", "zh_CN.UTF-8");
    EXPECT_EQ(platform::SystemErrorText(ENOENT), "没有那个文件或目录");
    EXPECT_EQ(platform::SystemErrorText(EACCES), "权限不够");
    env.Set("LC_ALL", std::nullopt);
    env.Set("LANG", "zh_CN.UTF-8");
    env.Set("LC_MESSAGES", "C");
    EXPECT_EQ(platform::SystemErrorText(ENOENT), "No such file or directory");
}
#else
TEST(SystemText, ComesInTheUsersLanguageAsUtf8) {
    const std::string shown = platform::DecodeFileName(platform::SystemErrorText(ERROR_FILE_NOT_FOUND));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.find("\xEF\xBF\xBD"), std::string::npos) << shown;  // decoded, nothing lost
}
#endif

// ---------------------------------------------------------------------------------------
// The CLI against hostile trees and outputs, each run under a time limit, so that a hang
// fails the test instead of stopping the run.

#ifndef _WIN32
struct CliRun {
    int code = -1;
    std::string out, err;
};

// `stdoutTo`: a file of the test when empty, else a shell redirection target ("/dev/full",
// "&-" to close it). `prefix` goes before the program (a user switch, a limit).
CliRun RunCli(const std::string& args, const std::string& stdoutTo = "", const std::string& env = "LC_ALL=C.UTF-8",
              const std::string& prefix = "") {
    TempDir tmp;
    const auto out = tmp / "out", err = tmp / "err";
    const std::string to = stdoutTo.empty() ? "'" + out.string() + "'" : stdoutTo;
    const std::string cmd = "env " + env + " " + prefix + " timeout 60 '" + std::string(TOLVANE_CLI) + "' " + args +
                            " >" + to + " 2>'" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    CliRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), ReadBytes(err)};
    EXPECT_NE(r.code, 124) << "timed out: " << args;
    return r;
}

std::string Q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

struct HostileCase {
    const char* name;
    std::function<void(const std::filesystem::path& server, const std::filesystem::path& tmp)> make;
    std::string args;      // {S}: the server folder, {T}: a folder of the test
    std::string stdoutTo;  // see RunCli
    int code;
    std::string err;  // {S} and {T} as messages show them
    std::string outHas = {};
    std::string env = {};  // more of the environment, {T} filled in
};

void Scripts(const std::filesystem::path& s) {
    WriteBytes(s / "Mir200/Envir/Market_def/a.txt", "MOV P1 1\r\n");
    WriteBytes(s / "Mir200/Envir/MapQuest_def/QManage.txt", "MOV P2 1\r\n");
}

void Fifo(const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
}

// The path of 401 folders named "d", one level past what a walk enters.
std::string TooDeepPath() {
    std::string shown;
    for (int i = 0; i < 401; ++i) shown += "/d";
    return shown;
}

void DeepFolders(const std::filesystem::path& folder) {
    std::filesystem::path p = folder;
    for (int i = 0; i < 401; ++i) p /= "d";
    WriteBytes(p / "deep.txt", "MOV P9 1\r\n");
}

const HostileCase kHostileCases[] = {
    {"DeepTreeStopsTheScan", [](auto s, auto) { Scripts(s); DeepFolders(s / "Mir200/Envir/QuestDiary"); },
     "vars {S}", "", 1,
     "tolvane-cli: Cannot open folder \"{S}Mir200/Envir/QuestDiary" + TooDeepPath() +
         "\". Too deep: more than 400 levels of folders.\n"},
    {"DeepTreeIsAFindingOfTheIndex", [](auto s, auto) { Scripts(s); DeepFolders(s / "Mir200/Envir/QuestDiary"); },
     "free P --count 3 {S}", "", 1,
     "tolvane-cli: Cannot open folder \"{S}Mir200/Envir/QuestDiary" + TooDeepPath() +
         "\". Too deep: more than 400 levels of folders.\n"
         "tolvane-cli: the index is incomplete: what could not be read is not in it.\n",
     "0, 3-4\n"},
    {"NothingIsReadOutsideTheServer",
     [](auto s, auto t) {
         WriteBytes(t / "secret/s.txt", "MOV P7 1\r\n");
         WriteBytes(s / "Mir200/Envir/QuestDiary/a.txt", "[@a]\r\n#ACT\r\nMOV P1 1\r\n#CALL [\\lnk\\s.txt] @x\r\n");
         std::filesystem::create_directory_symlink(t / "secret", s / "Mir200/Envir/QuestDiary/lnk");
         std::filesystem::create_symlink(t / "secret/s.txt", s / "Mir200/Envir/QuestDiary/b.txt");
     },
     "where P7 {S}", "", 1,
     "tolvane-cli: Not read: \"{S}Mir200/Envir/QuestDiary/b.txt\" leads to \"{T}secret/s.txt\", outside the server folder.\n"
     "tolvane-cli: Not read in full: \"{S}Mir200/Envir/QuestDiary/lnk\" is a link to a folder, which the index does not enter.\n"
     "tolvane-cli: Not read: \"{S}Mir200/Envir/QuestDiary/lnk/s.txt\" leads to \"{T}secret/s.txt\", outside the server folder. "
     "(the include at line 4 of \"{S}Mir200/Envir/QuestDiary/a.txt\")\n"
     "tolvane-cli: the index is incomplete: what could not be read is not in it.\n",
     "P7: not used\n"},
    {"ByteOrderMarkNulAndUtf16",
     [](auto s, auto) {
         WriteBytes(s / "Mir200/Envir/QuestDiary/bom.txt", "\xEF\xBB\xBF[@main]\r\n#ACT\r\nMOV P1 1\r\n");
         WriteBytes(s / "Mir200/Envir/QuestDiary/nul.txt", std::string("[@main]\r\n#ACT\r\nMOV P2 1\0MOV P3 1\r\n", 30));
         WriteBytes(s / "Mir200/Envir/QuestDiary/u16.txt", std::string("\xFF\xFE[\0@\0", 6));
     },
     "free P --count 3 {S}", "", 1,
     "tolvane-cli: Not read in full: \"{S}Mir200/Envir/QuestDiary/nul.txt\" holds a NUL byte at line 3, and nothing after it is read.\n"
     "tolvane-cli: Not read in full: \"{S}Mir200/Envir/QuestDiary/u16.txt\" is UTF-16 text, and scripts are read as GBK.\n"
     "tolvane-cli: the index is incomplete: what could not be read is not in it.\n",
     "0, 3-4\n"},
    {"FifoScript", [](auto s, auto) { Scripts(s); Fifo(s / "Mir200/Envir/QuestDiary/x.txt"); },
     "vars --json {S}", "", 1,
     "tolvane-cli: Cannot open file \"{S}Mir200/Envir/QuestDiary/x.txt\". Not a regular file.\n"},
    {"FifoTriggerFile", [](auto s, auto) { Fifo(s / "Mir200/Envir/Market_def/Qfunction-0.txt"); },
     "triggers {S}", "", 1,
     "tolvane-cli: Cannot open file \"{S}Mir200/Envir/Market_def/Qfunction-0.txt\". Not a regular file.\n"},
    {"FifoDump", [](auto s, auto t) { Scripts(s); Fifo(t / "dump"); },
     "vars --dump {T}dump {S}", "", 1, "tolvane-cli: Cannot create file \"{T}dump\". Not a regular file.\n",
     "P变量 (2)\n  P1  P2\n"},
    {"DevFullDump", [](auto s, auto) { Scripts(s); }, "vars --dump /dev/full {S}", "", 1,
     "tolvane-cli: Cannot create file \"/dev/full\". Not a regular file.\n"},
    {"FolderDump", [](auto s, auto t) { Scripts(s); std::filesystem::create_directories(t / "dir"); },
     "vars --dump {T}dir {S}", "", 1, "tolvane-cli: Cannot create file \"{T}dir\". Is a directory.\n"},
    {"DevZeroScript",
     [](auto s, auto) {
         Scripts(s);
         std::filesystem::create_directories(s / "Mir200/Envir/Robot_def");
         std::filesystem::create_symlink("/dev/zero", s / "Mir200/Envir/Robot_def/zero.txt");
     },
     "vars {S}", "", 1, "tolvane-cli: Cannot open file \"{S}Mir200/Envir/Robot_def/zero.txt\". Not a regular file.\n"},
    {"OutputFullJson", [](auto s, auto) { Scripts(s); }, "vars --json {S}", "/dev/full", 1,
     "tolvane-cli: Cannot write the output. No space left on device.\n"},
    {"OutputFullText", [](auto s, auto) { WriteBytes(s / "Mir200/Envir/Market_def/Qfunction-0.txt", "[@StdModeFunc1]\r\n"); },
     "triggers {S}", "/dev/full", 1, "tolvane-cli: Cannot write the output. No space left on device.\n"},
    {"OutputFullHelp", [](auto, auto) {}, "--help", "/dev/full", 1,
     "tolvane-cli: Cannot write the output. No space left on device.\n"},
    {"OutputClosed", [](auto s, auto) { Scripts(s); }, "vars {S}", "&-", 1,
     "tolvane-cli: Cannot write the output. Bad file descriptor.\n"},
    {"EmptyAndMissingFoldersAreNoFailure",
     [](auto s, auto) { Scripts(s); std::filesystem::create_directories(s / "Mir200/Envir/QuestDiary"); },
     "vars {S}", "", 0, "", "2 names in 2 script files\n"},
    {"ControlsInTextOutput",
     [](auto s, auto) {
         WriteBytes(s / "Mir200/Envir/Market_def/a.txt", "MOV P\x1b]0;x\x07 1\r\n");
         WriteBytes(s / "Mir200/Envir/MapQuest_def/QManage.txt", "");
     },
     "vars {S}", "", 0, "", "  P?]0;X?\n"},
    {"ControlsInTriggerLines",
     [](auto s, auto) { WriteBytes(s / "Mir200/Envir/Market_def/Qfunction-0.txt", "[@StdModeFunc1] \x1b[2J\r\n"); },
     "triggers {S}", "", 0, "", "[@StdModeFunc1] ?[2J\n"},
    // Built-in ranges would answer for ranges the user changed.
    {"UnreadableProfileFile",
     [](auto s, auto t) { Scripts(s); std::filesystem::create_directories(t / "cfg/tolvane/engines.ini"); },
     "free P {S}", "", 1, "tolvane-cli: Cannot open file \"{T}cfg/tolvane/engines.ini\". Is a directory.\n", "",
     "XDG_CONFIG_HOME={T}cfg"},
    {"ControlsInMessages", [](auto, auto t) { std::filesystem::create_directories(t / "x\x1b[2J"); },
     "triggers '{T}x\x1b[2J'", "", 1,
     "tolvane-cli: Cannot open file \"{T}x?[2J/Mir200/Envir/Market_def/Qfunction-0.txt\". No such file or directory.\n"},
};

std::string Filled(std::string text, const std::string& server, const std::string& tmp) {
    for (const auto& [mark, value] : {std::pair{std::string("{S}"), server}, std::pair{std::string("{T}"), tmp}})
        for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 3, value);
    return text;
}

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileTrees : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileTrees, EndInAClearMessageAndTheRightStatus) {
    const HostileCase& c = GetParam();
    TempDir tmp;
    const auto server = tmp / "Mirserver";
    std::filesystem::create_directories(server);
    c.make(server, tmp.path());
    const std::string args =
        Filled(c.args, "'" + server.string() + "'", tmp.path().string() + "/");
    // Arguments hold quotes for the server folder only; {T} paths have no blanks.
    const CliRun r = RunCli(args, c.stdoutTo, "LC_ALL=C.UTF-8 " + Filled(c.env, "", tmp.path().string() + "/"));
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err, Filled(c.err, ShownFolder(server), ShownFolder(tmp.path())));
    if (!c.outHas.empty()) {
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileTrees, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Folders that exist but cannot be listed. Root lists everything, so the CLI runs as the
// unprivileged user "nobody" where the tests run as root.
class UnlistableFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() == 0) {
            asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups";
            if (RunCli("--version", "", "LC_ALL=C.UTF-8", asUser).code != 0)
                GTEST_SKIP() << "cannot run the CLI as an unprivileged user (setpriv, or the build folder is not open to it)";
        }
        std::filesystem::permissions(tmp.path(), std::filesystem::perms(0777));
        Scripts(server);
    }
    std::string asUser;
    TempDir tmp;
    std::filesystem::path server = tmp / "Mirserver";
};

// One stops the variable scan with the system's text.
TEST_F(UnlistableFolder, StopsTheScanWithTheSystemsText) {
    WriteBytes(server / "Mir200/Envir/QuestDiary/open/b.txt", "MOV P3 1\r\n");
    WriteBytes(server / "Mir200/Envir/QuestDiary/open/locked/c.txt", "MOV P4 1\r\n");
    WriteBytes(server / "Mir200/Envir/QuestDiary/.hidden/d.txt", "MOV P5 1\r\n");
    std::filesystem::permissions(server / "Mir200/Envir/QuestDiary/open/locked", std::filesystem::perms::none);
    std::filesystem::permissions(server / "Mir200/Envir/QuestDiary/.hidden", std::filesystem::perms::none);

    const auto dump = tmp / "Varr.txt";
    const CliRun r = RunCli("vars --json --dump " + Q(dump) + " " + Q(server), "", "LC_ALL=C.UTF-8", asUser);
    std::filesystem::permissions(server / "Mir200/Envir/QuestDiary/open/locked", std::filesystem::perms(0755));
    std::filesystem::permissions(server / "Mir200/Envir/QuestDiary/.hidden", std::filesystem::perms(0755));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tolvane-cli: Cannot open folder \"" + ShownFolder(server) +
                         "Mir200/Envir/QuestDiary/open/locked\". Permission denied.\n");
    EXPECT_EQ(r.out.find("{\"names\":[],"), 0u) << r.out;  // nothing read, no table
    EXPECT_FALSE(std::filesystem::exists(dump));             // and no dump
}

// The index goes on past a folder it cannot list and names each one, in the order of the
// walk: a folder deep in the first script folder before a later script folder itself.
TEST_F(UnlistableFolder, TheIndexNamesEachInWalkOrder) {
    WriteBytes(server / "Mir200/Envir/Market_def/zz/locked/b.txt", "MOV P3 1\r\n");
    WriteBytes(server / "Mir200/Envir/Robot_def/c.txt", "MOV P4 1\r\n");
    const auto locked = {server / "Mir200/Envir/Market_def/zz/locked", server / "Mir200/Envir/Robot_def"};
    for (const auto& dir : locked) std::filesystem::permissions(dir, std::filesystem::perms::none);
    const CliRun r = RunCli("check --only unreadable " + Q(server), "", "LC_ALL=C.UTF-8", asUser);
    for (const auto& dir : locked) std::filesystem::permissions(dir, std::filesystem::perms(0755));
    EXPECT_EQ(r.code, 1) << r.err;  // the index is incomplete
    const std::size_t deep = r.out.find("Market_def/zz/locked"), later = r.out.find("Robot_def");
    ASSERT_NE(deep, std::string::npos) << r.out;
    ASSERT_NE(later, std::string::npos) << r.out;
    EXPECT_LT(deep, later) << r.out;
}

TEST(CliMessages, ComeInTheUsersLanguage) {
    if (!HasLocale("zh_CN.UTF-8")) GTEST_SKIP() << "the zh_CN.UTF-8 locale is not generated";
    TempDir tmp;
    const CliRun r = RunCli("triggers " + Q(tmp / "none"), "", "-u LANGUAGE LC_ALL=zh_CN.UTF-8");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tolvane-cli: Cannot open file \"" + ShownFolder(tmp / "none") +
                         "Mir200/Envir/Market_def/Qfunction-0.txt\". 没有那个文件或目录.\n");
}

// Out of memory is a message and status 1. Sanitizers reserve address space of their own, so
// the limit that makes the allocation fail cannot be set under them.
TEST(OutOfMemory, IsAMessageAndStatusOne) {
#ifdef TOLVANE_SANITIZED
    GTEST_SKIP() << "an address-space limit does not work under the sanitizers";
#else
    TempDir tmp;
    const auto server = tmp / "Mirserver";
    Scripts(server);
    WriteBytes(server / "Mir200/Envir/QuestDiary/big.txt", "");
    std::filesystem::resize_file(server / "Mir200/Envir/QuestDiary/big.txt", 900u << 20);  // sparse
    const CliRun r = RunCli("vars " + Q(server), "", "LC_ALL=C.UTF-8", "sh -c 'ulimit -v 600000 && exec \"$0\" \"$@\"'");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tolvane-cli: Out of memory while reading \"" + ShownFolder(server) +
                         "Mir200/Envir/QuestDiary/big.txt\".\n");
#endif
}
#endif

}  // namespace
