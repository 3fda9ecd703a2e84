// The quarnel-encode program, apart from its process entry point.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

// Runs the tool with the arguments after the program name. The three streams stand for
// standard input, output and error. Returns the process exit status: 0 success, 1 a read,
// encode or write failure, 2 a wrong command line.
int RunEncoderTool(std::span<const std::string_view> arguments, std::FILE* input,
                   std::FILE* output, std::FILE* errors);
