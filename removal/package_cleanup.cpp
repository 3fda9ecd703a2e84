#include "package_cleanup.h"

#include <cstring>

#include "platform.h"

namespace tidewell {

namespace {

constexpr std::string_view kSeparator = "\n\n";

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsAsciiDigit(c);
}

bool IsAsciiDigitOrDot(char c) {
    return IsAsciiDigit(c) || c == '.';
}

bool IsNameCharacter(char c) {
    return IsAsciiLetterOrDigit(c) || c == '.' || c == '_' || c == '-';
}

// A text that counts only as a whole token: the byte just before it and the
// byte just after it, where the block has one, must not continue it.
struct Token {
    std::string_view text;
    bool (*continuesBefore)(char);
    bool (*continuesAfter)(char);
};

// "(Brinmoor)" and "Brinmoor Inc." are this vendor, "NotBrinmoorCorp" is not.
constexpr Token kProviderToken{kProviderWord, IsAsciiLetterOrDigit, IsAsciiLetterOrDigit};
// "418.507.0.0" is this version in four parts; "2.418.507" and "418.5079" are not.
constexpr Token kVersionToken{kVersionText, IsAsciiDigitOrDot, IsAsciiDigit};

// True when any occurrence of the token in the block stands whole: an earlier
// occurrence inside a longer word must not hide a proper one after it.
bool HoldsToken(std::string_view block, const Token& token) {
    for (std::size_t at = block.find(token.text); at != std::string_view::npos;
         at = block.find(token.text, at + 1)) {
        const std::size_t end = at + token.text.size();
        const bool wholeBefore = at == 0 || !token.continuesBefore(block[at - 1]);
        const bool wholeAfter = end == block.size() || !token.continuesAfter(block[end]);
        if (wholeBefore && wholeAfter) {
            return true;
        }
    }
    return false;
}

bool IsTargetBlock(std::string_view block) {
    return block.find(kPrinterClassLine) != std::string_view::npos &&
           HoldsToken(block, kProviderToken) && HoldsToken(block, kVersionToken);
}

// The published name runs from the block's first "oem" to its first "inf"
// that ends a line; empty when either is missing or "inf" comes first.
std::string PublishedNameOf(std::string_view block) {
    const std::size_t oem = block.find("oem");
    const std::size_t inf = block.find("inf\n");
    if (oem == std::string_view::npos || inf == std::string_view::npos || oem > inf) {
        return {};
    }
    return std::string(block.substr(oem, inf - oem)) + "inf";
}

}  // namespace

bool IsSafePublishedName(std::string_view publishedName) {
    if (publishedName.empty()) {
        return false;
    }
    for (const char c : publishedName) {
        if (!IsNameCharacter(c)) {
            return false;
        }
    }
    return true;
}

void SelectTargetPackages(std::string_view listing, std::vector<std::string>& echoLines,
                          std::vector<std::string>& publishedNames) {
    // The text before the first separator is never a block.
    std::size_t separator = listing.find(kSeparator);
    if (separator == std::string_view::npos) {
        return;
    }
    std::size_t blockStart = separator + kSeparator.size();
    // A block counts only when a separator closes it.
    while ((separator = listing.find(kSeparator, blockStart)) != std::string_view::npos) {
        const std::string_view block = listing.substr(blockStart, separator - blockStart);
        blockStart = separator + kSeparator.size();
        if (!IsTargetBlock(block)) {
            continue;
        }
        std::string publishedName = PublishedNameOf(block);
        if (IsSafePublishedName(publishedName)) {
            echoLines.push_back(publishedName);
            publishedNames.push_back(std::move(publishedName));
        }
        echoLines.emplace_back(block);
    }
}

bool ReadDriverStoreListing(std::string& listing) {
    CommandPipe* pipe = OpenCommandPipe(kListPackagesCommand);
    if (pipe == nullptr) {
        return false;
    }
    char line[kListingLineBufferSize];
    while (ReadPipeLine(pipe, line, kListingLineBufferSize)) {
        // A NUL byte in the output ends what this read contributes.
        listing.append(line, strnlen(line, kListingLineBufferSize));
    }
    CloseCommandPipe(pipe);
    return true;
}

void CleanupDriverPackages() {
    std::string listing;
    if (!ReadDriverStoreListing(listing)) {
        return;
    }
    std::vector<std::string> echoLines;
    std::vector<std::string> publishedNames;
    SelectTargetPackages(listing, echoLines, publishedNames);
    for (const std::string& line : echoLines) {
        WriteEchoLine(line);
    }
    // Each deletion is echoed after it has run: the child's own output first.
    for (const std::string& publishedName : publishedNames) {
        const std::string commandLine = std::string(kDeletePackagePrefix) + publishedName;
        const int exitCode = RunCommand(commandLine.c_str());
        WriteEchoLine(commandLine);
        WriteEchoLine(std::to_string(exitCode));
    }
}

}  // namespace tidewell
