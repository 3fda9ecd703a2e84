// The command line and the console of quarnel-encode on Windows (Windows only).
#pragma once

#include <string>
#include <vector>

// The arguments after the program name, read as UTF-16 (GetCommandLineW, split by
// CommandLineToArgvW) and given in UTF-8: never through the ANSI code page, which cannot hold
// most names and maps some to others. False, with the reason in `error`, for an argument that is
// not valid UTF-16 or that holds a '"' (argument_quotes.h).
bool ReadWindowsArguments(std::vector<std::string>& arguments, std::string& error);

// The inputs an argument stands for, with '*' and '?' expanded against the files of its folder
// (wildcard_expansion.h), listed with the wide functions.
std::vector<std::string> ExpandWindowsWildcards(const std::string& argument);

// Makes the console, when standard output or standard error is one, show the tool's UTF-8
// messages as such for the run, and gives it back its own code page when the process exits.
void UseUtf8Console();

// Gives the console back its own code page now (for a process that ends without exiting).
void RestoreConsoleCodePage();
