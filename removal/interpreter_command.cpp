#include "interpreter_command.h"

namespace tidewell {

std::string InterpreterPath(std::string_view systemDirectory) {
    return std::string(systemDirectory) + "\\cmd.exe";
}

std::string InterpreterCommandLine(std::string_view interpreterPath, std::string_view commandText) {
    // Quoted, so that cmd finds its switches after the path even when the path
    // holds blanks.
    return '"' + std::string(interpreterPath) + "\" /d /c " + std::string(commandText);
}

}  // namespace tidewell
