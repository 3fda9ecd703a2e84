// Fuzz target: the driver-store listing parser, on its own (SelectTargetPackages)
// and through the whole package phase (CleanupDriverPackages) against the
// in-memory platform.
//
// Input: one flags byte, one repeat byte, then the listing bytes, which may hold
// anything: NUL bytes, lone CRs, CTRL+Z, code page 936 text, invalid multi-byte
// sequences, lines far longer than one read, no blank line at all. With flag 1
// the listing is repeated up to 64 times, which makes huge blocks and very long
// listings from small inputs; with flag 2 the listing command cannot start;
// bits 2 and 3 choose what closing the listing pipe returns (the listing
// command's exit code 0, 1, -536870347, or -1 for a failed wait), which must
// change nothing. The repeat byte is also the deletions' exit code.
//
// The oracle is a reference parser written independently of the code under test:
// it splits the listing at every blank line, keeps the pieces that have a
// blank line on both sides and hold the class line, "Brinmoor" with no ASCII
// letter or digit beside it and "418.507" with no digit or '.' before it and no
// digit after it, and models the pipe as the fgets reads it is made of. The
// checks:
// - blocks echoed, published names and their order are exactly the reference's;
// - every published name is "oem...inf" of ASCII letters, digits, '.', '_', '-';
// - every command run is "pnputil -d " and such a name, after the listing pipe
//   has been closed, and is echoed after it ran, followed by its exit code;
// - every read asks for at most 127 bytes (a 128-byte buffer).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fake_platform.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "package_cleanup.h"

namespace {

const std::string kClassLine =
    "\xC0\xE0:                     \xB4\xF2\xD3\xA1\xBB\xFA";  // 类: 21 blanks 打印机
constexpr std::string_view kLettersAndDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";

size_t IndexOf(std::string_view text, std::string_view pattern) {
    if (text.size() < pattern.size()) {
        return std::string_view::npos;
    }
    for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        if (std::equal(pattern.begin(), pattern.end(), text.begin() + i)) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool Holds(std::string_view text, std::string_view pattern) {
    return IndexOf(text, pattern) != std::string_view::npos;
}

// True when word occurs in text with no byte of notBefore just before it and
// no byte of notAfter just after it (the text's ends count as neither).
bool HoldsWhole(std::string_view text, std::string_view word, std::string_view notBefore,
                std::string_view notAfter) {
    for (size_t start = 0; start < text.size(); ++start) {
        const size_t at = IndexOf(text.substr(start), word);
        if (at == std::string_view::npos) {
            return false;
        }
        const size_t begin = start + at;
        const size_t end = begin + word.size();
        const bool clearBefore =
            begin == 0 || notBefore.find(text[begin - 1]) == std::string_view::npos;
        const bool clearAfter =
            end == text.size() || notAfter.find(text[end]) == std::string_view::npos;
        if (clearBefore && clearAfter) {
            return true;
        }
        start = begin;
    }
    return false;
}

// The pieces between blank lines: a cut wherever two line feeds follow each
// other, scanning left to right; the two line feeds belong to no piece.
std::vector<std::string> SplitAtBlankLines(std::string_view text) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\n') {
            pieces.emplace_back();
            ++i;
        } else {
            pieces.back() += text[i];
        }
    }
    return pieces;
}

bool IsSafeName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return kNameCharacters.find(c) != std::string_view::npos;
    });
}

struct Selection {
    std::vector<std::string> echoLines;
    std::vector<std::string> names;
};

Selection ReferenceSelection(std::string_view listing) {
    Selection selection;
    const std::vector<std::string> pieces = SplitAtBlankLines(listing);
    // The first piece precedes the first blank line and the last one follows the
    // last blank line: neither is a block.
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        const std::string& block = pieces[i];
        if (!Holds(block, kClassLine) ||
            !HoldsWhole(block, "Brinmoor", kLettersAndDigits, kLettersAndDigits) ||
            !HoldsWhole(block, "418.507", "0123456789.", "0123456789")) {
            continue;
        }
        const size_t oem = IndexOf(block, "oem");
        const size_t inf = IndexOf(block, "inf\n");
        if (oem != std::string_view::npos && inf != std::string_view::npos && oem < inf) {
            const std::string name = block.substr(oem, inf + 3 - oem);
            if (IsSafeName(name)) {
                selection.echoLines.push_back(name);
                selection.names.push_back(name);
            }
        }
        selection.echoLines.push_back(block);
    }
    return selection;
}

// What reading the pipe yields: the text-mode pipe ends at a CTRL+Z byte;
// fgets hands out each line (up to and including its line feed) in pieces of at
// most 127 bytes, and only the bytes of a piece before its first NUL are kept.
std::string AsReadFromThePipe(std::string_view output) {
    output = output.substr(0, output.find('\x1A'));
    std::string text;
    size_t lineStart = 0;
    while (lineStart < output.size()) {
        const size_t feed = output.find('\n', lineStart);
        const size_t lineEnd = feed == std::string_view::npos ? output.size() : feed + 1;
        for (size_t piece = lineStart; piece < lineEnd; piece += 127) {
            const std::string_view bytes =
                output.substr(piece, std::min<size_t>(127, lineEnd - piece));
            text += bytes.substr(0, bytes.find('\0'));
        }
        lineStart = lineEnd;
    }
    return text;
}

void CheckSelection(std::string_view listing) {
    std::vector<std::string> echoLines;
    std::vector<std::string> names;
    tidewell::SelectTargetPackages(listing, echoLines, names);
    const Selection expected = ReferenceSelection(listing);
    FUZZ_CHECK(echoLines == expected.echoLines, "%zu echo lines, the reference has %zu",
               echoLines.size(), expected.echoLines.size());
    FUZZ_CHECK(names == expected.names, "%zu names, the reference has %zu", names.size(),
               expected.names.size());
    for (const std::string& name : names) {
        FUZZ_CHECK(name.size() >= 6 && name.starts_with("oem") && name.ends_with("inf") &&
                       IsSafeName(name),
                   "unsafe published name '%s'", name.c_str());
    }
}

void CheckCleanup(std::string_view output, bool listingStarts, int closeResult, int exitCode) {
    fake::Reset();
    fake::Platform& platform = fake::State();
    platform.listing = std::string(output);
    platform.pipeStarts = listingStarts;
    platform.closeResult = closeResult;
    const Selection expected =
        listingStarts ? ReferenceSelection(AsReadFromThePipe(output)) : Selection{};
    for (const std::string& name : expected.names) {
        platform.children["pnputil -d " + name] = {"", exitCode};
    }

    tidewell::CleanupDriverPackages();

    std::string transcript;
    std::vector<std::string> events = {"pipe-open:pnputil -e"};
    if (listingStarts) {
        events.emplace_back("pipe-close");
    }
    for (const std::string& line : expected.echoLines) {
        transcript += line + "\n";
    }
    for (const std::string& name : expected.names) {
        transcript += "pnputil -d " + name + "\n" + std::to_string(exitCode) + "\n";
        events.push_back("run:pnputil -d " + name);
    }
    FUZZ_CHECK(platform.transcript == transcript, "transcript of %zu bytes, expected %zu",
               platform.transcript.size(), transcript.size());
    FUZZ_CHECK(platform.events == events, "%zu platform events, expected %zu",
               platform.events.size(), events.size());
    for (const std::string& command : platform.commandsRun) {
        const std::string_view name = std::string_view(command).substr(11);
        FUZZ_CHECK(
            command.starts_with("pnputil -d oem") && command.ends_with("inf") && IsSafeName(name),
            "unsafe command '%s'", command.c_str());
    }
    for (const int bufferSize : platform.readBufferSizes) {
        FUZZ_CHECK(bufferSize == 128, "read with a %d-byte buffer", bufferSize);
    }
    FUZZ_CHECK(!platform.pipeOpen, "the listing pipe was left open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const uint8_t repeat = in.Byte();
    const std::string_view rest = in.Rest();
    std::string output;
    const int copies = (flags & 1) ? 1 + repeat % 64 : 1;
    for (int i = 0; i < copies; ++i) {
        output += rest;
    }
    const bool listingStarts = (flags & 2) == 0;
    static constexpr int kCloseResults[] = {0, 1, -536870347, -1};
    const int closeResult = kCloseResults[(flags >> 2) & 3];
    const int exitCode = static_cast<int8_t>(repeat);

    CheckSelection(output);
    CheckSelection(AsReadFromThePipe(output));
    CheckCleanup(output, listingStarts, closeResult, exitCode);
    return 0;
}
