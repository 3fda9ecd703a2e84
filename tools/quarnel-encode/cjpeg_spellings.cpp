#include "cjpeg_spellings.h"

namespace {

// What this tool says about one cjpeg word.
struct CjpegWord {
    std::string_view word;
    // The fewest letters cjpeg accepts for it (libjpeg-turbo 2.1.5's cjpeg).
    std::size_t shortest;
    // This tool's option of the same meaning, "-q N or --quality N" with N
    // standing for the value; empty when there is none.
    std::string_view ownOption;
    // Why there is no such option here, when ownOption is empty.
    std::string_view withoutIt;
};

// In the order cjpeg tries them, so that an abbreviation two words share
// ("-ve": verbose, not version) means what it means to cjpeg.
constexpr CjpegWord kCjpegWords[] = {
    {"arithmetic", 1, {}, "quarnel-encode writes Huffman-coded baseline JPEG only"},
    {"baseline", 1, {}, "quarnel-encode always writes baseline JPEG; leave it out"},
    {"dct", 2, {}, "quarnel-encode has one accurate integer DCT; leave it out"},
    {"debug", 1, "-v or --verbose", {}},
    {"verbose", 1, "-v or --verbose", {}},
    {"version", 4, "--version", {}},
    {"grayscale", 2, {}, "quarnel-encode has no grey output from colour input"},
    {"greyscale", 2, {}, "quarnel-encode has no grey output from colour input"},
    {"rgb", 3, {}, "quarnel-encode writes YCbCr (JFIF) colour only"},
    {"icc", 1, {}, "quarnel-encode embeds no ICC profile"},
    {"maxmemory", 3, {}, "quarnel-encode's memory stays flat at any image size; leave it out"},
    {"optimize", 1, {}, "quarnel-encode writes the standard Huffman tables only"},
    {"optimise", 1, {}, "quarnel-encode writes the standard Huffman tables only"},
    {"outfile", 4, "-o N or --output N", {}},
    {"memdst", 2, "--count (the stream's length, nothing written) or -v", {}},
    {"progressive", 1, {}, "quarnel-encode writes baseline JPEG only"},
    {"qtables", 2, {}, "quarnel-encode uses the standard quantization tables, scaled by -q"},
    {"qslots", 2, {}, "quarnel-encode uses the standard quantization tables, scaled by -q"},
    {"quality", 1, "-q N or --quality N", {}},
    {"report", 3, "-v or --verbose", {}},
    {"restart", 1, "--restart N (MCU rows; NB for MCUs)", {}},
    {"sample", 2, "-s 420, -s 422 or -s 444 (--sampling)", {}},
    {"scans", 4, {}, "quarnel-encode writes one baseline scan"},
    {"smooth", 2, {}, "quarnel-encode has no smoothing"},
    {"strict", 2, {}, "quarnel-encode has no -strict; its warnings are never errors"},
    {"targa", 1, {}, "quarnel-encode reads BMP, PPM and PGM files, not Targa"},
};

// This tool's short options: a lone letter of these is never taken for cjpeg's.
constexpr std::string_view kOwnShortOptions = "cdfhjnoqsv";

const CjpegWord* FindCjpegWord(std::string_view letters) {
    if (letters.size() == 1 && kOwnShortOptions.find(letters[0]) != std::string_view::npos) {
        return nullptr;
    }
    for (const CjpegWord& word : kCjpegWords) {
        if (letters.size() >= word.shortest && word.word.starts_with(letters)) {
            return &word;
        }
    }
    return nullptr;
}

// ownOption with each "N" that stands alone replaced by value.
std::string WithValue(std::string_view ownOption, std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < ownOption.size(); ++i) {
        const bool alone = ownOption[i] == 'N' && (i == 0 || ownOption[i - 1] == ' ') &&
                           (i + 1 == ownOption.size() || ownOption[i + 1] == ' ');
        if (alone) {
            text += value;
        } else {
            text += ownOption[i];
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> CjpegSpellingError(std::string_view argument,
                                              std::optional<std::string_view> nextArgument) {
    if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') {
        return std::nullopt;
    }
    const CjpegWord* word = FindCjpegWord(argument.substr(1));
    if (word == nullptr) {
        return std::nullopt;
    }
    std::string error = "'";
    error.append(argument).append("' is cjpeg's -").append(word->word).append(": ");
    if (word->ownOption.empty()) {
        return error.append(word->withoutIt);
    }
    const bool takesValue = word->ownOption.find(" N") != std::string_view::npos;
    const std::string_view value =
        takesValue && nextArgument && !nextArgument->starts_with('-') ? *nextArgument : "N";
    return error.append("use ").append(WithValue(word->ownOption, value));
}
