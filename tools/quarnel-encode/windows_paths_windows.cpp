#include "windows_paths.h"

#include <windows.h>

#include <optional>

#include "utf16_text.h"

namespace {

std::wstring WideOf(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

// Absolute paths shorter than this work without the prefix: MAX_PATH less the NUL and the 12
// characters CreateDirectory keeps for an 8.3 name.
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

}  // namespace

std::wstring WidePath(const std::string& path) {
    const std::optional<std::u16string> converted = Utf16FromUtf8(path);
    if (!converted || converted->empty()) {
        return {};
    }
    const std::wstring wide = WideOf(*converted);
    if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) {
        return wide;
    }
    // Absolute first: the prefix turns off the system's own resolving of ".", ".." and "/".
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return wide;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return wide;
    }
    full.resize(length);
    // A short path stays as the user wrote it; so does a device ("NUL" is "\\.\NUL").
    if (full.size() < kPlainPathLimit || full.starts_with(L"\\\\.\\")) {
        return wide;
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::string Utf8Text(const std::wstring& text) {
    std::u16string units(text.begin(), text.end());
    for (size_t at = 0; at < units.size(); ++at) {
        const char16_t unit = units[at];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool pairs = high && at + 1 < units.size() && units[at + 1] >= 0xDC00 &&
                           units[at + 1] <= 0xDFFF;
        if (pairs) {
            ++at;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            units[at] = 0xFFFD;
        }
    }
    return Utf8FromUtf16(units).value_or(std::string());
}

std::string WindowsError(const std::string& path, const char* action, unsigned long code) {
    wchar_t* words = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    std::wstring text = length > 0 && words != nullptr ? std::wstring(words, length) : L"";
    if (words != nullptr) {
        LocalFree(words);
    }
    // The system's sentences end in a full stop and a line break.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' ||
                             text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    const std::string reason =
        text.empty() ? "Windows error " + std::to_string(code) : Utf8Text(text);
    return "cannot " + std::string(action) + " '" + path + "': " + reason;
}
