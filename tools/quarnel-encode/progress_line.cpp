#include "progress_line.h"

namespace {

// UTF-8 continuation bytes (10xxxxxx) never start a character.
bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The last bytes of `name` that fit in `width` bytes, starting on a whole UTF-8 character, after
// "...". Counting bytes rather than characters can only make the line shorter than it could be.
std::string TailThatFits(const std::string& name, size_t width) {
    const std::string ellipsis = "...";
    if (name.size() <= width) {
        return name;
    }
    if (width <= ellipsis.size()) {
        return ellipsis.substr(0, width);
    }
    size_t start = name.size() - (width - ellipsis.size());
    while (start < name.size() && IsContinuationByte(name[start])) {
        ++start;
    }
    return ellipsis + name.substr(start);
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* stream, bool enabled, size_t total)
    : stream_(stream), enabled_(enabled), total_(total) {}

ProgressLine::~ProgressLine() {
    Finish();
}

void ProgressLine::Show(size_t position, const std::string& name) {
    if (!enabled_) {
        return;
    }
    char counter[48];
    const int counterLength = std::snprintf(counter, sizeof counter, "[%llu/%llu] ",
                                            static_cast<unsigned long long>(position),
                                            static_cast<unsigned long long>(total_));
    std::string text(counter);
    if (counterLength > 0 && static_cast<size_t>(counterLength) < kMaxWidth) {
        text += TailThatFits(name, kMaxWidth - static_cast<size_t>(counterLength));
    }
    // Spaces cover what is left of a longer previous text.
    const size_t padding = shownWidth_ > text.size() ? shownWidth_ - text.size() : 0;
    std::fprintf(stream_, "\r%s%*s", text.c_str(), static_cast<int>(padding), "");
    if (padding > 0) {
        std::fprintf(stream_, "\r%s", text.c_str());
    }
    std::fflush(stream_);
    shownWidth_ = text.size();
    started_ = true;
}

void ProgressLine::Clear() {
    if (!enabled_ || shownWidth_ == 0) {
        return;
    }
    std::fprintf(stream_, "\r%*s\r", static_cast<int>(shownWidth_), "");
    std::fflush(stream_);
    shownWidth_ = 0;
}

void ProgressLine::Finish() {
    if (!enabled_ || !started_) {
        return;
    }
    // Nothing to end if a message already left the cursor at the start of a blank line.
    if (shownWidth_ > 0) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
    }
    shownWidth_ = 0;
    started_ = false;
}
