/*
 * Makes arbitrary bytes fit to show on a terminal. EscapeControlCharacters walks its input one
 * character at a time and lets Utf8Length judge what starts at a byte of 0x80 or above, then
 * either copies the bytes or spells them out through AppendHexEscape. PrintMessage sends its
 * message through that walk before writing it. No state is kept between calls.
 */
#include "terminal_text.h"

namespace {

void AppendHexEscape(std::string& text, unsigned char byte) {
    static const char kDigits[] = "0123456789abcdef";
    text += "\\x";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
}

// The length of the UTF-8 character that starts at `at`, or 0 when no valid one does.
size_t Utf8Length(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards would pass U+10FFFF, so these
    // give 0, as do stray continuation bytes.
    const size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                          : lead >= 0xE0                 ? (lead <= 0xEF ? 3 : 0)
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                                                         : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (size_t next = 1; next < length; ++next) {
        if ((static_cast<unsigned char>(text[at + next]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte == '\t') {
                escaped += "\\t";
            } else if (byte == '\n') {
                escaped += "\\n";
            } else if (byte == '\r') {
                escaped += "\\r";
            } else if (byte < 0x20 || byte == 0x7F) {
                AppendHexEscape(escaped, byte);
            } else {
                escaped += text[at];
            }
            ++at;
            continue;
        }
        const size_t length = Utf8Length(text, at);
        // U+0080 to U+009F are encoded as C2 80 to C2 9F, so C2 9B is escaped while C2 A9 is
        // copied. Testing the length first guarantees that a second byte exists.
        if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
            // A C1 control in UTF-8: CSI (U+009B) among them.
            AppendHexEscape(escaped, byte);
            AppendHexEscape(escaped, static_cast<unsigned char>(text[at + 1]));
        } else if (length == 0 && byte <= 0x9F) {
            // A lone byte a terminal in an 8-bit mode reads as a C1 control.
            AppendHexEscape(escaped, byte);
        } else if (length == 0) {
            escaped += text[at];
        } else {
            escaped.append(text, at, length);
        }
        // An invalid byte is stepped over alone, so what follows is judged afresh: in E2 1B the E2
        // is copied and the 1B still becomes \x1b.
        at += length == 0 ? 1 : length;
    }
    return escaped;
}

void PrintMessage(std::FILE* stream, std::string_view message) {
    // A NUL in the message has become \x00 by now, so %s does not stop early.
    std::fprintf(stream, "quarnel-encode: %s\n", EscapeControlCharacters(message).c_str());
}
