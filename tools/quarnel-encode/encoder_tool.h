// The quarnel-encode program, apart from its process entry point.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

#include "command_line.h"

// The process's standard streams and what they are connected to.
struct ToolStreams {
    std::FILE* input;
    std::FILE* output;
    std::FILE* errors;
    // True if standard input is a terminal: without FILE (and without --chart) the tool then
    // prints a short usage instead of waiting for an image to be typed.
    bool inputIsTerminal = false;
    // True if `errors` is shown on a terminal, which alone allows the progress line.
    bool errorsIsTerminal = false;
    // True if standard output is a terminal. When it is not, a run that writes one named file
    // beside its input says so on standard error: `quarnel-encode a.ppm > a.jpg` leaves a.jpg
    // empty, as the user may not expect.
    bool outputIsTerminal = false;
};

// Runs the tool with the arguments after the program name. Returns the process exit status:
// 0 success; 1 a conflict between outputs, a read, encode or write failure of any file, or a
// failed write to standard output or standard error; 2 a wrong command line (also no input
// while standard input is a terminal).
// `expandInput` expands each input argument (Windows' wildcards); none on POSIX systems.
int RunEncoderTool(std::span<const std::string_view> arguments, const ToolStreams& streams,
                   const InputExpander& expandInput = {});
