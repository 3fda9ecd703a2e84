#include "package_cleanup.h"

#include <cstring>

#include "platform.h"

namespace tidewell {

namespace {

constexpr std::string_view kSeparator = "\n\n";

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-';
}

bool IsTargetBlock(std::string_view block) {
    return block.find(kPrinterClassLine) != std::string_view::npos &&
           block.find(kProviderWord) != std::string_view::npos &&
           block.find(kVersionText) != std::string_view::npos;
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
