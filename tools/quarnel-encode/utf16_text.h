// UTF-8 and UTF-16, converted exactly. On Windows the tool takes its command line in UTF-16 and
// names files in UTF-16 (the wide functions); inside, every name is UTF-8, as on Linux. The
// conversions never guess: a text that is not valid in its encoding (a lone surrogate, an
// overlong or truncated UTF-8 sequence) converts to nothing, so no name is ever turned into
// another one, as the ANSI functions' best-fit mapping does (café.bmp opened as cafe.bmp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::optional<std::u16string> Utf16FromUtf8(std::string_view text);
std::optional<std::string> Utf8FromUtf16(std::u16string_view text);
