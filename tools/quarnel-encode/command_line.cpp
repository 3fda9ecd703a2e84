/*
 * Turns the argument list into a CommandLine or an error message, and holds the help texts.
 * ParseCommandLine walks the arguments once: file names go to inputPaths, while an option is
 * checked against cjpeg's words, looked up in kOptions and handed to ApplyOption, which sets a
 * field or passes the value to a Parse function. Rules between options wait for CheckCombination
 * after the walk, since they need the complete input list. The functions work on the one
 * CommandLine and error string passed through them; parsing stops at the first error and leaves
 * the fields set so far as they are.
 */
#include "command_line.h"

#include <charconv>
#include <optional>

#include "cjpeg_spellings.h"
#include "output/output_file.h"

namespace {

// Takes decimal digits only, and they must use up the whole text: "90" gives 90, while "90x",
// "+90", " 90", "-1" and "" give nothing. from_chars reports a number above 4294967295 as out of
// range instead of wrapping it, so the callers' range checks see the number as it was typed.
std::optional<uint32_t> ParseUnsigned(std::string_view text) {
    uint32_t value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

bool ParseQuality(std::string_view text, CommandLine& commandLine, std::string& error) {
    const std::optional<uint32_t> quality = ParseUnsigned(text);
    if (!quality || *quality < 1 || *quality > 100) {
        error = "quality must be a whole number from 1 to 100, not '" + std::string(text) + "'";
        return false;
    }
    // The range check has to come before this cast: 256 cut to 8 bits would be 0 and 356 would
    // pass as 100.
    commandLine.quality = static_cast<uint8_t>(*quality);
    return true;
}

// Compares the text, not a number, so "0420" is refused. H2V2 halves the chroma in both
// directions, H2V1 across only, and H1V1 keeps it at full size.
bool ParseSampling(std::string_view text, CommandLine& commandLine, std::string& error) {
    if (text == "420") {
        commandLine.sampling = QUARNEL_SAMPLING_H2V2;
    } else if (text == "422") {
        commandLine.sampling = QUARNEL_SAMPLING_H2V1;
    } else if (text == "444") {
        commandLine.sampling = QUARNEL_SAMPLING_H1V1;
    } else {
        error = "sampling must be 420, 422 or 444, not '" + std::string(text) + "'";
        return false;
    }
    return true;
}

bool ParseChartSize(std::string_view text, CommandLine& commandLine, std::string& error) {
    // Splits at the first lower-case x: "640x480" gives 640 and 480. Without one both sides stay
    // empty and the check below refuses the text; "1x2x3" fails too, because the height is then
    // read from "2x3".
    const size_t separator = text.find('x');
    std::optional<uint32_t> width;
    std::optional<uint32_t> height;
    if (separator != std::string_view::npos) {
        width = ParseUnsigned(text.substr(0, separator));
        height = ParseUnsigned(text.substr(separator + 1));
    }
    if (!width || !height || *width < 1 || *height < 1 || *width > 65535 || *height > 65535) {
        error = "chart size must be WIDTHxHEIGHT with each side 1..65535, not '" +
                std::string(text) + "'";
        return false;
    }
    commandLine.chartWidth = *width;
    commandLine.chartHeight = *height;
    // Kept apart from chart, which --chart sets as well, so that CheckCombination can name
    // --chart-size in its message when that is the option typed.
    commandLine.chartSizeGiven = true;
    return true;
}

// "N" or "X,Y", each 1..65535 dots per inch.
bool ParseDensity(std::string_view text, CommandLine& commandLine, std::string& error) {
    // Without a comma the position is npos, and substr(0, npos) is the whole text, so "300" gives
    // 300 for x and y takes the same value. "300,150" gives 300 and 150; "300," is refused, since
    // the empty text after the comma is no number.
    const size_t comma = text.find(',');
    const std::optional<uint32_t> x = ParseUnsigned(text.substr(0, comma));
    const std::optional<uint32_t> y =
        comma == std::string_view::npos ? x : ParseUnsigned(text.substr(comma + 1));
    if (!x || !y || *x < 1 || *y < 1 || *x > 65535 || *y > 65535) {
        error = "--dpi must be N or X,Y with each value 1..65535, not '" + std::string(text) + "'";
        return false;
    }
    commandLine.densityX = static_cast<uint16_t>(*x);
    commandLine.densityY = static_cast<uint16_t>(*y);
    return true;
}

// "N" MCU rows or "NB" MCUs, N from 0 (no markers) to 65535.
bool ParseRestart(std::string_view text, CommandLine& commandLine, std::string& error) {
    // The suffix only picks the unit and is cut off before the number is read: "4B" reads 4, and a
    // lone "B" leaves an empty text, which is refused. The empty check must come first, as back()
    // needs at least one character.
    const bool inMcus = !text.empty() && (text.back() == 'B' || text.back() == 'b');
    const std::optional<uint32_t> count = ParseUnsigned(inMcus ? text.substr(0, text.size() - 1) : text);
    if (!count || *count > 65535) {
        error = "--restart must be N MCU rows or NB MCUs with N from 0 to 65535, not '" +
                std::string(text) + "'";
        return false;
    }
    // Both fields are written each time, so at most one is nonzero and a later --restart replaces
    // an earlier one whole: "--restart 2 --restart 8B" ends with 0 rows and 8 MCUs. With a count
    // of 0 both are 0.
    commandLine.restartRows = inMcus ? 0 : *count;
    commandLine.restartMcus = inMcus ? *count : 0;
    return true;
}

// Zero is refused, not read as a request for the default; one thread per processor is had by
// leaving -j out.
bool ParseParallelJobs(std::string_view text, CommandLine& commandLine, std::string& error) {
    const std::optional<uint32_t> jobs = ParseUnsigned(text);
    if (!jobs || *jobs < 1 || *jobs > 1024) {
        error = "-j must be a whole number from 1 to 1024, not '" + std::string(text) + "'";
        return false;
    }
    commandLine.parallelJobs = *jobs;
    return true;
}

// What an option does, apart from how it is spelled, so two names can share one meaning. A new
// value needs a row in kOptions and a case in ApplyOption; without the case, ApplyOption would
// return false with no message set.
enum class Option {
    kOutput,
    kOutputDirectory,
    kStandardOutput,
    kForce,
    kNoClobber,
    kQuality,
    kSampling,
    kChart,
    kChartSize,
    kDensity,
    kParallelJobs,
    kRestart,
    kCount,
    kVerbose,
    kHelp,
    kVersion
};

// One spelling of an option. takesValue decides whether ParseCommandLine consumes the following
// argument, so a wrong flag here would shift the reading of everything after it.
struct OptionName {
    std::string_view longName;
    char shortName;  // 0 if the option has none
    Option option;
    bool takesValue;
};

// The short letters must match kOwnShortOptions in cjpeg_spellings.cpp, which keeps a lone letter
// from being read as a cjpeg abbreviation. A new -r listed only here would never be reached:
// CjpegSpellingError would take it for cjpeg's -restart.
constexpr OptionName kOptions[] = {
    {"--output", 'o', Option::kOutput, true},
    {"--output-dir", 'd', Option::kOutputDirectory, true},
    {"--stdout", 'c', Option::kStandardOutput, false},
    {"--force", 'f', Option::kForce, false},
    {"--no-clobber", 'n', Option::kNoClobber, false},
    {"--quality", 'q', Option::kQuality, true},
    {"--sampling", 's', Option::kSampling, true},
    {"--chart", 0, Option::kChart, false},
    {"--chart-size", 0, Option::kChartSize, true},
    {"--dpi", 0, Option::kDensity, true},
    {"--jobs", 'j', Option::kParallelJobs, true},
    {"--restart", 0, Option::kRestart, true},
    {"--count", 0, Option::kCount, false},
    {"--verbose", 'v', Option::kVerbose, false},
    // The older name of --verbose, kept for scripts that use it.
    {"--stats", 0, Option::kVerbose, false},
    {"--help", 'h', Option::kHelp, false},
    {"--version", 0, Option::kVersion, false},
};

// Finds the option that `argument` names. `inlineValue` receives the text after '=' of a long
// option or after the letter of a short one, if any.
const OptionName* FindOption(std::string_view argument, std::optional<std::string_view>& inlineValue) {
    // Long names must match in full, with no abbreviations: "--qual" finds nothing. A short option
    // is known by its first letter alone and the rest becomes its value, so "-q85" gives "85", and
    // "-q=85" gives "=85", which ParseQuality refuses.
    for (const OptionName& name : kOptions) {
        if (argument.starts_with("--")) {
            // For "--quality=90" equals is 9 and the first nine characters are compared. Without
            // '=' it is npos and the whole argument is compared.
            const size_t equals = argument.find('=');
            if (argument.substr(0, equals) == name.longName) {
                if (equals != std::string_view::npos) {
                    // "--output=" yields a value that is present but empty, unlike "--output",
                    // which leaves inlineValue unset and makes ParseCommandLine take the next
                    // argument.
                    inlineValue = argument.substr(equals + 1);
                }
                return &name;
            }
        } else if (name.shortName != 0 && argument.size() >= 2 && argument[1] == name.shortName) {
            // Letters cannot be bundled: "-vf" is -v with the inline value "f", which
            // ParseCommandLine refuses because -v takes none.
            if (argument.size() > 2) {
                inlineValue = argument.substr(2);
            }
            return &name;
        }
    }
    return nullptr;
}

// Carries out one option at once, in argument order, so when an option with a value is repeated
// the last one counts. Value is empty for options that take none. Conflicts with other options are
// not looked at here, as those may still follow.
bool ApplyOption(Option option, std::string_view value, CommandLine& commandLine,
                 std::string& error) {
    switch (option) {
        case Option::kOutput:
            // An empty outputPath means to the later checks that -o was not given, so an empty
            // value must be refused here or the option would silently vanish. The same holds for
            // the folder below.
            if (value.empty()) {
                error = "the output path is empty";
                return false;
            }
            commandLine.outputPath = value;
            return true;
        case Option::kOutputDirectory:
            if (value.empty()) {
                error = "the output folder is empty";
                return false;
            }
            commandLine.outputDirectory = value;
            return true;
        case Option::kStandardOutput:
            // Only noted here; ParseCommandLine turns it into the output path "-" once the checks
            // have passed.
            commandLine.toStandardOutput = true;
            return true;
        case Option::kForce:
            commandLine.force = true;
            return true;
        case Option::kNoClobber:
            commandLine.noClobber = true;
            return true;
        case Option::kQuality:
            return ParseQuality(value, commandLine, error);
        case Option::kSampling:
            return ParseSampling(value, commandLine, error);
        case Option::kChart:
            commandLine.chart = true;
            return true;
        case Option::kChartSize:
            // Asking for a size asks for the chart too, so --chart need not be given with it.
            commandLine.chart = true;
            return ParseChartSize(value, commandLine, error);
        case Option::kDensity:
            return ParseDensity(value, commandLine, error);
        case Option::kParallelJobs:
            return ParseParallelJobs(value, commandLine, error);
        case Option::kRestart:
            return ParseRestart(value, commandLine, error);
        case Option::kCount:
            commandLine.countOnly = true;
            return true;
        case Option::kVerbose:
            commandLine.verbose = true;
            return true;
        case Option::kHelp:
            // Help and version do not end the parsing: the remaining arguments are still read, and
            // a wrong one after --help still makes ParseCommandLine return false.
            commandLine.help = true;
            return true;
        case Option::kVersion:
            commandLine.version = true;
            return true;
    }
    // Reached only by a value without a case above, as every enumerator listed returns from the
    // switch.
    return false;
}

// Looks for "-" among the named inputs; an empty list gives false. An input named "-" counts even
// after "--", because only the stored text is compared, so a file of that name has to be written
// as "./-".
bool ReadsStandardInput(const CommandLine& commandLine) {
    for (const std::string& input : commandLine.inputPaths) {
        if (input == "-") {
            return true;
        }
    }
    return false;
}

// -c is -o - under another name, kept apart until here so that giving both is caught.
bool CheckStandardOutputOption(const CommandLine& commandLine, std::string& error) {
    const size_t inputCount = commandLine.inputPaths.size();
    if (!commandLine.toStandardOutput) {
        return true;
    }
    if (commandLine.countOnly) {
        error = "--count writes no output; leave out -c";
        return false;
    }
    if (!commandLine.outputPath.empty()) {
        error = "-c writes the JPEG to standard output and -o to a file: give one of them";
        return false;
    }
    if (!commandLine.outputDirectory.empty()) {
        error = "-c writes the JPEG to standard output and -d into a folder: give one of them";
        return false;
    }
    if (inputCount > 1) {
        error = "-c writes one JPEG to standard output, but " + std::to_string(inputCount) +
                " inputs were given";
        return false;
    }
    return true;
}

// -f and -n say what to do with an existing output, so they need one to be written.
bool CheckReplaceOptions(const CommandLine& commandLine, std::string& error) {
    // This conflict is tested first, so that below at most one of the two flags is set and the
    // message names the right one.
    if (commandLine.force && commandLine.noClobber) {
        error = "-f replaces existing outputs and -n keeps them: give one of them, not both";
        return false;
    }
    if (commandLine.countOnly && (commandLine.force || commandLine.noClobber)) {
        error =
            std::string("--count writes no output; leave out ") + (commandLine.force ? "-f" : "-n");
        return false;
    }
    return true;
}

// The rules between options and inputs, checked once everything is parsed so that the order
// of the arguments does not matter.
bool CheckCombination(const CommandLine& commandLine, std::string& error) {
    // Counts the names after expansion: one pattern that expands to three files counts as three
    // inputs. No inputs at all is no error here.
    const size_t inputCount = commandLine.inputPaths.size();
    if (!CheckStandardOutputOption(commandLine, error) ||
        !CheckReplaceOptions(commandLine, error)) {
        return false;
    }
    // Must come before the test of chart, which --chart-size sets as well; the other way round,
    // the message would speak of a --chart that may never have been typed.
    if (commandLine.chartSizeGiven && inputCount > 0) {
        error = "--chart-size applies to the built-in chart only, not to an input file";
        return false;
    }
    if (commandLine.chart && inputCount > 0) {
        error = "--chart encodes the built-in chart; leave out the input files";
        return false;
    }
    if (commandLine.countOnly && !commandLine.outputPath.empty()) {
        error = "--count writes no output; leave out -o";
        return false;
    }
    if (commandLine.countOnly && !commandLine.outputDirectory.empty()) {
        error = "--count writes no output; leave out -d";
        return false;
    }
    if (!commandLine.outputPath.empty() && !commandLine.outputDirectory.empty()) {
        error = "-o names the output file and -d its folder: give one of them, not both";
        return false;
    }
    // Also covers "-o -" with several inputs, since the path is not looked at, only that there is
    // one.
    if (!commandLine.outputPath.empty() && inputCount > 1) {
        error = "-o names one output file, but " + std::to_string(inputCount) +
                " inputs were given; use -d DIR to choose their folder";
        return false;
    }
    // Two "-" count as two inputs, so naming standard input twice is refused here as well.
    if (ReadsStandardInput(commandLine) && inputCount > 1) {
        error = "standard input ('-') can only be the only input";
        return false;
    }
    if (ReadsStandardInput(commandLine) && !commandLine.outputDirectory.empty()) {
        error = "standard input has no file name to use in -d DIR; name the output with -o";
        return false;
    }
    return true;
}

}  // namespace

// Returns true with commandLine filled, or false with the reason in error. Fields are written only
// for options that are given, so the caller's CommandLine must come in holding the defaults. An
// expandInput that tests false means names are taken as they stand.
bool ParseCommandLine(std::span<const std::string_view> arguments, CommandLine& commandLine,
                      std::string& error, const InputExpander& expandInput) {
    bool optionsEnded = false;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        // Only the first "--" is dropped. A second one fails this test, since optionsEnded is
        // already set, and becomes an input name.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        // An argument shorter than two characters cannot be an option, so "-" and an empty
        // argument land here as inputs. After "--" anything does, so "-- -q.bmp" names the file
        // "-q.bmp".
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            // A lone "-" is standard input, like any other input name.
            if (expandInput && argument != "-") {
                // Each name returned becomes an input of its own, in the order given. The names
                // are moved out of the returned collection, which nothing else uses.
                for (std::string& input : expandInput(std::string(argument))) {
                    commandLine.inputPaths.push_back(std::move(input));
                }
            } else {
                commandLine.inputPaths.emplace_back(argument);
            }
            continue;
        }
        // Only looked at, not consumed: it completes the advice in the cjpeg message, and index
        // stays where it is.
        const std::optional<std::string_view> nextArgument =
            index + 1 < arguments.size() ? std::optional(arguments[index + 1]) : std::nullopt;
        // Has to run before FindOption, which knows a short option by its first letter: "-sample"
        // would be found as -s with the value "ample" and reported as a bad sampling mode instead
        // of a cjpeg word.
        if (std::optional<std::string> cjpegError = CjpegSpellingError(argument, nextArgument)) {
            error = std::move(*cjpegError);
            return false;
        }
        std::optional<std::string_view> inlineValue;
        const OptionName* name = FindOption(argument, inlineValue);
        if (name == nullptr) {
            error = "unknown option '" + std::string(argument) + "'";
            return false;
        }
        // Tests that a value is present, not that it has text, so "--force=" is refused as well as
        // "--force=yes". The message gives the long name even if the short one was typed.
        if (!name->takesValue && inlineValue) {
            error = "option '" + std::string(name->longName) + "' takes no value";
            return false;
        }
        std::string_view value;
        if (name->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (index + 1 < arguments.size()) {
                // Moving index on keeps the value from being read again as an option or input. It
                // is taken whatever it looks like, which is what lets "-o -" name standard output;
                // it also means "-o --" takes "--" as the path and the options do not end there.
                value = arguments[++index];
            } else {
                error = "option '" + std::string(argument) + "' needs a value";
                return false;
            }
        }
        if (!ApplyOption(name->option, value, commandLine, error)) {
            return false;
        }
    }
    if (!CheckCombination(commandLine, error)) {
        return false;
    }
    // Must follow CheckCombination, which refuses -c when outputPath is set; filled in earlier,
    // every -c would look like a clash with -o. From here on -c and "-o -" leave the same
    // outputPath.
    if (commandLine.toStandardOutput) {
        commandLine.outputPath = "-";
    }
    return true;
}

// The limits, defaults and option names are typed out by hand, so a change to kOptions or to a
// range in the Parse functions has to be made here too. Inside the raw literals a closing
// parenthesis directly followed by a double quote would end the text. OutputRulesText supplies the
// middle part, and line breaks are printed exactly as they stand.
std::string UsageText() {
    return std::string(R"(Usage: quarnel-encode [OPTIONS] FILE...
       quarnel-encode [OPTIONS] < IMAGE > IMAGE.jpg
       quarnel-encode -c [OPTIONS] FILE > IMAGE.jpg
       quarnel-encode --chart [OPTIONS]

Compresses images into baseline JPEG (JFIF) files with the Quarnel library.

Each FILE is a BMP, a PPM (P6 or plain P3) or a PGM (P5 or plain P2) file; a
lone "-" reads standard input and must then be the only FILE. Without FILE,
standard input is read and the JPEG written to standard output, as in a pipe;
when standard input is a terminal, a short usage is printed instead (exit
status 2). The built-in test chart is encoded only with --chart or
--chart-size: colour bars, gradients, fine lines, a zone plate and
block-letter text, 2480x3508 pixels (A4 at 300 dpi) unless --chart-size says
otherwise, written to quarnel-chart.jpg.

Each JPEG is written beside its FILE under the same name with the extension
replaced by ".jpg" (photos/scan.bmp gives photos/scan.jpg), or into the folder
that -d names; standard input goes to standard output. A named FILE never goes
to standard output unless -c (or -o -) says so: when one FILE is encoded
beside itself and standard output is not a terminal, a line on standard error
names the file written. A file that cannot be read, encoded or written is
reported with its name and skipped; the others are still encoded.

Options:
  -o, --output FILE     write the JPEG to FILE ("-" for standard output);
                        only with a single input
  -c, --stdout          write the JPEG to standard output (the same as -o -);
                        only with a single input, not with -o, -d or --count
  -d, --output-dir DIR  write every JPEG into DIR, named after its input;
                        DIR is created if it does not exist
  -f, --force           replace an existing output even if it is read-only
  -n, --no-clobber      never replace an existing output file; skip that
                        input with a message
  -q, --quality N       quality 1..100 (default 85)
  -s, --sampling MODE   chroma sampling 420, 422 or 444 (default 420); grey
                        images have no chroma and ignore it
      --dpi N|X,Y       write a resolution of N (or X by Y) dots per inch into
                        each JPEG; without it a BMP's own resolution is kept
  -j, --jobs N          use N threads (default: one per processor): files
                        are encoded at once, and with fewer files than
                        threads each file's rows are shared by its threads;
                        the JPEG is the same for every N, and messages keep
                        the order of the files
      --restart N|NB    a restart marker after every N MCU rows, or with B
                        every N MCUs (as cjpeg's -restart); 0: none (the
                        default)
      --count           run only the counting pass and print the exact length
                        of each JPEG stream in bytes (with several inputs,
                        one "LENGTH FILE" line each); nothing is written
  -v, --verbose         print, for each file, its size and format, the stream
                        length, and the time and speed in megapixels per
                        second of each pass that ran, to standard error
      --stats           the same as --verbose
      --chart           encode the built-in test chart
      --chart-size WxH  size of the built-in chart, each side 1..65535
                        (implies --chart)
  -h, --help            print this text
      --version         print the version
      --                end of the options: every argument after it is a FILE

-f and -n exclude each other, and neither goes with --count.

Before anything is encoded the outputs are checked: none may be one of the
inputs, and no two inputs may give the same output (a.bmp and a.ppm in one
folder both give a.jpg); rename the inputs or encode them separately.

)" + OutputRulesText() + R"(
With more than one FILE and standard error on a terminal, a progress line
"[N/TOTAL] FILE" names the file being encoded. If the system refuses some of
the -j threads, the files are shared by those that did start.

Accepted inputs:
  BMP  1-, 4- or 8-bit with a palette, 16-bit 5-5-5 or 5-6-5, 24-bit and
       32-bit, uncompressed (BI_BITFIELDS only with the 5-5-5, 5-6-5 or 8-8-8
       masks); OS/2 1.x BMPs (12-byte header) of 1, 4, 8 or 24 bits too.
       A grey palette (every entry grey) gives a grey JPEG, any other a
       colour one; a pixel value past the end of its palette is refused,
       naming the pixel. A bottom-up 24- or 32-bit BMP, or an 8-bit one whose
       palette is the plain grey ramp, is encoded as it is stored; a top-down
       BMP is read in bands of rows. 16-bit pixels are expanded to 24 bits,
       each 5-bit channel scaled to 0..255 by v * 255 / 31 and 6-bit green by
       v * 255 / 63, rounded, so white stays white. Run-length (RLE8, RLE4)
       and other compressed BMPs are refused: save them uncompressed. Its
       resolution (pixels per metre) becomes the JPEG's dots per inch. A JPEG
       has no alpha channel: a 32-bit BMP whose fourth bytes hold one is
       encoded from its colours, with a message saying so.
  PPM  binary (P6) or plain (P3), any maximum sample value from 1 to 65535:
       samples are scaled to 8 bits (16-bit samples are big-endian). A sample
       above the maximum is refused, naming its column and row.
  PGM  binary (P5) or plain (P2), the same sample values.
  One image is read per input: a PNM file holding several is encoded from
  its first image, with a message saying so, and a pipe is not read past
  the first. An image wider or taller than 65500 pixels is encoded
  with a warning: many decoders refuse such files.

The rows of each input are read a band at a time and encoded as they come, and
the JPEG is written out as it is made, so memory stays small at any image
size (a bottom-up BMP, and a PPM or PGM of 8-bit samples, is read from where
it lies in the file; a bottom-up BMP that cannot be mapped from a copy of its
pixels). Names are shown with control characters
escaped (\x1b for ESC). cjpeg's single-dash words (-optimize, -quality 90,
-outfile x) are refused, naming this tool's option where it has one. Nothing
but the progress line is printed on success unless
--count or --verbose asks for it, a warning applies, or a single named FILE is
written beside itself while standard output is not a terminal.
Exit status: 0 on success; 1 if any file could not be read, encoded or
written, the outputs conflict, or writing to standard output or standard
error failed; 2 for a wrong command line, or no input at a terminal.

Examples:
  quarnel-encode scan.bmp                   writes scan.jpg
  quarnel-encode < scan.ppm > scan.jpg      a pipe: standard input to output
  quarnel-encode -c scan.ppm > page.jpg     a named file to standard output
  quarnel-encode -q 90 -o page.jpg page.ppm
  quarnel-encode -d jpeg photos/*.bmp       writes jpeg/NAME.jpg for each
  quarnel-encode -v -s 444 *.ppm            prints each pass's speed
  quarnel-encode --count scan.bmp           prints the JPEG's length
  quarnel-encode --chart --dpi 300          writes quarnel-chart.jpg
)");
}

// Repeats three of the four synopsis lines of UsageText, without the -c form, so a change to those
// has to be made in both. The text ends with its own newline.
std::string ShortUsageText() {
    return R"(Usage: quarnel-encode [OPTIONS] FILE...
       quarnel-encode [OPTIONS] < IMAGE > IMAGE.jpg
       quarnel-encode --chart [OPTIONS]
quarnel-encode: no input: name a BMP, PPM or PGM file, pipe an image in, or
give --chart for the built-in test chart.
Try 'quarnel-encode --help' for more.
)";
}
