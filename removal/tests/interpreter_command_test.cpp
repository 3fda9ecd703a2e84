#include "interpreter_command.h"

#include <gtest/gtest.h>

namespace {

// The child runs cmd.exe of the system directory, never a program COMSPEC
// names, and /d comes before /c, so that no AutoRun command runs with it
// (Wine's cmd ignores AutoRun: this is the one place /d is checked). The
// command text follows unchanged, quotes and cmd's special characters included.
TEST(InterpreterCommand, SystemCmdByItsQuotedPathWithoutAutoRunThenTheCommandUnchanged) {
    const std::string path = tidewell::InterpreterPath("C:\\Windows\\system32");
    EXPECT_EQ(path, "C:\\Windows\\system32\\cmd.exe");
    EXPECT_EQ(tidewell::InterpreterCommandLine(
                  path, "rundll32 printui.dll,PrintUIEntry /dl /n \"R&D ^ Sales\""),
              "\"C:\\Windows\\system32\\cmd.exe\" /d /c rundll32 printui.dll,PrintUIEntry /dl /n "
              "\"R&D ^ Sales\"");
    // A blank in the path must not split it: cmd would take the rest for its arguments.
    EXPECT_EQ(tidewell::InterpreterCommandLine(
                  tidewell::InterpreterPath("D:\\Windows Server\\System32"), "pnputil -e"),
              "\"D:\\Windows Server\\System32\\cmd.exe\" /d /c pnputil -e");
}

}  // namespace
