// The quarnel-encode program, apart from its process entry point.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

// Runs the tool with the arguments after the program name. The three streams stand for
// standard input, output and error; `errorsIsTerminal` says whether `errors` is shown on a
// terminal, which alone allows the progress line. Returns the process exit status: 0 success,
// 1 a conflict between outputs or a read, encode or write failure of any file, 2 a wrong
// command line.
int RunEncoderTool(std::span<const std::string_view> arguments, std::FILE* input, std::FILE* output,
                   std::FILE* errors, bool errorsIsTerminal);
