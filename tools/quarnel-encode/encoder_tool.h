// The quarnel-encode program, apart from its process entry point.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

// The process's standard streams and what they are connected to.
struct ToolStreams {
    std::FILE* input;
    std::FILE* output;
    std::FILE* errors;
    // True if standard input is a terminal: without FILE the tool then encodes the built-in
    // chart instead of waiting for an image to be typed.
    bool inputIsTerminal = false;
    // True if `errors` is shown on a terminal, which alone allows the progress line.
    bool errorsIsTerminal = false;
};

// Runs the tool with the arguments after the program name. Returns the process exit status:
// 0 success, 1 a conflict between outputs or a read, encode or write failure of any file, 2 a
// wrong command line.
int RunEncoderTool(std::span<const std::string_view> arguments, const ToolStreams& streams);
