// Wildcards in input names on Windows, where the shell (cmd.exe) hands "*.bmp" to the program
// unexpanded and programs expand it themselves. On POSIX systems the shell has already
// expanded what it meant to, and a '*' that reaches the tool is part of a name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// True if `name` matches `pattern`, where '*' stands for any run of characters and '?' for
// exactly one; letters compare without regard to ASCII case, as Windows file names do (other
// letters exactly). Both are UTF-8.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// The names of the regular files in a folder ("" for the current one); empty when it cannot be
// listed.
using FolderLister = std::function<std::vector<std::string>(const std::string& folder)>;

// The inputs that `argument` stands for: itself when it holds no '*' or '?' or names an existing
// file (`exists`), and otherwise the files of its folder whose names match its last part,
// each with the argument's folder part in front, in ascending order of their names. A pattern
// that matches nothing stands for itself, so that the run reports it as a file it cannot open.
// Wildcards count only in the last part ("photos\*.bmp", not "*\a.bmp").
std::vector<std::string> ExpandWildcards(const std::string& argument,
                                         const std::function<bool(const std::string&)>& exists,
                                         const FolderLister& list);
