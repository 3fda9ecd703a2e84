// Fuzz target: the printer queue scan through the registry seam, and the whole
// removal run on its result, against the in-memory platform.
//
// The input describes a registry: whether the printers key opens (or with which
// error code it fails), then up to 31 queues, each with an arbitrary name (any
// bytes: '"', '%', '!', control bytes, NUL, code page 936 text, names too long
// for the 260-byte buffer), an optional "Printer Driver" value of any type and
// content (the target name with or without NUL, with trailing bytes, 49, 50 or
// more bytes long, other letter case), an optional read error; then enumeration
// errors at chosen indices, queue keys that another process deletes while the
// scan runs, and whether the command interpreter can start at all.
//
// A reference scan, a plain simulation of the registry walk, gives the queues
// that must be collected. The checks:
// - queue list and driver set are exactly the reference's;
// - every registry call has the documented arguments (the full printers key path
//   with KEY_ALL_ACCESS, 260 for every enumeration, the queue's full key path,
//   "Printer Driver", RRF_RT_REG_SZ and 50 for every value read); the key is
//   closed exactly when it was opened; the scan ends;
// - the whole run exits with 0 and runs exactly one quoted deletion per collected
//   queue whose name holds no '"', '%', '!' or byte below 0x20, then the driver
//   deletion when any queue was collected, and echoes each command and its exit
//   code; no command line ever carries an unsafe queue name.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "platform.h"
#include "queue_scan.h"
#include "removal_run.h"

namespace {

const std::string kTarget = "Brinmoor ZT480W PCL";
const std::string kPrintersKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers";
const std::string kQueuePrefix = "rundll32 printui.dll,PrintUIEntry /dl /n \"";
const std::string kDriverCommand = "rundll32 printui.dll,PrintUIEntry /dd /m \"" + kTarget + "\"";

std::string TakeName(FuzzInput& in) {
    const uint8_t kind = in.Byte();
    switch (kind % 8) {
        case 0: {
            std::string name = "Q";  // short names that repeat across queues
            name += std::to_string(kind >> 3);
            return name;
        }
        case 1: {
            static const char* const kHostile[] = {"x%CMDCMDLINE%&calc&",
                                                   "a\" & calc & \"",
                                                   "x!PATH!&calc&",
                                                   "100% duty",
                                                   "Floor 2, Room 7",
                                                   "R&D ^ Sales",
                                                   "\xB4\xF2\xD3\xA1\xBB\xFA",
                                                   "tab\there",
                                                   "line\nfeed",
                                                   "del\x7F"};
            return kHostile[(kind >> 3) % std::size(kHostile)];
        }
        case 2:
            return std::string(255 + in.Byte() % 12, 'L');  // around the 260-byte buffer
        default:
            return in.Bytes(in.Byte() % 24);
    }
}

std::optional<fake::RegistryValue> TakeValue(FuzzInput& in) {
    const uint8_t kind = in.Byte();
    const uint32_t type = (kind & 0x80) ? in.Byte() % 12 : fake::kRegSz;
    std::string bytes;
    switch (kind % 10) {
        case 0:
            return std::nullopt;
        case 1:
        case 2:
            bytes = kTarget + '\0';
            break;
        case 3:
            bytes = kTarget;  // no terminating NUL
            break;
        case 4:
            bytes = kTarget + '\0' + in.Bytes(in.Byte() % 40);  // bytes after the NUL
            break;
        case 5:
            bytes = std::string(48 + in.Byte() % 4, 'D') + '\0';  // 49 to 52 bytes
            break;
        case 6: {
            bytes = kTarget + '\0';
            bytes[in.Byte() % kTarget.size()] ^= static_cast<char>(1 + in.Byte() % 0x7F);
            break;
        }
        default:
            bytes = in.Bytes(in.Byte() % 64);
            break;
    }
    return fake::RegistryValue{type, bytes};
}

long TakeErrorCode(FuzzInput& in) {
    static constexpr long kCodes[] = {2, 5, 6, 234, 259, 1018, 1630, -1};
    const uint8_t kind = in.Byte();
    if (kind >= 0xF0) {
        const auto code = static_cast<long>(static_cast<int32_t>(in.Uint32()));
        return code != 0 ? code : 1;
    }
    return kCodes[kind % std::size(kCodes)];
}

// A registry read the way RegGetValueA with RRF_RT_REG_SZ answers it: string
// values only (REG_SZ, and REG_EXPAND_SZ returned as REG_SZ), NUL-terminated,
// at most 50 bytes with the NUL.
std::optional<std::string> ReadDriverName(const fake::Queue& queue,
                                          const std::map<std::string, long>& valueErrors) {
    if (valueErrors.contains(queue.name) || !queue.printerDriver) {
        return std::nullopt;
    }
    const fake::RegistryValue& value = *queue.printerDriver;
    if (value.type != fake::kRegSz && value.type != fake::kRegExpandSz) {
        return std::nullopt;
    }
    // A closing NUL is added (and counted) when the stored bytes do not end in one.
    const bool endsInNul = !value.bytes.empty() && value.bytes.back() == '\0';
    const size_t stored = endsInNul ? value.bytes.size() : value.bytes.size() + 1;
    const std::string text = value.bytes.substr(0, value.bytes.find('\0'));
    if (stored > 50) {
        return std::nullopt;
    }
    return text;
}

struct Expected {
    std::vector<std::string> queueList;
    std::vector<std::string> valueKeyPaths;
    size_t enumerationCalls = 0;
};

// Walks the registry as the scan must: each index in turn until an error, a
// queue removed by someone else disappearing from the walk at once.
Expected ReferenceScan(const fake::Platform& registry) {
    Expected expected;
    if (registry.openResult != 0) {
        return expected;
    }
    std::vector<fake::Queue> queues = registry.queues;
    for (uint32_t index = 0;; ++index) {
        ++expected.enumerationCalls;
        const auto error = registry.enumErrors.find(index);
        if (error != registry.enumErrors.end() || index >= queues.size() ||
            queues[index].name.size() >= 260) {
            return expected;
        }
        const std::string enumerated = queues[index].name;
        if (const auto removal = registry.removeAfterEnumeration.find(index);
            removal != registry.removeAfterEnumeration.end() && removal->second < queues.size()) {
            queues.erase(queues.begin() + static_cast<std::ptrdiff_t>(removal->second));
        }
        // The name is read up to its first NUL, and the value through that name.
        const std::string name = enumerated.substr(0, enumerated.find('\0'));
        expected.valueKeyPaths.push_back(kPrintersKey + "\\" + name);
        const auto queue = std::find_if(queues.begin(), queues.end(),
                                        [&](const fake::Queue& q) { return q.name == name; });
        if (queue == queues.end()) {
            continue;
        }
        if (ReadDriverName(*queue, registry.valueErrors) == kTarget) {
            expected.queueList.push_back(name);
        }
    }
}

bool IsSafeQueueName(const std::string& name) {
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '%' || c == '!';
    });
}

void CheckScan(const fake::Platform& registry, const Expected& expected) {
    fake::State() = registry;
    std::vector<std::string> queueList;
    std::set<std::string> driverSet;
    tidewell::ScanPrinterQueues(queueList, driverSet);
    const fake::Platform& after = fake::State();

    FUZZ_CHECK(queueList == expected.queueList, "%zu queues collected, expected %zu",
               queueList.size(), expected.queueList.size());
    const std::set<std::string> expectedDrivers =
        expected.queueList.empty() ? std::set<std::string>{} : std::set<std::string>{kTarget};
    FUZZ_CHECK(driverSet == expectedDrivers, "driver set of %zu names", driverSet.size());

    FUZZ_CHECK(after.openedPaths == std::vector<std::string>{kPrintersKey} &&
                   after.openOptions == std::vector<uint32_t>{0} &&
                   after.openAccess == std::vector<uint32_t>{0xF003F},
               "printers key opened with other arguments");
    const int expectedCloses = registry.openResult == 0 ? 1 : 0;
    FUZZ_CHECK(after.closeCalls == expectedCloses && after.keysOpen == 0, "%d closes, %d keys open",
               after.closeCalls, after.keysOpen);
    FUZZ_CHECK(after.enumNameLengthsIn == std::vector<uint32_t>(expected.enumerationCalls, 260),
               "%zu enumeration calls, expected %zu, each with 260", after.enumNameLengthsIn.size(),
               expected.enumerationCalls);
    FUZZ_CHECK(after.valueKeyPaths == expected.valueKeyPaths, "%zu value reads, expected %zu",
               after.valueKeyPaths.size(), expected.valueKeyPaths.size());
    const size_t reads = expected.valueKeyPaths.size();
    FUZZ_CHECK(after.valueNames == std::vector<std::string>(reads, "Printer Driver") &&
                   after.valueFlags == std::vector<uint32_t>(reads, 2) &&
                   after.valueSizesIn == std::vector<uint32_t>(reads, 50),
               "a value read with other arguments");
}

void CheckRun(const fake::Platform& registry, const Expected& expected) {
    fake::State() = registry;
    FUZZ_CHECK(tidewell::RunRemoval() == 0, "exit code not 0");
    const fake::Platform& after = fake::State();

    const std::string exitCode = registry.interpreterStarts ? "0" : "-1";
    std::vector<std::string> commands;
    for (const std::string& name : expected.queueList) {
        if (IsSafeQueueName(name)) {
            commands.push_back(kQueuePrefix + name + "\"");
        }
    }
    if (!expected.queueList.empty()) {
        commands.push_back(kDriverCommand);
    }
    std::string transcript;
    for (const std::string& command : commands) {
        transcript += command + "\n" + exitCode + "\n";
    }
    FUZZ_CHECK(after.commandsRun == commands, "%zu commands run, expected %zu",
               after.commandsRun.size(), commands.size());
    FUZZ_CHECK(after.transcript == transcript, "transcript of %zu bytes, expected %zu",
               after.transcript.size(), transcript.size());
    for (const std::string& command : after.commandsRun) {
        if (command.starts_with(kQueuePrefix)) {
            const std::string quoted = command.substr(kQueuePrefix.size());
            FUZZ_CHECK(
                quoted.ends_with("\"") && IsSafeQueueName(quoted.substr(0, quoted.size() - 1)),
                "unsafe queue name on a command line: '%s'", command.c_str());
        } else {
            FUZZ_CHECK(command == kDriverCommand, "unexpected command '%s'", command.c_str());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    fake::Platform registry;
    const uint8_t openKind = in.Byte();
    registry.openResult = openKind >= 0xF0 ? TakeErrorCode(in) : 0;
    const uint8_t environment = in.Byte();
    registry.interpreterStarts = (environment & 1) == 0;
    registry.pipeStarts = (environment & 2) == 0;  // the listing is empty either way

    const int queueCount = in.Byte() % 32;
    for (int i = 0; i < queueCount; ++i) {
        fake::Queue queue;
        queue.name = TakeName(in);
        queue.printerDriver = TakeValue(in);
        if (in.Byte() >= 0xF0) {
            registry.valueErrors[queue.name] = TakeErrorCode(in);
        }
        registry.queues.push_back(std::move(queue));
    }
    const int enumErrorCount = in.Byte() % 4;
    for (int i = 0; i < enumErrorCount; ++i) {
        const uint32_t index = in.Byte() % (queueCount + 2);
        registry.enumErrors[index] = TakeErrorCode(in);
    }
    const int removalCount = in.Byte() % 4;
    for (int i = 0; i < removalCount; ++i) {
        const uint32_t index = in.Byte() % (queueCount + 1);
        registry.removeAfterEnumeration[index] = in.Byte() % (queueCount + 1);
    }

    fake::Reset();
    const Expected expected = ReferenceScan(registry);
    CheckScan(registry, expected);
    CheckRun(registry, expected);
    return 0;
}
