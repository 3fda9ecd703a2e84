// cjpeg's single-dash option words. Users of cjpeg type them out of habit,
// and read as this tool's short options with an attached value they would do
// something unasked: "-optimize" is -o "ptimize" and writes the JPEG to a file
// of that name, "-debug" is -d "ebug" and creates that folder. So every word
// of cjpeg's usage text, in every abbreviation cjpeg itself accepts, is
// refused before anything is created, naming what this tool uses instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// When argument (one command-line argument starting with a single '-') is a
// cjpeg option word, the reason it is refused, naming this tool's own option
// where it has one; nextArgument, the one after it if any, fills in that
// option's value ("-quality 90" -> "use -q 90 or --quality 90"). Nothing
// otherwise. A lone letter that is one of this tool's short options (-o, -d,
// -q, -v) is this tool's; "-q85" and "-ofile.jpg" are not cjpeg words.
std::optional<std::string> CjpegSpellingError(std::string_view argument,
                                              std::optional<std::string_view> nextArgument);
