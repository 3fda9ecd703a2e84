// What InputFile does the same way on every system: the head read ahead of
// the input, and the reads that hand it out first.
#include <algorithm>

#include "file_io.h"
#include "input/input_file.h"
#include "input/read_fully.h"

namespace {

// What Open reads ahead of a pipe to tell whether it is empty.
constexpr size_t kHeadSize = size_t{64} << 10;

}  // namespace

bool InputFile::ReadHead(std::string& error) {
    head_ = ByteBuffer(kHeadSize);
    size_t got = 0;
    if (!ReadFully(descriptor_, std::span<uint8_t>(head_.data(), head_.size()), got)) {
        error = SystemError(name_, "read");
        return false;
    }
    if (got == 0) {
        error = "'" + name_ + "' is empty";
        return false;
    }
    head_.Shrink(got);
    return true;
}

bool InputFile::Read(std::span<uint8_t> into, size_t& got, std::string& error) {
    got = std::min(into.size(), head_.size() - headUsed_);
    std::copy_n(head_.data() + headUsed_, got, into.data());
    headUsed_ += got;
    if (headUsed_ == head_.size() && !head_.empty()) {
        head_.Clear();
        headUsed_ = 0;
    }
    size_t more = 0;
    if (!ReadFully(descriptor_, into.subspan(got), more)) {
        error = SystemError(name_, "read");
        return false;
    }
    got += more;
    return true;
}
