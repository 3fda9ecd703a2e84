// The command interpreter Tidewell runs its commands with, and what it hands
// that interpreter. Tidewell runs elevated but inherits the environment of the
// user who started it, and any program of that user can set COMSPEC, PATH and
// PATHEXT (in HKCU\Environment) without administrator rights. So:
// - the interpreter is cmd.exe of the Windows system directory, named by its
//   full path, never the program COMSPEC names; /d keeps cmd from running the
//   AutoRun commands of the "Command Processor" keys, which the user can set
//   under HKCU in the same way;
// - the program of each command (rundll32, pnputil) is named by its full path
//   in the system directory, with its .exe, so cmd searches neither PATH nor
//   PATHEXT for it: with PATHEXT=.BAT and a folder of the user's on PATH, a
//   bare "rundll32" would run the user's rundll32.bat;
// - cmd and its children get the system's PATH and PATHEXT
//   (SystemSearchEnvironment), so nothing they start by a bare name is the
//   user's either. The rest of the environment is passed on unchanged.
// The echoed command lines stay the commands' own texts ("rundll32 ...").
#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// <systemDirectory>\cmd.exe: the program each command's child process runs.
std::string InterpreterPath(std::string_view systemDirectory);

// commandText with its first word, the program's bare name, replaced by
// "<systemDirectory>\<name>.exe" in quotes; the rest follows unchanged:
// rundll32 printui.dll,... -> "C:\Windows\system32\rundll32.exe" printui.dll,...
std::string SystemProgramCommand(std::string_view systemDirectory, std::string_view commandText);

// "<interpreterPath>" /d /s /c "<commandText>": the child's command line. With
// /s, cmd removes exactly the first and the last quote of what follows /c and
// runs the rest as it stands, however many quotes the command holds.
std::string InterpreterCommandLine(std::string_view interpreterPath, std::string_view commandText);

// The system's program search settings: PATH is the system directory and then
// the Windows directory; PATHEXT is ".COM;.EXE;.BAT;.CMD".
template <class Char>
std::basic_string<Char> SystemSearchPath(std::basic_string_view<Char> systemDirectory,
                                         std::basic_string_view<Char> windowsDirectory) {
    std::basic_string<Char> path(systemDirectory);
    path += Char(';');
    path += windowsDirectory;
    return path;
}

inline constexpr char kSystemPathExtensions[] = ".COM;.EXE;.BAT;.CMD";

// The environment block environment (NAME=value strings, each ended by a NUL,
// the block by one more NUL, as GetEnvironmentStringsW gives it) with PATH and
// PATHEXT set to path and pathExtensions. Names match without regard to ASCII
// case, as Windows matches them; an entry replaced keeps its place, and one
// that was missing goes where the case-insensitive order of names puts it.
// Every other entry, those whose name begins with '=' included, is kept as it
// is. The result is again such a block.
template <class Char>
std::basic_string<Char> SystemSearchEnvironment(const Char* environment,
                                                std::basic_string_view<Char> path,
                                                std::basic_string_view<Char> pathExtensions);

}  // namespace tidewell

#include "interpreter_environment_impl.h"
