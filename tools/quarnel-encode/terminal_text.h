// Text for the terminal: file names reach the tool's messages as the user's file system holds
// them, and a name holding an escape sequence would change the terminal it is shown on (its
// title, its colours, what it answers). Messages show such names with their control characters
// escaped, as ls and the GNU tools do.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// `text` with every control character written out: tab, line feed and carriage return as \t,
// \n and \r, any other C0 control, DEL and the C1 controls (U+0080 to U+009F in UTF-8, or lone
// bytes 0x80 to 0x9F that are no part of a UTF-8 character) as \xHH. Everything else, UTF-8
// letters included, is kept as it is.
std::string EscapeControlCharacters(std::string_view text);

// Writes "quarnel-encode: ", `message` with its control characters escaped, and a line feed.
void PrintMessage(std::FILE* stream, std::string_view message);
