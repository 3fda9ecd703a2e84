/*
 * Expands a name with wildcards into the matching files of its folder. ExpandWildcards splits the
 * argument at its last separator, asks the caller's `exists` and `list` about the file system, and
 * filters the listed names through MatchesWildcard. The matching works on whole UTF-8 characters
 * and touches no files. The result is never empty, because the argument itself is the fallback.
 */
#include "wildcard_expansion.h"

#include <algorithm>

namespace {

char FoldedAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The bytes of the UTF-8 character at `at` (1 for a byte that starts none).
size_t CharacterLength(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Cut to the bytes that remain, so a truncated character at the end cannot carry an index past
    // the text.
    return std::min(length, text.size() - at);
}

bool Matches(std::string_view pattern, std::string_view name) {
    // The classic walk with one point to come back to after the last '*'.
    size_t p = 0;
    size_t n = 0;
    size_t starAt = std::string_view::npos;
    size_t resumeAt = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so a '*' in the pattern is a wildcard even where
        // the name holds one too. It first stands for nothing and grows only on a mismatch.
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
            continue;
        }
        const size_t nameLength = CharacterLength(name, n);
        if (p < pattern.size()) {
            if (pattern[p] == '?') {
                ++p;
                n += nameLength;
                continue;
            }
            const size_t patternLength = CharacterLength(pattern, p);
            if (patternLength == nameLength &&
                (nameLength == 1 ? FoldedAscii(pattern[p]) == FoldedAscii(name[n])
                                 : pattern.substr(p, patternLength) == name.substr(n, nameLength))) {
                p += patternLength;
                n += nameLength;
                continue;
            }
        }
        if (starAt == std::string_view::npos) {
            return false;
        }
        // Let the last '*' take one more character and retry the rest. With "*ab" and "aab", 'b'
        // fails against the second 'a', so the retry starts there and matches. Earlier stars need
        // no retry, as the last one can absorb whatever they would have.
        p = starAt + 1;
        resumeAt += CharacterLength(name, resumeAt);
        n = resumeAt;
    }
    // The name is used up, so what remains of the pattern must be able to match nothing.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
    return Matches(pattern, name);
}

std::vector<std::string> ExpandWildcards(const std::string& argument,
                                         const std::function<bool(const std::string&)>& exists,
                                         const FolderLister& list) {
    const size_t slash = argument.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Keeps its separator, so folder + name is a complete path: "photos\*.bmp" splits into
    // "photos\" and "*.bmp".
    const std::string folder = argument.substr(0, nameStart);
    const std::string pattern = argument.substr(nameStart);
    if (pattern.find_first_of("*?") == std::string::npos || exists(argument)) {
        return {argument};
    }
    std::vector<std::string> names = list(folder);
    // Makes the order independent of the lister. It compares bytes, so "B.bmp" comes before
    // "a.bmp".
    std::sort(names.begin(), names.end());
    std::vector<std::string> inputs;
    for (const std::string& name : names) {
        if (MatchesWildcard(pattern, name)) {
            inputs.push_back(folder + name);
        }
    }
    if (inputs.empty()) {
        inputs.push_back(argument);
    }
    return inputs;
}
