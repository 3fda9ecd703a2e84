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
// The input layout is in queue_scan_input.h. A reference scan, a plain
// simulation of the registry walk, gives the queues that must be collected.
// The checks:
// - queue list and driver set are exactly the reference's (a queue whose name
//   does not fit the 260-byte buffer is passed over, not the end of the scan);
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
#include "queue_scan.h"
#include "queue_scan_input.h"
#include "removal_run.h"

namespace {

using queue_scan_input::kTarget;
const std::string kPrintersKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers";
const std::string kQueuePrefix = "rundll32 printui.dll,PrintUIEntry /dl /n \"";
const std::string kDriverCommand = "rundll32 printui.dll,PrintUIEntry /dd /m \"" + kTarget + "\"";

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

// Walks the registry as the scan must: each index in turn until the end of
// the subkeys or an error, passing over an index whose enumeration answers
// ERROR_MORE_DATA (a name of 260 bytes or more, or that error injected); a
// queue removed by someone else disappears from the walk at once.
Expected ReferenceScan(const fake::Platform& registry) {
    Expected expected;
    if (registry.openResult != 0) {
        return expected;
    }
    std::vector<fake::Queue> queues = registry.queues;
    for (uint32_t index = 0;; ++index) {
        ++expected.enumerationCalls;
        const auto error = registry.enumErrors.find(index);
        const long result = error != registry.enumErrors.end() ? error->second
                            : index >= queues.size()          ? 259
                            : queues[index].name.size() >= 260 ? 234
                                                               : 0;
        if (result == 234) {
            continue;
        }
        if (result != 0) {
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
    const fake::Platform registry = queue_scan_input::DecodeRegistry(in);

    fake::Reset();
    const Expected expected = ReferenceScan(registry);
    CheckScan(registry, expected);
    CheckRun(registry, expected);
    return 0;
}
