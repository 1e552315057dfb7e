// The labels of a Lua file: the server runs a Lua script's global functions by name, as it runs
// a text script's labels, so each is a label ([@fn] for function fn), and the places that name
// one are places that lead to a label:
//
//   links in strings      say(actor, "<去/@fn>"), "<Button|link=@fn,1>"
//   the engine's calls    delaygoto(actor, ms, "fn,args"), delaymsggoto, grobaldelaygoto,
//                         gotolabel, callfunbynpc, setenvirontimer; setontimer(actor, n, s)
//                         leads to ontimerN, setontimerex(n, s) to ontimerexN (labels.cpp)
//   a file it names       callscriptex(actor, "CallLua", file, "@fn"), callscript(actor, file, "@x")
//   a text command        callscriptex(actor, "PLAYDICE", 3, "@x"): its label argument
//
// lib996:f(…) is f(…). A function's name is a target's part before its first ","; an "@" before
// it is optional. A name made at run time ("fn" .. n, a variable) is a computed target. The
// file's loads (require, include, dofile, a loader of the server's own) say which files'
// functions are global (build/lua_globals.h).
#pragma once

#include <string_view>

#include "index/readers/lua/lexer.h"
#include "index/readers/reader.h"

namespace tolvane::index::lua {

// Adds the labels, label places, loads and functions made under computed names of a Lua file
// (its source and tokens) to `out`.
void ReadLabels(std::string_view source, const LuaLex& lex, FileScan& out);

}  // namespace tolvane::index::lua
