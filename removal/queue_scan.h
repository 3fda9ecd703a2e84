// Phase 1 of the removal run: the printer queues that use the target driver.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace tidewell {

// The registry key whose subkeys are the local printer queues.
inline constexpr char kPrintersKeyPath[] =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers";
inline constexpr char kPrinterDriverValue[] = "Printer Driver";
inline constexpr char kTargetDriverName[] = "Brinmoor ZT480W PCL";

// Size of the buffer that receives one queue name per enumeration step.
inline constexpr unsigned kQueueNameBufferSize = 260;
// Size of the buffer for "Printer Driver", NUL included: names of 49 bytes fit.
inline constexpr unsigned kDriverNameBufferSize = 50;

// The driver names the run removes: exactly the one target name.
std::set<std::string> TargetDriverNames();

// Appends to queueList every queue whose "Printer Driver" is a target driver,
// in registry enumeration order, and inserts that driver name into driverSet.
// Reports nothing: a printers key that cannot be opened, a queue whose name
// does not fit the name buffer, a queue without a readable string value or an
// enumeration error only shorten the result.
void ScanPrinterQueues(std::vector<std::string>& queueList, std::set<std::string>& driverSet);

}  // namespace tidewell
