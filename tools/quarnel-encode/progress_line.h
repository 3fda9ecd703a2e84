// The "[3/12] photos/img003.bmp" line that shows, on a terminal, which file of a batch is being
// encoded. It is redrawn in place with '\r' and padded with spaces over the previous text, so it
// needs no terminal control sequences (a Windows console without them shows it the same way).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class ProgressLine {
public:
    // Writes to `stream` only when `enabled`; the caller enables it for a terminal and a batch
    // of more than one file, and so keeps '\r' out of logs and pipes.
    ProgressLine(std::FILE* stream, bool enabled, size_t total);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows "[position/total] name", `position` counted from 1. A name too long for the line
    // keeps its end, the part that differs between files of one folder.
    void Show(size_t position, const std::string& name);
    // Blanks the line and returns to its start, so that a message can be printed on it; the next
    // Show draws the line again below the message.
    void Clear();
    // Ends the line with a newline, leaving the last text on screen; called by the destructor.
    void Finish();

    // The most columns the line takes, so that it fits an 80-column terminal without wrapping
    // (a wrapped line could not be overwritten with '\r').
    static constexpr size_t kMaxWidth = 79;

private:
    std::FILE* stream_;
    bool enabled_;
    size_t total_;
    size_t shownWidth_ = 0;  // bytes of text on the line now; 0 when it is blank
    bool started_ = false;
};
