/*
 * Answers the platform seam from one in-memory state instead of the registry, child processes and
 * the console. A test resets that state, fills in queues, errors, child output and a listing, runs
 * the code under test and then reads back what was recorded. Calls are recorded before their
 * outcome is decided, so failed ones show up too. Registry enumeration and pipe reads work only
 * between a successful open and its close, which the state tracks with a count of open keys and a
 * flag for the pipe.
 */
#include "fake_platform.h"

#include <algorithm>
#include <cstring>

#include "platform.h"

namespace fake {

namespace {
Platform platform;
int printersKeyToken;  // its address is the fake key handle
// Only the address is used, as the pipe handle: it is compared and never read through as a
// CommandPipe.
int pipeToken;
}  // namespace

// Type numbers and restriction bits differ: REG_SZ is type 1 but bit 2, REG_DWORD type 4 but bit
// 0x10. An unlisted type gets 0, which no flags can match, so its value is refused.
std::uint32_t TypeRestrictionOf(std::uint32_t type) {
    switch (type) {
    case kRegNone: return 0x00000001;
    case kRegSz: return 0x00000002;
    case kRegExpandSz: return 0x00000004;
    case kRegBinary: return 0x00000008;
    case kRegDword: return 0x00000010;
    case kRegMultiSz: return 0x00000020;
    case kRegQword: return 0x00000040;
    default: return 0;  // only RRF_RT_ANY, which no test uses, admits other types
    }
}

// The added NUL is part of the stored bytes, so a 19-character name is stored as 20.
RegistryValue StringValue(const std::string& text) {
    return {kRegSz, text + '\0'};
}

Platform& State() {
    return platform;
}

// Assigns in place, so a reference obtained earlier from State() stays valid and sees the
// defaults.
void Reset() {
    platform = Platform{};
}

}  // namespace fake

namespace tidewell {

using fake::platform;

std::uint32_t QuerySystemDirectory(char* buffer, std::uint32_t size, long* error) {
    platform.systemDirectoryBufferSizes.push_back(size);
    if (platform.getSystemDirectoryError != kErrorSuccess ||
        platform.getSystemDirectoryFailsWithoutError) {
        *error = platform.getSystemDirectoryError;
        return 0;
    }
    // The current call is already in the list, so a size above 1 means the second call or a later
    // one.
    const std::string& path =
        platform.systemDirectoryBufferSizes.size() > 1 && platform.systemDirectoryLater
            ? *platform.systemDirectoryLater
            : platform.systemDirectory;
    // The default path has 19 characters and needs 20 bytes: a 260-byte buffer gets the path and
    // the answer 19, a 19-byte buffer stays untouched and the answer is 20. A result below the
    // buffer size therefore means success.
    const auto needed = static_cast<std::uint32_t>(path.size() + 1);
    if (needed > size) {
        return needed;
    }
    std::memcpy(buffer, path.c_str(), needed);
    return needed - 1;
}

long SetCurrentDirectoryPath(const char* directory) {
    platform.setCurrentDirectoryCalls.emplace_back(directory);
    // A failure leaves currentDirectory as it was, and commands started later are recorded with
    // that old directory.
    if (platform.setCurrentDirectoryError != kErrorSuccess) {
        return platform.setCurrentDirectoryError;
    }
    platform.currentDirectory = directory;
    return kErrorSuccess;
}

long OpenLocalMachineKey(const char* path, std::uint32_t options, std::uint32_t access,
                         RegistryKey* key) {
    platform.openedPaths.emplace_back(path);
    platform.openOptions.push_back(options);
    platform.openAccess.push_back(access);
    if (platform.openResult != kErrorSuccess) {
        return platform.openResult;
    }
    if (std::string(path) != fake::kPrintersKey) {
        return fake::kErrorFileNotFound;
    }
    ++platform.keysOpen;
    *key = &fake::printersKeyToken;
    return kErrorSuccess;
}

long EnumerateSubkey(RegistryKey key, std::uint32_t index, char* name, std::uint32_t* nameLength) {
    platform.enumNameLengthsIn.push_back(*nameLength);
    if (key != &fake::printersKeyToken || platform.keysOpen == 0) {
        return 6;  // ERROR_INVALID_HANDLE
    }
    // Checked before the end of the list, so an error can be set for an index past the last queue;
    // set for an existing index, it hides the queue there.
    if (auto error = platform.enumErrors.find(index); error != platform.enumErrors.end()) {
        return error->second;
    }
    if (index >= platform.queues.size()) {
        return kErrorNoMoreItems;
    }
    const std::string& queueName = platform.queues[index].name;
    // The NUL needs room as well: a 260-byte buffer takes a name of 259 bytes, and one of 260 is
    // refused.
    if (queueName.size() >= *nameLength) {
        return fake::kErrorMoreData;
    }
    std::memcpy(name, queueName.c_str(), queueName.size() + 1);
    *nameLength = static_cast<std::uint32_t>(queueName.size());
    // The erase must follow the copy, because queueName refers into the vector. Removing a queue
    // at or before this index moves the later ones down: with A, B and C, removing position 0
    // after step 0 makes step 1 return C, and B is never listed.
    if (auto removal = platform.removeAfterEnumeration.find(index);
        removal != platform.removeAfterEnumeration.end() &&
        removal->second < platform.queues.size()) {
        platform.queues.erase(platform.queues.begin() +
                              static_cast<std::ptrdiff_t>(removal->second));
    }
    return kErrorSuccess;
}

long GetLocalMachineValue(const char* keyPath, const char* valueName, std::uint32_t flags,
                          char* buffer, std::uint32_t* size) {
    platform.valueKeyPaths.emplace_back(keyPath);
    platform.valueNames.emplace_back(valueName);
    platform.valueFlags.push_back(flags);
    platform.valueSizesIn.push_back(*size);

    const std::string prefix = std::string(fake::kPrintersKey) + "\\";
    const std::string path = keyPath;
    // rfind with position 0 tests only the start of the path, so this is a starts-with check.
    if (path.rfind(prefix, 0) != 0) {
        return fake::kErrorFileNotFound;
    }
    const std::string queueName = path.substr(prefix.size());
    const auto queue = std::find_if(platform.queues.begin(), platform.queues.end(),
                                    [&](const fake::Queue& q) { return q.name == queueName; });
    if (queue == platform.queues.end() || !queue->printerDriver ||
        std::string(valueName) != fake::kPrinterDriver) {
        return fake::kErrorFileNotFound;
    }
    // Reached only for a queue that exists and has a driver value; otherwise the not-found result
    // above wins.
    if (auto error = platform.valueErrors.find(queueName); error != platform.valueErrors.end()) {
        return error->second;
    }
    const fake::RegistryValue& value = *queue->printerDriver;
    // RegGetValueA as documented: asking for REG_EXPAND_SZ as it is stored needs
    // RRF_NOEXPAND; without RRF_NOEXPAND a REG_EXPAND_SZ is expanded and returned
    // as REG_SZ (no value here holds a %variable%), with it the value keeps its
    // type. The type returned must be one the RRF_RT_* bits admit.
    if ((flags & fake::kRestrictToExpandSz) != 0 && (flags & fake::kNoExpand) == 0) {
        return fake::kErrorInvalidParameter;
    }
    const bool isString = value.type == fake::kRegSz || value.type == fake::kRegExpandSz;
    // With only the REG_SZ flag, a REG_EXPAND_SZ value counts as REG_SZ and is admitted, while a
    // REG_DWORD is refused.
    const std::uint32_t returnedType =
        value.type == fake::kRegExpandSz && (flags & fake::kNoExpand) == 0 ? fake::kRegSz
                                                                           : value.type;
    if ((flags & fake::TypeRestrictionOf(returnedType)) == 0) {
        return fake::kErrorUnsupportedType;
    }
    // RegGetValueA returns a string NUL-terminated, adding the NUL (and counting
    // it) when the stored bytes lack one.
    std::string bytes = value.bytes;
    if (isString && (bytes.empty() || bytes.back() != '\0')) {
        bytes += '\0';
    }
    const auto needed = static_cast<std::uint32_t>(bytes.size());
    // A 49-byte name needs 50 bytes and just fits a 50-byte buffer; a 50-byte name reports 51
    // through size and copies nothing.
    if (needed > *size) {
        *size = needed;
        return fake::kErrorMoreData;
    }
    std::memcpy(buffer, bytes.data(), needed);
    *size = needed;
    return kErrorSuccess;
}

long CloseRegistryKey(RegistryKey key) {
    ++platform.closeCalls;
    // A second close of the same key is still counted in closeCalls but fails and cannot push
    // keysOpen below 0.
    if (key != &fake::printersKeyToken || platform.keysOpen == 0) {
        return 6;
    }
    --platform.keysOpen;
    return kErrorSuccess;
}

int RunCommand(const char* commandLine) {
    platform.commandsRun.emplace_back(commandLine);
    platform.events.push_back(std::string("run:") + commandLine);
    platform.commandDirectories.push_back(platform.currentDirectory);
    if (!platform.interpreterStarts) {
        return -1;
    }
    // The lookup needs the exact command line, quotes and spaces included.
    const auto child = platform.children.find(commandLine);
    if (child == platform.children.end()) {
        return 0;
    }
    // Child output joins the echo lines in one string, so a test can check that it falls between
    // the echoed command and its exit code.
    platform.transcript += child->second.output;
    return child->second.exitCode;
}

CommandPipe* OpenCommandPipe(const char* commandLine) {
    platform.events.push_back(std::string("pipe-open:") + commandLine);
    platform.commandDirectories.push_back(platform.currentDirectory);
    if (!platform.pipeStarts || !platform.interpreterStarts) {
        return nullptr;
    }
    platform.pipeOpen = true;
    // Each successful open serves the listing from its start again.
    platform.listingPosition = 0;
    return reinterpret_cast<CommandPipe*>(&fake::pipeToken);
}

// Behaves like fgets on a text-mode pipe of the C runtime: at most
// bufferSize - 1 bytes, up to and including a line feed, NUL bytes copied as
// they come, then a terminating NUL. In text mode a CTRL+Z byte (0x1A) reads
// as end of file: nothing from it on is ever delivered.
bool ReadPipeLine(CommandPipe* pipe, char* buffer, int bufferSize) {
    platform.readBufferSizes.push_back(bufferSize);
    if (pipe != reinterpret_cast<CommandPipe*>(&fake::pipeToken) || !platform.pipeOpen) {
        return false;
    }
    const std::string& listing = platform.listing;
    // find gives npos when there is no CTRL+Z, and min then picks the full length.
    const std::size_t end = std::min(listing.size(), listing.find('\x1A'));
    if (platform.listingPosition >= end) {
        return false;
    }
    int count = 0;
    // A longer line is split over several calls: with a 128-byte buffer, 200 bytes and a line feed
    // arrive as 127 bytes, then 74.
    while (count < bufferSize - 1 && platform.listingPosition < end) {
        const char c = listing[platform.listingPosition++];
        buffer[count++] = c;
        if (c == '\n') {
            break;
        }
    }
    buffer[count] = '\0';
    return true;
}

int CloseCommandPipe(CommandPipe* pipe) {
    platform.events.emplace_back("pipe-close");
    if (pipe != reinterpret_cast<CommandPipe*>(&fake::pipeToken) || !platform.pipeOpen) {
        return -1;
    }
    platform.pipeOpen = false;
    return platform.closeResult;
}

void WriteEchoLine(std::string_view text) {
    platform.transcript.append(text);
    platform.transcript += '\n';
}

// Kept apart from the transcript, which so holds only standard output.
void WriteErrorLine(std::string_view text) {
    platform.errorOutput.append(text);
    platform.errorOutput += '\n';
}

}  // namespace tidewell
