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
        // Any other failure ends the scan too: skipping the index could loop
        // for as long as the registry keeps failing.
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
