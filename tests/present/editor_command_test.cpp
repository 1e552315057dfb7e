#include "present/editor_command.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#endif

namespace tolvane::present {
namespace {

using Args = std::vector<std::string>;

struct EditorCase {
    const char* name;
    const char* editorTemplate;
    std::string file;
    Args argv;
    friend void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.name; }
};

class EditorCommandTest : public ::testing::TestWithParam<EditorCase> {};

TEST_P(EditorCommandTest, SplitsAndFillsInThePlace) {
    const EditorCase& c = GetParam();
    const EditorCommand command = MakeEditorCommand(c.editorTemplate, c.file, 12, 5);
    EXPECT_TRUE(command.useTemplate);
    EXPECT_EQ(command.error, "");
    EXPECT_EQ(command.argv, c.argv);
}

INSTANTIATE_TEST_SUITE_P(
    Templates, EditorCommandTest,
    ::testing::Values(
        EditorCase{"VsCode", "code --goto {file}:{line}:{column}", "/srv/my server/a.txt",
                   Args{"code", "--goto", "/srv/my server/a.txt:12:5"}},
        EditorCase{"NotepadPlusPlus", R"("C:\Program Files\Notepad++\notepad++.exe" -n{line} {file})",
                   R"(D:\Mirserver\Mir200\Envir\QuestDiary\任务.txt)",
                   Args{R"(C:\Program Files\Notepad++\notepad++.exe)", "-n12",
                        R"(D:\Mirserver\Mir200\Envir\QuestDiary\任务.txt)"}},
        EditorCase{"Gedit", "gedit +{line} {file}", "/a.txt", Args{"gedit", "+12", "/a.txt"}},
        // The path is one argument and is taken literally: no shell sees it, and keys inside
        // it are not replaced.
        EditorCase{"PathWithShellCharacters", "edit {file}", "/tmp/$(rm -rf x); {line}.txt",
                   Args{"edit", "/tmp/$(rm -rf x); {line}.txt"}},
        EditorCase{"NoFileKeyAppendsTheFile", "  kate\t-l {line}  ", "/a b.txt",
                   Args{"kate", "-l", "12", "/a b.txt"}},
        EditorCase{"QuotesInsideAnArgumentAndAnEmptyOne", R"(ed "--place={file}" "" -c{column})",
                   "/x y", Args{"ed", "--place=/x y", "", "-c5"}},
        EditorCase{"KeysRepeated", "e {line}{line} {file}{file}", "/f", Args{"e", "1212", "/f/f"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorCommand, BlankTemplateMeansTheDefaultProgram) {
    for (const char* blank : {"", "   ", "\t"}) {
        const EditorCommand command = MakeEditorCommand(blank, "/a.txt", 1, 1);
        EXPECT_FALSE(command.useTemplate) << blank;
        EXPECT_TRUE(command.argv.empty());
        EXPECT_EQ(command.error, "");
    }
}

TEST(EditorCommand, BadTemplatesSayWhy) {
    const EditorCommand open = MakeEditorCommand(R"("C:\Program Files\x.exe {file})", "/a", 1, 1);
    EXPECT_TRUE(open.useTemplate);
    EXPECT_TRUE(open.argv.empty());
    EXPECT_EQ(open.error, "编辑器命令里的引号没有成对");

    const EditorCommand noProgram = MakeEditorCommand(R"("" {file})", "/a", 1, 1);
    EXPECT_TRUE(noProgram.argv.empty());
    EXPECT_EQ(noProgram.error, "编辑器命令没有程序名");
}


// What Windows is given for an editor, and what reaches a batch file's %*: every character of
// a file name that cmd.exe reads is inside quotes.
struct LaunchCase {
    const char* name;
    Args argv;
    const char* program;
    const char* application;
    const char* commandLine;
    friend void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }
};

class WindowsLaunchTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(WindowsLaunchTest, QuotesForTheProgramThatReadsTheLine) {
    const LaunchCase& c = GetParam();
    const WindowsLaunch launch = MakeWindowsLaunch(c.argv, c.program, R"(C:\windows\system32\cmd.exe)");
    EXPECT_EQ(launch.error, "");
    EXPECT_EQ(launch.application, c.application);
    EXPECT_EQ(launch.commandLine, c.commandLine);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WindowsLaunchTest,
    ::testing::Values(
        LaunchCase{"ExeTakesCRuntimeQuoting",
                   Args{"ed", "-n3", R"(D:\a b\x"y\)", "a&b|c^d%e%"},
                   R"(C:\Ed\ed.exe)", R"(C:\Ed\ed.exe)", R"(ed -n3 "D:\a b\x\"y\\" a&b|c^d%e%)"},
        LaunchCase{"BatchFileRunsInCmdWithEachArgumentQuoted",
                   Args{"code", "--goto", R"(D:\s\a&calc (1) ^x |y.txt:3:4)", "plain"},
                   R"(C:\VS Code\bin\code.CMD)", R"(C:\windows\system32\cmd.exe)",
                   R"(cmd.exe /e:ON /v:OFF /d /c ""C:\VS Code\bin\code.CMD" --goto "D:\s\a&calc (1) ^x |y.txt:3:4" plain")"},
        LaunchCase{"QuoteDoubledEmptyArgumentKeptTrailingBackslashesDoubled",
                   Args{"e.cmd", R"(a"b)", "", R"(D:\dir\)", R"(D:\my dir\)", "!x!=1;2,3"}, R"(C:\e.cmd)",
                   R"(C:\windows\system32\cmd.exe)",
                   R"(cmd.exe /e:ON /v:OFF /d /c ""C:\e.cmd" "a""b" "" D:\dir\ "D:\my dir\\" "!x!=1;2,3"")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsLaunch, RefusesWhatCmdCannotTakeSafely) {
    for (const char* argument : {"a\r\ncalc", "a\nb", "%PATH%.txt", "100%"}) {
        const WindowsLaunch refused = MakeWindowsLaunch(Args{"e", argument}, R"(C:\e.cmd)", "cmd.exe");
        EXPECT_EQ(refused.commandLine, "") << argument;
        EXPECT_NE(refused.error.find("不能安全地交给 cmd.exe"), std::string::npos) << refused.error;
    }
    const WindowsLaunch quotedName = MakeWindowsLaunch(Args{"e", "f"}, R"(C:\a"b.bat)", "cmd.exe");
    EXPECT_EQ(quotedName.commandLine, "");
    EXPECT_NE(quotedName.error, "");
    // A program that is no batch file takes them as any other character.
    EXPECT_EQ(MakeWindowsLaunch(Args{"e", "a\nb%PATH%"}, R"(C:\e.exe)", "cmd.exe").error, "");
}

#ifdef _WIN32
// The real thing: a batch file started as the window starts an editor writes what it got, and
// nothing a file name holds is run or expanded.
TEST(WindowsLaunch, BatchFileGetsFileNamesLiterally) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"tolvane-launch-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring script = folder + L"\\editor.cmd", got = folder + L"\\got.txt", marker = folder + L"\\ran";
    {
        std::ofstream out(script.c_str(), std::ios::binary);
        out << "@echo off\r\n>\"%~dp0got.txt\" echo %*\r\n";
    }
    char scriptA[MAX_PATH * 2];
    WideCharToMultiByte(CP_UTF8, 0, script.c_str(), -1, scriptA, sizeof scriptA, nullptr, nullptr);
    char markerA[MAX_PATH * 2];
    WideCharToMultiByte(CP_UTF8, 0, marker.c_str(), -1, markerA, sizeof markerA, nullptr, nullptr);
    const std::string file = std::string("D:\\s\\a&mkdir \"") + markerA + "\"&(x) ^y |z=;,!OS! [1]{2}'x'~`+<>.txt";
    wchar_t cmd[MAX_PATH];
    const UINT length = GetSystemDirectoryW(cmd, MAX_PATH);
    char cmdA[MAX_PATH * 2];
    WideCharToMultiByte(CP_UTF8, 0, (std::wstring(cmd, length) + L"\\cmd.exe").c_str(), -1, cmdA, sizeof cmdA,
                        nullptr, nullptr);
    const WindowsLaunch launch = MakeWindowsLaunch(Args{"editor", "--goto", file + ":3:4"}, scriptA, cmdA);
    ASSERT_EQ(launch.error, "");

    auto wide = [](const std::string& utf8) {
        std::wstring out(utf8.size() + 1, L'\0');
        out.resize(static_cast<std::size_t>(
            MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                static_cast<int>(out.size()))));
        return out;
    };
    std::wstring application = wide(launch.application), line = wide(launch.commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    std::ifstream in(got.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    EXPECT_EQ(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES) << "a command in the file name ran";
    // The quotes that keep cmd.exe out are the ones the editor's own command line takes away.
    std::string want = file;
    std::string quoted;
    for (char c : want) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    EXPECT_EQ(text.str(), "--goto \"" + quoted + ":3:4\"\r\n");
    DeleteFileW(got.c_str());
    DeleteFileW(script.c_str());
    RemoveDirectoryW(marker.c_str());
    RemoveDirectoryW(folder.c_str());
}
#endif

}  // namespace
}  // namespace tolvane::present
