// SystemSearchEnvironment's body (interpreter_command.h), a template over the
// character type: wchar_t in Tidewell.exe, char16_t or char in the tests.
#pragma once

#include <string>
#include <string_view>

namespace tidewell::environment_detail {

template <class Char>
Char FoldedAscii(Char c) {
    return c >= Char('a') && c <= Char('z') ? Char(c - Char('a') + Char('A')) : c;
}

// The name of a NAME=value entry. A leading '=' belongs to the name (the
// per-drive current directories, "=C:=C:\\...").
template <class Char>
std::basic_string_view<Char> EntryName(std::basic_string_view<Char> entry) {
    const auto equals = entry.find(Char('='), 1);
    return entry.substr(0, equals == std::basic_string_view<Char>::npos ? entry.size() : equals);
}

// <0, 0 or >0 as a orders before, with or after b, ignoring ASCII case.
template <class Char>
int CompareNames(std::basic_string_view<Char> a, std::string_view b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const Char left = FoldedAscii(a[i]);
        const Char right = FoldedAscii(static_cast<Char>(static_cast<unsigned char>(b[i])));
        if (left != right) {
            return left < right ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <class Char>
void AppendEntry(std::basic_string<Char>& block, std::string_view name,
                 std::basic_string_view<Char> value) {
    for (const char c : name) {
        block += static_cast<Char>(c);
    }
    block += Char('=');
    block += value;
    block += Char('\0');
}

}  // namespace tidewell::environment_detail

namespace tidewell {

template <class Char>
std::basic_string<Char> SystemSearchEnvironment(const Char* environment,
                                                std::basic_string_view<Char> path,
                                                std::basic_string_view<Char> pathExtensions) {
    using namespace environment_detail;
    struct Setting {
        std::string_view name;
        std::basic_string_view<Char> value;
        bool written;
    };
    // In the order of their names, so that one missing is inserted in order.
    Setting settings[] = {{"PATH", path, false}, {"PATHEXT", pathExtensions, false}};
    std::basic_string<Char> block;
    auto writeMissingBefore = [&](std::basic_string_view<Char> name) {
        for (Setting& setting : settings) {
            if (!setting.written && CompareNames(name, setting.name) > 0) {
                AppendEntry(block, setting.name, setting.value);
                setting.written = true;
            }
        }
    };
    for (const Char* entry = environment; entry != nullptr && *entry != Char('\0');) {
        const std::basic_string_view<Char> text(entry);
        entry += text.size() + 1;
        const std::basic_string_view<Char> name = EntryName(text);
        writeMissingBefore(name);
        bool replaced = false;
        for (Setting& setting : settings) {
            if (CompareNames(name, setting.name) == 0) {
                // A second entry of the same name (which a block should not
                // hold) is dropped, so the child sees only the system's value.
                if (!setting.written) {
                    AppendEntry(block, setting.name, setting.value);
                    setting.written = true;
                }
                replaced = true;
            }
        }
        if (!replaced) {
            block += text;
            block += Char('\0');
        }
    }
    for (Setting& setting : settings) {
        if (!setting.written) {
            AppendEntry(block, setting.name, setting.value);
        }
    }
    block += Char('\0');
    return block;
}

}  // namespace tidewell
