/*
 * Converts between UTF-8 and UTF-16 by way of single code points. Utf16FromUtf8 has NextCodePoint
 * decode and check one sequence at a time, then writes one unit or a surrogate pair; Utf8FromUtf16
 * joins pairs itself and hands each value to AppendUtf8. The first invalid sequence or lone
 * surrogate ends either conversion with nullopt, and the part converted so far is dropped. Empty
 * text converts to an empty string, which differs from nullopt.
 */
#include "utf16_text.h"

namespace {

// The code point of the UTF-8 sequence at `at`, advancing `at`; nothing for an invalid one.
std::optional<char32_t> NextCodePoint(std::string_view text, size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    size_t length = 0;
    char32_t value = 0;
    // The lowest value that needs this many bytes; a smaller result means an overlong form.
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size()) {
        return std::nullopt;
    }
    for (size_t next = 1; next < length; ++next) {
        const auto byte = static_cast<unsigned char>(text[at + next]);
        if ((byte & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and 3 << 6 | 0x29
        // gives U+00E9.
        value = (value << 6) | (byte & 0x3F);
    }
    // The lead and continuation checks let some bad sequences through to here: E0 80 AF decodes to
    // 0x2F, ED A0 80 to the surrogate 0xD800 and F4 90 80 80 to 0x110000.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    // `at` moves only on success, past the whole sequence.
    at += length;
    return value;
}

// Does no checking of its own: the caller must pass a code point that is no surrogate and at most
// U+10FFFF. U+20AC, for example, becomes E2 82 AC.
void AppendUtf8(std::string& text, char32_t value) {
    if (value < 0x80) {
        text += static_cast<char>(value);
    } else if (value < 0x800) {
        text += static_cast<char>(0xC0 | (value >> 6));
        text += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        text += static_cast<char>(0xE0 | (value >> 12));
        text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (value >> 18));
        text += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (value & 0x3F));
    }
}

}  // namespace

std::optional<std::u16string> Utf16FromUtf8(std::string_view text) {
    std::u16string converted;
    // Enough for any input, since no UTF-8 sequence yields more units than it has bytes.
    converted.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const std::optional<char32_t> value = NextCodePoint(text, at);
        if (!value) {
            return std::nullopt;
        }
        if (*value < 0x10000) {
            converted += static_cast<char16_t>(*value);
        } else {
            // The 20 bits left after the subtraction are split in half: U+1F600 leaves 0xF600,
            // which gives D83D and DE00.
            const char32_t offset = *value - 0x10000;
            converted += static_cast<char16_t>(0xD800 + (offset >> 10));
            converted += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
    }
    return converted;
}

std::optional<std::string> Utf8FromUtf16(std::u16string_view text) {
    std::string converted;
    converted.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
            text[at + 1] <= 0xDFFF) {
            AppendUtf8(converted,
                       0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[at + 1] - 0xDC00));
            // The low half is already used; the loop's own step passes the high one.
            ++at;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            return std::nullopt;  // a lone surrogate names no character
        } else {
            AppendUtf8(converted, unit);
        }
    }
    return converted;
}
