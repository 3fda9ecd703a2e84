#include "interpreter_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The child runs cmd.exe of the system directory, never a program COMSPEC
// names, and /d comes before /c, so that no AutoRun command runs with it
// (Wine's cmd ignores AutoRun: this is the one place /d is checked). With /s
// cmd takes away only the outer pair of quotes, so the command inside runs
// with its own quotes and cmd's special characters as they are.
TEST(InterpreterCommand, SystemCmdByItsQuotedPathWithoutAutoRunThenTheCommandInOuterQuotes) {
    const std::string path = tidewell::InterpreterPath("C:\\Windows\\system32");
    EXPECT_EQ(path, "C:\\Windows\\system32\\cmd.exe");
    EXPECT_EQ(tidewell::InterpreterCommandLine(
                  path, "\"C:\\Windows\\system32\\rundll32.exe\" printui.dll,PrintUIEntry /dl /n "
                        "\"R&D ^ Sales\""),
              "\"C:\\Windows\\system32\\cmd.exe\" /d /s /c \"\"C:\\Windows\\system32\\rundll32.exe\" "
              "printui.dll,PrintUIEntry /dl /n \"R&D ^ Sales\"\"");
    // A blank in the path must not split it: cmd would take the rest for its arguments.
    EXPECT_EQ(tidewell::InterpreterCommandLine(
                  tidewell::InterpreterPath("D:\\Windows Server\\System32"), "pnputil -e"),
              "\"D:\\Windows Server\\System32\\cmd.exe\" /d /s /c \"pnputil -e\"");
}

// The program word becomes the system directory's .exe by its full path, so
// cmd searches neither PATH nor PATHEXT; the arguments follow byte for byte.
TEST(InterpreterCommand, ProgramNamedByItsFullPathInTheSystemDirectory) {
    struct Case {
        const char* commandText;
        const char* expected;
    };
    const Case cases[] = {
        {"rundll32 printui.dll,PrintUIEntry /dl /n \"Front Desk, 2nd\"",
         "\"C:\\Windows\\system32\\rundll32.exe\" printui.dll,PrintUIEntry /dl /n "
         "\"Front Desk, 2nd\""},
        {"rundll32 printui.dll,PrintUIEntry /dd /m \"Brinmoor ZT480W PCL\"",
         "\"C:\\Windows\\system32\\rundll32.exe\" printui.dll,PrintUIEntry /dd /m "
         "\"Brinmoor ZT480W PCL\""},
        {"pnputil -e", "\"C:\\Windows\\system32\\pnputil.exe\" -e"},
        {"pnputil -d oem12.inf", "\"C:\\Windows\\system32\\pnputil.exe\" -d oem12.inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tidewell::SystemProgramCommand("C:\\Windows\\system32", c.commandText), c.expected)
            << c.commandText;
    }
    EXPECT_EQ(tidewell::SystemProgramCommand("D:\\Windows Server\\System32", "pnputil -e"),
              "\"D:\\Windows Server\\System32\\pnputil.exe\" -e");
}

// An environment block from its entries, each NUL-ended, and the final NUL.
std::u16string Block(const std::vector<std::u16string>& entries) {
    std::u16string block;
    for (const std::u16string& entry : entries) {
        block += entry;
        block += u'\0';
    }
    block += u'\0';
    return block;
}

std::u16string ChildBlock(const std::u16string& environment) {
    return tidewell::SystemSearchEnvironment<char16_t>(
        environment.c_str(), u"C:\\windows\\system32;C:\\windows", u".COM;.EXE;.BAT;.CMD");
}

// The user's PATH and PATHEXT, in whatever case they are spelled, give way to
// the system's; everything else, the drive entries and non-ASCII values
// included, reaches the child as it was, in its place.
TEST(InterpreterEnvironment, UserSearchPathReplacedRestKept) {
    struct Case {
        const char* label;
        std::vector<std::u16string> environment;
        std::vector<std::u16string> expected;
    };
    const std::u16string path = u"PATH=C:\\windows\\system32;C:\\windows";
    const std::u16string extensions = u"PATHEXT=.COM;.EXE;.BAT;.CMD";
    const Case cases[] = {
        {"both set by the user",
         {u"=C:=C:\\Users\\ana", u"ALLUSERSPROFILE=C:\\ProgramData",
          u"Path=C:\\Users\\ana\\bin;C:\\windows\\system32", u"PATHEXT=.BAT", u"TEMP=C:\\Temp",
          u"USERNAME=\u0430\u043d\u044f"},
         {u"=C:=C:\\Users\\ana", u"ALLUSERSPROFILE=C:\\ProgramData", path, extensions,
          u"TEMP=C:\\Temp", u"USERNAME=\u0430\u043d\u044f"}},
        {"lower case names", {u"path=x", u"pathext=.bat"}, {path, extensions}},
        {"neither set", {u"=C:=C:\\", u"COMSPEC=C:\\windows\\system32\\cmd.exe", u"TEMP=C:\\Temp"},
         {u"=C:=C:\\", u"COMSPEC=C:\\windows\\system32\\cmd.exe", path, extensions,
          u"TEMP=C:\\Temp"}},
        {"only PATHEXT set", {u"PATHEXT=.BAT", u"WINDIR=C:\\windows"},
         {path, extensions, u"WINDIR=C:\\windows"}},
        {"an empty environment", {}, {path, extensions}},
        {"a name that only begins with PATH", {u"PATHS=keep", u"PATH_OF_USER=keep"},
         {path, extensions, u"PATHS=keep", u"PATH_OF_USER=keep"}},
        {"PATH twice", {u"PATH=a", u"PATHEXT=.BAT", u"PATH=b"}, {path, extensions}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChildBlock(Block(c.environment)), Block(c.expected)) << c.label;
    }
}

}  // namespace
