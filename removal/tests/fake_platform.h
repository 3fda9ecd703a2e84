// In-memory doubles of Tidewell's platform seam: a registry holding the
// printers key, and a command runner that records command lines, answers with
// chosen exit codes and child output, and serves a listing through fgets-like
// reads. Everything the run prints lands in one transcript, in order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake {

inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;
// RegGetValueA flags beside RRF_RT_REG_SZ (platform.h).
inline constexpr std::uint32_t kRestrictToExpandSz = 0x00000004;  // RRF_RT_REG_EXPAND_SZ
inline constexpr std::uint32_t kNoExpand = 0x10000000;            // RRF_NOEXPAND
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorAccessDenied = 5;
inline constexpr long kErrorInvalidParameter = 87;
inline constexpr long kErrorMoreData = 234;
inline constexpr long kErrorUnsupportedType = 1630;

struct RegistryValue {
    std::uint32_t type = kRegSz;
    std::string bytes;  // stored bytes, the terminating NUL included for strings
};

RegistryValue StringValue(const std::string& text);

// The RRF_RT_* bit of RegGetValueA that admits a value of this type.
std::uint32_t TypeRestrictionOf(std::uint32_t type);

struct Queue {
    std::string name;
    std::optional<RegistryValue> printerDriver;
};

struct ChildBehaviour {
    std::string output;  // what the child prints on the shared console
    int exitCode = 0;
};

// The registry key the doubles hold the queues under, and the value they
// answer for, written here independently of the code under test.
inline constexpr char kPrintersKey[] =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers";
inline constexpr char kPrinterDriver[] = "Printer Driver";

inline constexpr char kStartFolder[] = "C:\\Users\\admin\\Downloads\\Brinmoor";
inline constexpr char kSystemDirectory[] = "C:\\Windows\\system32";

struct Platform {
    // Current directory. GetSystemDirectoryA answers systemDirectory, from its
    // second call on systemDirectoryLater when that is set (the path changed
    // between two calls), as the Windows function does: the path's length when
    // it fits the buffer with its NUL, else the size it needs. It fails,
    // returning 0, with getSystemDirectoryError when that is not 0, and with no
    // error code at all when getSystemDirectoryFailsWithoutError.
    // SetCurrentDirectoryA fails with setCurrentDirectoryError, or makes its
    // argument the current directory.
    std::string currentDirectory = kStartFolder;
    std::string systemDirectory = kSystemDirectory;
    std::optional<std::string> systemDirectoryLater;
    long getSystemDirectoryError = 0;
    bool getSystemDirectoryFailsWithoutError = false;
    long setCurrentDirectoryError = 0;
    std::vector<std::uint32_t> systemDirectoryBufferSizes;  // buffer size of each call
    std::vector<std::string> setCurrentDirectoryCalls;       // argument of each call
    std::string errorOutput;  // what the run writes to standard error

    // Registry.
    long openResult = 0;
    std::vector<Queue> queues;                 // in enumeration order
    std::map<std::uint32_t, long> enumErrors;  // index -> result of RegEnumKeyExA
    // queue name -> result of RegGetValueA for that queue (a value that cannot be read)
    std::map<std::string, long> valueErrors;
    // Another process deletes queue keys while the scan runs: after the enumeration
    // step with this index has returned, the queue then at this position is removed.
    std::map<std::uint32_t, std::size_t> removeAfterEnumeration;
    std::vector<std::string> openedPaths;
    std::vector<std::uint32_t> openOptions;
    std::vector<std::uint32_t> openAccess;
    std::vector<std::uint32_t> enumNameLengthsIn;
    std::vector<std::string> valueKeyPaths;
    std::vector<std::string> valueNames;
    std::vector<std::uint32_t> valueFlags;
    std::vector<std::uint32_t> valueSizesIn;
    int keysOpen = 0;
    int closeCalls = 0;

    // Commands. When cmd.exe of the system directory cannot be started at all,
    // every command returns -1 with no child output and the listing pipe cannot
    // open.
    bool interpreterStarts = true;
    std::map<std::string, ChildBehaviour> children;  // by command line; default: silent, 0
    std::vector<std::string> commandsRun;
    // The current directory at each "run:" and "pipe-open:" event, in order.
    std::vector<std::string> commandDirectories;
    std::string transcript;  // echo lines and child output, in order
    std::vector<std::string> events;  // "run:", "pipe-open:", "pipe-close" in order

    // Listing pipe.
    bool pipeStarts = true;
    std::string listing;
    std::size_t listingPosition = 0;
    std::vector<int> readBufferSizes;
    bool pipeOpen = false;
    // What _pclose returns for the listing pipe: the listing command's exit
    // code, or -1 when the wait fails.
    int closeResult = 0;
};

// The state the seam functions act on; Reset() before every test.
Platform& State();
void Reset();

}  // namespace fake
