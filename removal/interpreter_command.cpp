#include "interpreter_command.h"

namespace tidewell {

std::string InterpreterPath(std::string_view systemDirectory) {
    return std::string(systemDirectory) + "\\cmd.exe";
}

std::string SystemProgramCommand(std::string_view systemDirectory, std::string_view commandText) {
    const std::size_t end = commandText.find(' ');
    const std::string_view program = commandText.substr(0, end);
    const std::string_view rest =
        end == std::string_view::npos ? std::string_view() : commandText.substr(end);
    // Quoted, so that a blank in the system directory's path cannot split it.
    return '"' + std::string(systemDirectory) + '\\' + std::string(program) + ".exe\"" +
           std::string(rest);
}

std::string InterpreterCommandLine(std::string_view interpreterPath, std::string_view commandText) {
    // The interpreter's path is quoted, so that cmd finds its switches after
    // it even when the path holds blanks.
    return '"' + std::string(interpreterPath) + "\" /d /s /c \"" + std::string(commandText) + '"';
}

}  // namespace tidewell
