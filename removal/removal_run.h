// The removal run: scan, queue deletion, driver deletion, package cleanup.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

inline constexpr char kDeleteQueuePrefix[] = "rundll32 printui.dll,PrintUIEntry /dl /n ";
inline constexpr char kDeleteDriverPrefix[] = "rundll32 printui.dll,PrintUIEntry /dd /m ";

// True when a queue name may stand between double quotes on a command line.
// cmd.exe ends the quoted text at '"' and expands %NAME% (and !NAME! with
// delayed expansion) even inside quotes, so a name carrying any of these, or a
// control byte, could run a command of its own with administrator rights.
bool IsSafeQueueName(std::string_view queueName);

// Echoes commandLine, runs it, waits, and echoes its exit code.
void RunAndEchoCommand(const std::string& commandLine);

// Phase 2: one "/dl" command per queue, in list order; unsafe names are
// skipped without a word.
void DeletePrinterQueues(const std::vector<std::string>& queueList);

// Phase 3: one "/dd" command per driver, in ascending order.
void DeletePrinterDrivers(const std::set<std::string>& driverSet);

// The whole run. Returns the program's exit code: 0 once the system directory
// has been made current (failed commands are reported only through their
// echoed exit codes), 1 when it could not be and no command was run.
int RunRemoval();

}  // namespace tidewell
