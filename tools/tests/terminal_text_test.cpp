#include "terminal_text.h"

#include <gtest/gtest.h>

namespace {

// Control characters of every kind are written out; letters of any script are not.
TEST(TerminalText, ControlCharactersAreEscapedAndLettersKept) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    const Case cases[] = {
        {"photo.bmp", "photo.bmp"},
        {"\x1b]0;owned\x07.bmp", "\\x1b]0;owned\\x07.bmp"},
        {"two\nlines\r\tand a tab", "two\\nlines\\r\\tand a tab"},
        {"del\x7f", "del\\x7f"},
        {"csi \xc2\x9b" "2J", "csi \\xc2\\x9b2J"},      // U+009B in UTF-8
        {"lone \x9b" "2J", "lone \\x9b2J"},             // the 8-bit CSI byte alone
        {"caf\xc3\xa9 \xd1\x84\xd0\xbe\xd1\x82\xd0\xbe \xe5\x86\x99\xe7\x9c\x9f.bmp",
         "caf\xc3\xa9 \xd1\x84\xd0\xbe\xd1\x82\xd0\xbe \xe5\x86\x99\xe7\x9c\x9f.bmp"},
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},                // U+00A0 is no control
        {"latin-1 \xe9t\xe9", "latin-1 \xe9t\xe9"},      // not UTF-8, but no control either
        {std::string_view("nul\0x", 5), "nul\\x00x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeControlCharacters(c.text), c.shown);
    }
}

}  // namespace
