#include "removal_run.h"

#include "package_cleanup.h"
#include "platform.h"
#include "queue_scan.h"
#include "system_directory.h"

namespace tidewell {

bool IsSafeQueueName(std::string_view queueName) {
    for (const char c : queueName) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '"' || c == '%' || c == '!') {
            return false;
        }
    }
    return true;
}

void RunAndEchoCommand(const std::string& commandLine) {
    WriteEchoLine(commandLine);
    const int exitCode = RunCommand(commandLine.c_str());
    WriteEchoLine(std::to_string(exitCode));
}

static std::string QuotedCommand(const char* prefix, const std::string& name) {
    return std::string(prefix) + '"' + name + '"';
}

void DeletePrinterQueues(const std::vector<std::string>& queueList) {
    for (const std::string& queueName : queueList) {
        if (!IsSafeQueueName(queueName)) {
            continue;
        }
        RunAndEchoCommand(QuotedCommand(kDeleteQueuePrefix, queueName));
    }
}

void DeletePrinterDrivers(const std::set<std::string>& driverSet) {
    // Driver names come only from TargetDriverNames, so they need no check.
    for (const std::string& driverName : driverSet) {
        RunAndEchoCommand(QuotedCommand(kDeleteDriverPrefix, driverName));
    }
}

int RunRemoval() {
    // Commands run only from the system directory: one that cannot be entered
    // ends the run before anything has started, reported and not as success.
    if (!EnterSystemDirectory()) {
        return 1;
    }
    std::vector<std::string> queueList;
    std::set<std::string> driverSet;
    ScanPrinterQueues(queueList, driverSet);
    DeletePrinterQueues(queueList);
    DeletePrinterDrivers(driverSet);
    CleanupDriverPackages();
    return 0;
}

}  // namespace tidewell
