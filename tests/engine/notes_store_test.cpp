// The notes file on disk as several programs use it: locks, links, an editor saving meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "index/notes/notes.h"
#include "platform/exclusive_file.h"
#include "test_support.h"

namespace {

using namespace tolvane::testing;
using tolvane::English;
using tolvane::index::ChangeNotes;
using tolvane::index::LoadNotes;
using tolvane::index::Notes;
using tolvane::index::NotesLockPath;
using tolvane::index::NotesWait;

std::string RootOf(const TempDir& tmp) {
#ifdef _WIN32
    return tmp.path().string() + "\\";
#else
    return tmp.path().string() + "/";
#endif
}

auto SetNote(const std::string& name, const std::string& text) {
    return [=](Notes& notes, tolvane::Said* why) { return notes.Set(name, text, why); };
}

void MakeOld(const fs::path& file) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(2));
}

// A writer that holds the lock is waited for and then named; one that stopped without taking
// its lock away (killed) has its lock, and an earlier version's temporary file, taken over.
TEST(NotesFile, AHeldLockIsWaitedForAndALeftOneTakenOver) {
    TempDir tmp;
    const std::string root = RootOf(tmp);
    WriteBytes(tmp / "tolvane-notes.txt", "P1 = a\r\n");
    tolvane::Said error, notice;
    {
        const auto held = tolvane::platform::ExclusiveFile::Make(NotesLockPath(root));
        ASSERT_TRUE(held);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        NotesWait wait;
        wait.waitMs = 1200;
        wait.staleMs = 50;  // old enough, but its writer still holds it
        int told = 0;
        wait.waiting = [&] { ++told; };
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ChangeNotes(root, SetNote("P2", "b"), &error, &notice, wait));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
        EXPECT_EQ(told, 1);
        EXPECT_NE(English(error).find("another program is changing the notes"), std::string::npos) << English(error);
        EXPECT_EQ(English(notice), "");
    }
    EXPECT_FALSE(fs::exists(tmp / "tolvane-notes.txt.lock"));

    WriteBytes(tmp / "tolvane-notes.txt.lock", "P9 = half writ");
    WriteBytes(tmp / ".tolvane-notes.txt.k3x9q0ab", "P1 = a\r\n");
    MakeOld(tmp / "tolvane-notes.txt.lock");
    MakeOld(tmp / ".tolvane-notes.txt.k3x9q0ab");
    ASSERT_TRUE(ChangeNotes(root, SetNote("P2", "b"), &error, &notice)) << English(error);
    EXPECT_NE(English(notice).find("left by a program that stopped"), std::string::npos) << English(notice);
    EXPECT_EQ(ReadBytes(tmp / "tolvane-notes.txt"), "P1 = a\r\nP2 = b\r\n");
    EXPECT_FALSE(fs::exists(tmp / "tolvane-notes.txt.lock"));
    EXPECT_FALSE(fs::exists(tmp / ".tolvane-notes.txt.k3x9q0ab"));
}

// An editor takes no lock: what it saves between a writer's reading and its rename is read
// again and kept, with the writer's change made on it.
TEST(NotesFile, AnEditorsSaveMeanwhileIsKept) {
    TempDir tmp;
    const std::string root = RootOf(tmp);
    WriteBytes(tmp / "tolvane-notes.txt", "P1 = a\r\n");
    EnvGuard env;
    env.Set("TOLVANE_TEST_NOTES_PAUSE_MS", "400");
    tolvane::Said error;
    bool done = false;
    std::thread writer([&] { done = ChangeNotes(root, SetNote("P2", "b"), &error); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::ofstream(tmp / "tolvane-notes.txt", std::ios::binary | std::ios::app) << "P3 = editor\r\n";
    writer.join();
    ASSERT_TRUE(done) << English(error);
    EXPECT_EQ(ReadBytes(tmp / "tolvane-notes.txt"), "P1 = a\r\nP3 = editor\r\nP2 = b\r\n");
}

// Notes that are there but cannot be read are an error for readers and writers alike, never
// "no notes": a reserved number would look free.
TEST(NotesFile, AFolderInThePlaceOfTheNotesIsAnError) {
    TempDir tmp;
    std::filesystem::create_directories(tmp / "tolvane-notes.txt");
    Notes notes;
    std::vector<tolvane::Said> problems;
    tolvane::Said error;
    EXPECT_FALSE(LoadNotes(RootOf(tmp), notes, problems, &error));
    EXPECT_NE(English(error).find("tolvane-notes.txt"), std::string::npos) << English(error);
    error = {};
    EXPECT_FALSE(ChangeNotes(RootOf(tmp), SetNote("P1", "a"), &error));
    EXPECT_NE(English(error).find("tolvane-notes.txt"), std::string::npos) << English(error);
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "tolvane-notes.txt"));
}

#ifndef _WIN32
// The notes are the server's: a link that leads out of its folder is neither read nor
// replaced; one that stays inside is followed, and stays a link. The new file keeps the old
// one's permissions.
TEST(NotesFile, ALinkOutIsRefusedAndPermissionsAreKept) {
    TempDir tmp, elsewhere;
    const auto server = tmp / "Mirserver";
    const std::string root = server.string() + "/";
    WriteBytes(elsewhere / "secret.txt", "P1 = a\n");
    fs::create_directories(server);
    fs::create_symlink(elsewhere / "secret.txt", server / "tolvane-notes.txt");
    Notes notes;
    std::vector<tolvane::Said> problems;
    tolvane::Said error;
    EXPECT_FALSE(LoadNotes(root, notes, problems, &error));
    EXPECT_NE(English(error).find("It is a link that leads out of the server folder"), std::string::npos) << English(error);
    error = {};
    EXPECT_FALSE(ChangeNotes(root, SetNote("P2", "b"), &error));
    EXPECT_NE(English(error).find("leads out of the server folder"), std::string::npos) << English(error);
    EXPECT_EQ(ReadBytes(elsewhere / "secret.txt"), "P1 = a\n");

    fs::remove(server / "tolvane-notes.txt");
    WriteBytes(server / "shared/notes.txt", "P1 = a\n");
    fs::permissions(server / "shared/notes.txt", fs::perms(0660));
    fs::create_symlink("shared/notes.txt", server / "tolvane-notes.txt");
    ASSERT_TRUE(ChangeNotes(root, SetNote("P2", "b"), &error)) << English(error);
    EXPECT_TRUE(fs::is_symlink(server / "tolvane-notes.txt"));
    EXPECT_EQ(ReadBytes(server / "shared/notes.txt"), "P1 = a\nP2 = b\n");
    EXPECT_EQ(fs::status(server / "shared/notes.txt").permissions(), fs::perms(0660));
    ASSERT_TRUE(LoadNotes(root, notes, problems, &error)) << English(error);
    EXPECT_EQ(notes.Find("P2")->text, "b");
}
#endif

}  // namespace
