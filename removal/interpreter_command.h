// The command interpreter Tidewell runs its commands with: cmd.exe of the
// Windows system directory, named by its full path. Never the program COMSPEC
// names: Tidewell runs elevated but inherits the environment of the user who
// started it, and any program of that user can set COMSPEC (in
// HKCU\Environment) without administrator rights. /d keeps cmd from running
// the AutoRun commands of the "Command Processor" keys, which the user can set
// in the same way under HKCU.
#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// <systemDirectory>\cmd.exe: the program each command's child process runs.
std::string InterpreterPath(std::string_view systemDirectory);

// "<interpreterPath>" /d /c <commandText>: the child's command line. The
// command text follows /c unchanged, as the C runtime's system() passed it.
std::string InterpreterCommandLine(std::string_view interpreterPath, std::string_view commandText);

}  // namespace tidewell
