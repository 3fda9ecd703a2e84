// How a reader that copies its file into a raster of its own lets go of the file's bytes as it
// goes: a large input and its converted raster are then never both held whole in memory.
#pragma once

#include <cstddef>
#include <functional>

// Called with an offset below which the reader will read no more bytes of the file, and from
// which it reads on front to back: the owner of the bytes may give back the pages before it and
// make the next kReleaseStep bytes present. May be empty. Never called by a reader whose image
// points into the file.
using ReleaseInput = std::function<void(size_t end)>;

// A reader calls ReleaseInput when it starts on the samples and then about once per this many
// bytes it has consumed.
inline constexpr size_t kReleaseStep = size_t{4} << 20;

// Tracks the bytes consumed and calls `release` each time another kReleaseStep have been.
class ReleaseTracker {
public:
    explicit ReleaseTracker(const ReleaseInput& release) : release_(release) {}

    void Consumed(size_t end) {
        if (release_ && (!started_ || end >= released_ + kReleaseStep)) {
            release_(end);
            released_ = end;
            started_ = true;
        }
    }

private:
    const ReleaseInput& release_;
    size_t released_ = 0;
    bool started_ = false;
};
