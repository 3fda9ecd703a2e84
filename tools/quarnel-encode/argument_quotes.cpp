#include "argument_quotes.h"

std::optional<std::string> QuoteInArgumentError(std::string_view argument) {
    const size_t quote = argument.find('"');
    if (quote == std::string_view::npos) {
        return std::nullopt;
    }
    // The path as it was meant: up to the stray quote, without the backslash that escaped it.
    std::string meant(argument.substr(0, quote));
    if (!meant.empty() && meant.back() == '\\') {
        meant.pop_back();
    }
    std::string error = "the argument '";
    error.append(argument).append(
        "' holds a '\"', which no file name can: a backslash just before a closing quote "
        "(\\\") keeps the quote from ending the path, and the arguments after it ran into it. "
        "Write the path without the last backslash (\"");
    error.append(meant).append("\") or double it (\"").append(meant).append("\\\\\")");
    return error;
}
