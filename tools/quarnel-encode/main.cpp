// quarnel-encode: compresses BMP, PPM and PGM files, or the built-in test chart, into JPEG
// files with the Quarnel library. See UsageText() in command_line.cpp for the options.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "encoder_tool.h"
#include "standard_descriptors.h"
#include "terminal_text.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include "output/output_file.h"
#include "windows_command_line.h"
#else
#include <unistd.h>

#include "output/signal_cleanup.h"
#endif

int main(int argc, char** argv) {
    // First of all: before this, no file may be opened that could take a closed stream's number.
    if (!ReserveStandardDescriptors()) {
        std::fputs(
            "quarnel-encode: cannot open the null device in place of a closed standard "
            "stream\n",
            stderr);
        return 1;
    }
    ToolStreams streams{stdin, stdout, stderr};
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    // The C runtime would turn byte 0x0A into CR LF on output and stop reading at 0x1A.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    streams.inputIsTerminal = _isatty(_fileno(stdin)) != 0;
    streams.outputIsTerminal = _isatty(_fileno(stdout)) != 0;
    streams.errorsIsTerminal = _isatty(_fileno(stderr)) != 0;
    // Messages are UTF-8, names included; Ctrl-C and a closed console leave no temporary file.
    UseUtf8Console();
    InstallInterruptCleanup(RestoreConsoleCodePage);
    // The command line as the system holds it, in UTF-16: argv went through the ANSI code page.
    std::vector<std::string> texts;
    std::string error;
    if (!ReadWindowsArguments(texts, error)) {
        PrintMessage(stderr, error);
        std::fputs("Try 'quarnel-encode --help'.\n", stderr);
        return 2;
    }
    const std::vector<std::string_view> arguments(texts.begin(), texts.end());
    // cmd.exe hands wildcards over as they are: Windows programs expand them.
    return RunEncoderTool(arguments, streams, ExpandWindowsWildcards);
#else
    // SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXCPU remove the temporary files of the outputs
    // being written before they end the process as usual.
    InstallSignalCleanup();
    streams.inputIsTerminal = isatty(fileno(stdin)) != 0;
    streams.outputIsTerminal = isatty(fileno(stdout)) != 0;
    // Only a terminal shows the progress line; in a log or a pipe its '\r' would be noise.
    streams.errorsIsTerminal = isatty(fileno(stderr)) != 0;
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunEncoderTool(arguments, streams);
#endif
}
