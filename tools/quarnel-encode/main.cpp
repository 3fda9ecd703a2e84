// quarnel-encode: compresses BMP, PPM and PGM files, or the built-in test chart, into JPEG
// files with the Quarnel library. See UsageText() in command_line.cpp for the options.
#include <cstdio>
#include <string_view>
#include <vector>

#include "encoder_tool.h"
#include "standard_descriptors.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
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
    // The C runtime would turn byte 0x0A into CR LF on output and stop reading at 0x1A.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    streams.inputIsTerminal = _isatty(_fileno(stdin)) != 0;
    streams.outputIsTerminal = _isatty(_fileno(stdout)) != 0;
    streams.errorsIsTerminal = _isatty(_fileno(stderr)) != 0;
#else
    // SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the temporary files of the outputs being
    // written before they end the process as usual.
    InstallSignalCleanup();
    streams.inputIsTerminal = isatty(fileno(stdin)) != 0;
    streams.outputIsTerminal = isatty(fileno(stdout)) != 0;
    // Only a terminal shows the progress line; in a log or a pipe its '\r' would be noise.
    streams.errorsIsTerminal = isatty(fileno(stderr)) != 0;
#endif
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunEncoderTool(arguments, streams);
}
