/*
 * Sends text through a stdio stream and reports a short write or failed flush.
 */
#include "output/checked_write.h"

#include "file_io.h"

bool WriteAndFlush(std::FILE* stream, std::string_view text, const char* streamName,
                   std::string& error) {
    // A full count may only mean the bytes were buffered, so the flush must succeed too.
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
        std::fflush(stream) != 0) {
        error = SystemError(streamName, "write to");
        return false;
    }
    return true;
}
