// What quarnel-encode does for Windows' names, in plain code that runs here: UTF-8 and UTF-16
// converted exactly, and wildcards expanded as Windows programs expand them.
#include <gtest/gtest.h>

#include <map>

#include "argument_quotes.h"
#include "command_line.h"
#include "utf16_text.h"
#include "wildcard_expansion.h"

namespace {

TEST(Utf16Text, NamesOfEveryScriptConvertBothWaysExactly) {
    const std::string names[] = {
        "photo.bmp",
        "caf\xc3\xa9.bmp",                                   // café
        "\xd1\x84\xd0\xbe\xd1\x82\xd0\xbe.bmp",              // фото
        "\xe5\x86\x99\xe7\x9c\x9f.bmp",                      // 写真
        "\xf0\x9f\x93\xb7 camera.bmp",                       // U+1F4F7, a surrogate pair
        "",
    };
    for (const std::string& name : names) {
        const std::optional<std::u16string> wide = Utf16FromUtf8(name);
        ASSERT_TRUE(wide) << name;
        EXPECT_EQ(Utf8FromUtf16(*wide), name);
    }
    EXPECT_EQ(*Utf16FromUtf8("caf\xc3\xa9"), u"caf\u00e9");
    EXPECT_EQ(*Utf16FromUtf8("\xf0\x9f\x93\xb7"), u"\U0001F4F7");
}

// Nothing that is no character is turned into one: such a name converts to nothing.
TEST(Utf16Text, InvalidTextConvertsToNothing) {
    for (const std::string_view bad : {std::string_view("caf\xe9"), std::string_view("\xc3"),
                                       std::string_view("\xc0\xaf"),   // overlong '/'
                                       std::string_view("\xed\xa0\x80"),  // a surrogate
                                       std::string_view("\xf4\x90\x80\x80")}) {  // past U+10FFFF
        EXPECT_FALSE(Utf16FromUtf8(bad)) << bad;
    }
    EXPECT_FALSE(Utf8FromUtf16(u"lone \xd800 high"));
    EXPECT_FALSE(Utf8FromUtf16(std::u16string(1, char16_t(0xDC00))));
}

TEST(Wildcards, StarAndQuestionMarkMatchAsOnWindows) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.bmp", "scan.bmp", true},     {"*.bmp", "scan.BMP", true},
        {"*.bmp", "scan.bmpx", false},   {"*.bmp", "scan.ppm", false},
        {"scan?.bmp", "scan1.bmp", true}, {"scan?.bmp", "scan12.bmp", false},
        {"*", "anything", true},         {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},      {"*.*", "a.b", true},
        {"?.bmp", "\xd1\x84.bmp", true},  // one Cyrillic letter is one character
        {"\xd1\x84*", "\xd1\x84\xd0\xbe\xd1\x82\xd0\xbe.bmp", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    }
}

TEST(Wildcards, ArgumentsExpandToTheMatchingFilesOfTheirFolder) {
    const std::map<std::string, std::vector<std::string>> folders = {
        {"", {"b.bmp", "a.bmp", "notes.txt"}},
        {"my pictures\\", {"z.BMP", "cat.bmp", "dog.ppm"}},
    };
    const auto list = [&](const std::string& folder) {
        const auto found = folders.find(folder);
        return found == folders.end() ? std::vector<std::string>{} : found->second;
    };
    const auto exists = [](const std::string& path) { return path == "odd*name.bmp"; };
    struct Case {
        const char* argument;
        std::vector<std::string> inputs;
    };
    const Case cases[] = {
        {"*.bmp", {"a.bmp", "b.bmp"}},
        {"my pictures\\*.bmp", {"my pictures\\cat.bmp", "my pictures\\z.BMP"}},
        {"plain.bmp", {"plain.bmp"}},
        {"odd*name.bmp", {"odd*name.bmp"}},  // an existing name is taken as it is
        {"*.gif", {"*.gif"}},                // no match: reported as a file it cannot open
        {"nowhere\\*.bmp", {"nowhere\\*.bmp"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandWildcards(c.argument, exists, list), c.inputs) << c.argument;
    }
}

// The expansion comes before the rules between inputs and options: -o takes one input, and
// "*.bmp" may be several.
TEST(Wildcards, ExpandedInputsMeetTheCommandLineRules) {
    const InputExpander expand = [](const std::string& argument) {
        return argument == "*.bmp" ? std::vector<std::string>{"a.bmp", "b.bmp"}
                                   : std::vector<std::string>{argument};
    };
    CommandLine commandLine;
    std::string error;
    const std::vector<std::string_view> batch = {"-d", "out", "*.bmp", "-"};
    EXPECT_FALSE(ParseCommandLine(batch, commandLine, error, expand));
    EXPECT_NE(error.find("only input"), std::string::npos) << error;
    CommandLine single;
    const std::vector<std::string_view> one = {"-o", "x.jpg", "*.bmp"};
    EXPECT_FALSE(ParseCommandLine(one, single, error, expand));
    EXPECT_NE(error.find("-o names one output file, but 2 inputs"), std::string::npos) << error;
    CommandLine folder;
    const std::vector<std::string_view> many = {"-d", "out", "*.bmp"};
    ASSERT_TRUE(ParseCommandLine(many, folder, error, expand)) << error;
    EXPECT_EQ(folder.inputPaths, (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

}  // namespace

namespace {

// -d "C:\out dir\" a.bmp reaches the program as one argument `C:\out dir" a.bmp`: the message
// says so and shows both ways to write the folder.
TEST(ArgumentQuotes, AQuoteInAnArgumentSaysHowToWriteThePath) {
    const std::optional<std::string> error = QuoteInArgumentError("C:\\out dir\" a.bmp");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("'C:\\out dir\" a.bmp' holds a '\"'"), std::string::npos) << *error;
    EXPECT_NE(error->find("(\"C:\\out dir\")"), std::string::npos) << *error;
    EXPECT_NE(error->find("(\"C:\\out dir\\\\\")"), std::string::npos) << *error;
    EXPECT_FALSE(QuoteInArgumentError("C:\\out dir\\"));
    EXPECT_FALSE(QuoteInArgumentError("-q85"));
}

}  // namespace
