#include "queue_scan.h"

#include "platform.h"

namespace tidewell {

std::set<std::string> TargetDriverNames() {
    return {kTargetDriverName};
}

void ScanPrinterQueues(std::vector<std::string>& queueList, std::set<std::string>& driverSet) {
    const std::set<std::string> targetDriverNames = TargetDriverNames();

    RegistryKey printersKey = nullptr;
    if (OpenLocalMachineKey(kPrintersKeyPath, 0, kKeyAllAccess, &printersKey) != kErrorSuccess) {
        return;
    }

    for (std::uint32_t index = 0;; ++index) {
        char queueName[kQueueNameBufferSize] = {};
        std::uint32_t nameLength = kQueueNameBufferSize;
        const long enumResult = EnumerateSubkey(printersKey, index, queueName, &nameLength);
        // A queue whose ANSI name does not fit the buffer (130 Chinese
        // characters in code page 936 already take 260 bytes) is passed over,
        // so that it does not hide the queues after it. The index grows after
        // every call and the key has finitely many subkeys, so the scan still
        // ends. Any other failure ends the scan: skipping it could loop for as
        // long as the registry keeps failing.
        if (enumResult == kErrorMoreData) {
            continue;
        }
        if (enumResult != kErrorSuccess) {
            break;
        }
        queueName[kQueueNameBufferSize - 1] = '\0';

        const std::string queueKeyPath = std::string(kPrintersKeyPath) + "\\" + queueName;
        char driverName[kDriverNameBufferSize] = {};
        std::uint32_t valueSize = kDriverNameBufferSize;
        if (GetLocalMachineValue(queueKeyPath.c_str(), kPrinterDriverValue, kRestrictToRegSz,
                                 driverName, &valueSize) != kErrorSuccess) {
            continue;
        }
        driverName[kDriverNameBufferSize - 1] = '\0';

        if (!targetDriverNames.contains(driverName)) {
            continue;
        }
        queueList.emplace_back(queueName);
        driverSet.insert(driverName);
    }

    CloseRegistryKey(printersKey);
}

}  // namespace tidewell
