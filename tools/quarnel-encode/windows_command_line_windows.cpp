/*
 * Connects the tool to the Windows command line, folder listing and console. ReadWindowsArguments
 * turns the UTF-16 arguments into UTF-8, and ExpandWindowsWildcards supplies ListFolder and
 * NameExists to the portable ExpandWildcards. The console functions share originalOutputCodePage:
 * UseUtf8Console fills it only after a successful switch, and RestoreConsoleCodePage does nothing
 * while it is 0.
 */
#include "windows_command_line.h"

// windows.h before shellapi.h, which needs its types.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "argument_quotes.h"
#include "utf16_text.h"
#include "wildcard_expansion.h"
#include "windows_paths.h"

bool ReadWindowsArguments(std::vector<std::string>& arguments, std::string& error) {
    arguments.clear();
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (split == nullptr) {
        error = "cannot read the command line";
        return false;
    }
    bool ok = true;
    // Index 0 is the program name. A bad argument ends the loop through `ok` instead of returning,
    // so LocalFree below is still reached; `arguments` then holds those before it.
    for (int index = 1; index < count && ok; ++index) {
        const std::wstring_view wide(split[index]);
        const std::optional<std::string> argument =
            Utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
        if (!argument) {
            error = "argument " + std::to_string(index) +
                    " holds a character that is not valid UTF-16 and names no file";
            ok = false;
        } else if (const std::optional<std::string> quote = QuoteInArgumentError(*argument)) {
            error = *quote;
            ok = false;
        } else {
            arguments.push_back(*argument);
        }
    }
    // CommandLineToArgvW puts the pointers and the strings in one block, so a single call frees
    // them all.
    LocalFree(split);
    return ok;
}

namespace {

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    // `folder` brings its own trailing separator, and an empty one becomes ".\*". The system is
    // asked for everything; the user's pattern is applied later by MatchesWildcard.
    const std::wstring pattern = WidePath((folder.empty() ? std::string(".\\") : folder) + "*");
    if (pattern.empty()) {
        return names;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    // FindFirstFileExW has already filled `found` with the first entry, so it is handled before
    // the next is fetched. "." and ".." drop out as directories.
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            const std::wstring_view name(found.cFileName);
            // A name with a lone surrogate has no UTF-8 form and is left out of the list.
            if (const std::optional<std::string> utf8 =
                    Utf8FromUtf16(std::u16string(name.begin(), name.end()))) {
                names.push_back(*utf8);
            }
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool NameExists(const std::string& path) {
    const std::wstring wide = WidePath(path);
    // True for a folder as well as a file, so an argument naming either is not expanded.
    return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

UINT originalOutputCodePage = 0;  // 0 unless UseUtf8Console changed it

}  // namespace

void RestoreConsoleCodePage() {
    if (originalOutputCodePage != 0) {
        SetConsoleOutputCP(originalOutputCodePage);
    }
}

std::vector<std::string> ExpandWindowsWildcards(const std::string& argument) {
    return ExpandWildcards(argument, NameExists, ListFolder);
}

void UseUtf8Console() {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, which is the whole test; `mode` is not
    // used. One of the two streams is enough.
    const bool console = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) ||
                         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
    if (!console) {
        return;  // a file or a pipe takes the UTF-8 bytes as they are
    }
    const UINT codePage = GetConsoleOutputCP();
    // On failure, or when the console already uses UTF-8, the saved page stays 0 and no exit
    // handler is registered, so nothing is restored later.
    if (codePage == 0 || codePage == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) {
        return;
    }
    originalOutputCodePage = codePage;
    std::atexit(RestoreConsoleCodePage);
}
