#include "system_directory.h"

#include <string>

#include "platform.h"

namespace tidewell {

bool EnterSystemDirectory() {
    std::string directory;
    if (const long error = GetSystemDirectoryPath(directory); error != kErrorSuccess) {
        WriteErrorLine("Tidewell: cannot find the Windows system directory (error " +
                       std::to_string(error) + "); nothing was run");
        return false;
    }
    if (const long error = SetCurrentDirectoryPath(directory.c_str()); error != kErrorSuccess) {
        WriteErrorLine("Tidewell: cannot make the system directory " + directory +
                       " the current directory (error " + std::to_string(error) +
                       "); nothing was run");
        return false;
    }
    return true;
}

}  // namespace tidewell
