// Text written to a standard stream with every failure seen: a full disk, a closed pipe or a
// closed descriptor must not pass for success.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Writes `text` to `stream` and flushes it, so that a failure shows now and not at exit. On
// failure `error` names `streamName` and the reason.
bool WriteAndFlush(std::FILE* stream, std::string_view text, const char* streamName,
                   std::string& error);
