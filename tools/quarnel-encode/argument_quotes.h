// A double quote inside an argument on Windows. No Windows file name holds '"', so one that
// reaches the tool inside an argument was meant to end a quoted path, and did not: the C
// runtime's rule (and CommandLineToArgvW's) reads a backslash before a quote as an escaped quote,
// so -d "C:\out dir\" a.bmp arrives as the one argument `C:\out dir" a.bmp`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// For an argument holding '"': what happened and how to write the path instead. Nothing for
// any other argument.
std::optional<std::string> QuoteInArgumentError(std::string_view argument);
