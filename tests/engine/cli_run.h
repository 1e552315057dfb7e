// Runs tolvane-cli as a user does, through the system's shell, with its standard output,
// standard error and exit status, on POSIX and on Windows.
#pragma once

#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "test_support.h"

namespace tolvane::testing {

struct CliRun {
    int code = -1;
    std::string out, err;
};

#ifdef _WIN32
// cmd.exe quotes with double quotes; it drops the outermost pair of a command line that
// starts with one, hence the extra pair around the whole.
inline std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The C runtime writes "\n" to a text-mode stream as CR LF.
inline std::string WithoutCr(std::string s) {
    std::erase(s, '\r');
    return s;
}

inline CliRun Cli(const std::string& args) {
    TempDir tmp;
    const auto out = tmp / "out", err = tmp / "err";
    const std::string cmd = "\"" + Quoted(TOLVANE_CLI) + " " + args + " >" + Quoted(out.string()) +
                            " 2>" + Quoted(err.string()) + "\"";
    const int status = std::system(cmd.c_str());
    return {status, WithoutCr(ReadBytes(out)), WithoutCr(ReadBytes(err))};
}
#else
inline std::string Quoted(const std::string& s) { return "'" + s + "'"; }

inline CliRun Cli(const std::string& args) {
    TempDir tmp;
    const auto out = tmp / "out", err = tmp / "err";
    const std::string cmd = "LC_ALL=C.UTF-8 '" + std::string(TOLVANE_CLI) + "' " + args + " >'" +
                            out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), ReadBytes(err)};
}
#endif

}  // namespace tolvane::testing
