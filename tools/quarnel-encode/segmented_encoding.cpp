#include "segmented_encoding.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <numeric>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "status_messages.h"

namespace {

using Clock = std::chrono::steady_clock;

// One segment: its MCU rows, its own copy of the image rows it takes (from the MCU row above
// its first), and its stream as it grows.
struct SegmentJob {
    uint32_t firstRow = 0;
    uint32_t rowCount = 0;
    // Its rows: where they lie in the input (`top`, `stride`), or copied into `rows`.
    const uint8_t* top = nullptr;
    ptrdiff_t stride = 0;
    ByteBuffer rows;
    ByteBuffer bytes;
    uint64_t produced = 0;
    uint16_t status = QUARNEL_STATUS_OK;
    bool done = false;
    QuarnelSegment record{};  // the encoding worker's, read by others once done
    bool placed = false;
    ByteBuffer part;  // its part of the stream, once placed
    uint64_t partLength = 0;
    uint8_t lastBytes[2] = {};  // what its placement leaves for the next segments' seams
};

// The first output room of a segment, doubled as it fills.
constexpr size_t kFirstSegmentRoom = size_t{64} << 10;

// Blocks given back for the next segments: fresh large blocks come from the system as new
// pages, each faulted in on first use, so a block is used again rather than freed.
class BufferPool {
public:
    ByteBuffer Take(size_t size) {
        ByteBuffer buffer;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                buffer = std::move(free_.back());
                free_.pop_back();
            }
        }
        if (buffer.size() < size) {
            buffer.Resize(size);
        }
        return buffer;
    }
    void Give(ByteBuffer&& buffer) {
        const std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(buffer));
    }

private:
    std::mutex mutex_;
    std::vector<ByteBuffer> free_;
};

// Encodes one segment with `encoder`; its status in job.status and its record in `record`.
void EncodeSegment(QuarnelEncoder* encoder, const QuarnelImage& image, size_t rowBytes,
                   SegmentJob& job, QuarnelSegment& record, BufferPool& pool) {
    job.status = Quarnel_StartSegment(encoder, &image, record.firstMcuRow, record.mcuRows,
                                      record.restartInterval);
    if (job.status != QUARNEL_STATUS_OK) {
        return;
    }
    job.bytes = pool.Take(kFirstSegmentRoom);
    QuarnelBand band{};
    band.rows = job.top != nullptr ? job.top : job.rows.data();
    band.stride = job.top != nullptr ? job.stride : static_cast<ptrdiff_t>(rowBytes);
    band.rowCount = job.rowCount;
    band.output = job.bytes.data();
    band.outputSize = job.bytes.size();
    for (;;) {
        const uint16_t status = Quarnel_EncodeRows(encoder, &band);
        if (status == QUARNEL_STATUS_NEED_OUTPUT) {
            job.bytes.Resize(job.bytes.size() * 2);
            band.output = job.bytes.data() + band.produced;
            band.outputSize = job.bytes.size() - static_cast<size_t>(band.produced);
            continue;
        }
        if (status != QUARNEL_STATUS_OK) {
            job.status = status;
            return;
        }
        break;
    }
    job.status = Quarnel_EndSegment(encoder, &record);
    job.produced = band.produced;
    if (!job.rows.empty()) {
        pool.Give(std::move(job.rows));
    }
}

// The rows of the image in order, from the reader's bands, copied out a few at a time.
class RowReader {
public:
    RowReader(ImageBands& bands, size_t rowBytes) : bands_(bands), rowBytes_(rowBytes) {}

    // Copies the next `count` rows to `to`; false with the reason in `error`.
    bool Copy(uint8_t* to, uint32_t count, std::string& error) {
        while (count > 0) {
            if (band_.rowCount == 0) {
                if (!bands_.Next(band_, error)) {
                    return false;
                }
                if (band_.rowCount == 0) {
                    error = "the image ended before its last row";
                    return false;
                }
            }
            std::memcpy(to, band_.rows, rowBytes_);
            to += rowBytes_;
            band_.rows += band_.stride;
            --band_.rowCount;
            --count;
        }
        return true;
    }

private:
    ImageBands& bands_;
    size_t rowBytes_;
    RowBand band_;
};

}  // namespace

EncodeOutcome EncodeInSegments(const ImageDescription& image, ImageBands& bands,
                               const EncodeSettings& settings, unsigned threads,
                               BandEncoder& fallback, const PieceWriter& write) {
    const Clock::time_point start = Clock::now();
    const QuarnelImage description = QuarnelImageOf(image, settings, false);
    const uint32_t mcuRows = Quarnel_McuRowCount(&description);
    const uint32_t mcuHeight = Quarnel_McuRowHeight(&description);
    const size_t rowBytes = size_t{image.width} * (image.bitsPerPixel / 8);
    uint16_t restartInterval = 0;
    EncodeOutcome refused;
    if (!RestartIntervalOf(image, settings, restartInterval, refused.error)) {
        return refused;
    }
    // Segments of about a band's rows; with restart markers whole intervals, a multiple of
    // the MCU rows after which an interval ends on a row's end.
    uint32_t segmentMcuRows = std::max<uint32_t>(1, RowsPerBand(rowBytes) / std::max(1u, mcuHeight));
    if (restartInterval != 0) {
        const uint32_t perRow = McusPerRow(image, settings);
        const uint32_t rowsPerBoundary = restartInterval / std::gcd<uint32_t>(restartInterval, perRow);
        segmentMcuRows = (segmentMcuRows + rowsPerBoundary - 1) / rowsPerBoundary * rowsPerBoundary;
    }
    const uint32_t count = mcuRows == 0 ? 0 : (mcuRows + segmentMcuRows - 1) / segmentMcuRows;
    if (count < 2) {
        return fallback.Encode(image, bands, settings, false, write);
    }

    // records[k] holds segment k's rows from the start, and once it is encoded its tail and
    // its last two bytes: all that the placement of a later segment reads of it.
    std::vector<QuarnelSegment> records(count);
    std::vector<SegmentJob> jobs(count);
    for (uint32_t k = 0; k < count; ++k) {
        records[k].firstMcuRow = k * segmentMcuRows;
        records[k].mcuRows = std::min(segmentMcuRows, mcuRows - records[k].firstMcuRow);
        records[k].restartInterval = restartInterval;
        jobs[k].record = records[k];
        jobs[k].firstRow = k == 0 ? 0 : (records[k].firstMcuRow - 1) * mcuHeight;
        const uint32_t endRow =
            std::min(image.height, (records[k].firstMcuRow + records[k].mcuRows) * mcuHeight);
        jobs[k].rowCount = endRow - jobs[k].firstRow;
    }

    BufferPool pool;
    std::mutex mutex;
    std::condition_variable workFor;  // a segment to encode or to place: one worker wakes
    std::condition_variable placed;   // a part is placed: the calling thread wakes
    std::deque<uint32_t> queue;  // segments whose rows are in, to be encoded
    // In place: the segments still reading the MCU row that starts segment k (k - 1 ends with
    // it, k starts from it); the last to finish gives its memory back.
    std::vector<uint8_t> seamReaders(count, 2);
    uint32_t encodedPrefix = 0;  // segments 0 .. encodedPrefix - 1 are encoded
    uint32_t nextToPlace = 0;    // the first segment no worker has taken to place
    bool closed = false;
    // Places segment k, every segment before it encoded: its part goes into job.part.
    const auto place = [&](uint32_t k, std::vector<QuarnelSegment>& view) {
        SegmentJob& job = jobs[k];
        if (job.status == QUARNEL_STATUS_OK) {
            view[k] = job.record;
            view[k].data = job.bytes.data();
            view[k].size = job.produced;
            job.part = pool.Take(2 * static_cast<size_t>(job.produced) + 1024);
            job.status = Quarnel_PlaceSegment(&description, view.data(), count, k,
                                              job.part.data(), job.part.size(), &job.partLength);
        }
        pool.Give(std::move(job.bytes));
    };
    const auto work = [&] {
        QuarnelEncoder* encoder = static_cast<QuarnelEncoder*>(std::malloc(sizeof(QuarnelEncoder)));
        std::vector<QuarnelSegment> view;
        for (;;) {
            uint32_t k = 0;
            bool placing = false;
            {
                std::unique_lock<std::mutex> lock(mutex);
                workFor.wait(lock, [&] {
                    return closed || !queue.empty() || nextToPlace < encodedPrefix;
                });
                if (nextToPlace < encodedPrefix) {
                    k = nextToPlace++;
                    placing = true;
                    view = records;  // the seams of the segments before k are all in
                } else if (!queue.empty()) {
                    k = queue.front();
                    queue.pop_front();
                } else {
                    break;
                }
            }
            if (placing) {
                try {
                    place(k, view);
                } catch (const std::bad_alloc&) {
                    jobs[k].status = QUARNEL_STATUS_BAD_PARAMETER;
                }
                const std::lock_guard<std::mutex> lock(mutex);
                jobs[k].placed = true;
                placed.notify_one();
                continue;
            }
            if (encoder == nullptr) {
                jobs[k].status = QUARNEL_STATUS_BAD_PARAMETER;
            } else {
                try {
                    EncodeSegment(encoder, description, rowBytes, jobs[k], jobs[k].record, pool);
                } catch (const std::bad_alloc&) {
                    jobs[k].status = QUARNEL_STATUS_BAD_PARAMETER;
                }
            }
            const std::lock_guard<std::mutex> lock(mutex);
            SegmentJob& job = jobs[k];
            job.done = true;
            if (job.top != nullptr) {
                // Rows only this segment read, and the seams it was the last to read.
                const uint32_t end = job.firstRow + job.rowCount;
                const uint32_t own = k == 0 ? 0 : job.firstRow + mcuHeight;
                const uint32_t ownEnd = k + 1 < count ? end - mcuHeight : end;
                bands.GiveBackRows(own, std::max(own, ownEnd));
                if (k > 0 && --seamReaders[k] == 0) {
                    bands.GiveBackRows(job.firstRow, job.firstRow + mcuHeight);
                }
                if (k + 1 < count && --seamReaders[k + 1] == 0) {
                    bands.GiveBackRows(end - mcuHeight, end);
                }
            }
            // What later placements read of it: the tail, and the last two bytes.
            QuarnelSegment& record = records[k];
            record = job.record;
            const size_t kept = static_cast<size_t>(std::min<uint64_t>(job.produced, 2));
            if (job.status == QUARNEL_STATUS_OK && kept > 0) {
                std::memcpy(job.lastBytes, job.bytes.data() + job.produced - kept, kept);
            }
            record.data = job.lastBytes;
            record.size = job.status == QUARNEL_STATUS_OK ? kept : 0;
            const uint32_t before = encodedPrefix;
            while (encodedPrefix < count && jobs[encodedPrefix].done) {
                ++encodedPrefix;
            }
            // This worker places the first of them itself; others may take the rest.
            for (uint32_t more = before + 1; more < encodedPrefix; ++more) {
                workFor.notify_one();
            }
        }
        std::free(encoder);
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (workers.empty()) {
        return fallback.Encode(image, bands, settings, false, write);
    }

    EncodeOutcome outcome;
    uint64_t length = 0;
    uint32_t written = 0;
    // Hands on segment `written`'s part once it is placed (waiting for it when `wait`);
    // false when it is not placed yet (without `wait`) or failed.
    const auto writeNext = [&](bool wait, bool& failed) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (wait) {
                placed.wait(lock, [&] { return jobs[written].placed; });
            } else if (!jobs[written].placed) {
                return false;
            }
        }
        SegmentJob& job = jobs[written];
        if (job.status != QUARNEL_STATUS_OK) {
            outcome.status = job.status;
            outcome.error = "writing pass: " + DescribeStatus(job.status);
            failed = true;
            return false;
        }
        if (!write(std::span<uint8_t>(job.part.data(), static_cast<size_t>(job.partLength)),
                   outcome.error)) {
            failed = true;
            return false;
        }
        length += job.partLength;
        pool.Give(std::move(job.part));
        ++written;
        return true;
    };

    RowReader reader(bands, rowBytes);
    const bool inPlace = bands.RowsStayInPlace();
    RowBand fetched;           // in place: the last band fetched
    uint32_t fetchedEnd = 0;   // in place: the rows fetched so far
    const uint8_t* topRow = nullptr;
    ptrdiff_t stride = 0;
    ByteBuffer above(inPlace ? 0 : size_t{mcuHeight} * rowBytes);  // the last MCU row copied
    bool failed = false;
    const size_t inFlight = 2 * workers.size();
    for (uint32_t k = 0; k < count && !failed; ++k) {
        while (!failed && k - written >= inFlight) {
            writeNext(true, failed);
        }
        while (!failed && written < k && writeNext(false, failed)) {
        }
        if (failed) {
            break;
        }
        SegmentJob& job = jobs[k];
        if (inPlace) {
            // Fetch the bands through the segment's last row; its rows are then where they lie.
            while (fetchedEnd < job.firstRow + job.rowCount) {
                if (!bands.Next(fetched, outcome.error)) {
                    failed = true;
                    break;
                }
                if (fetched.rowCount == 0) {
                    outcome.error = "the image ended before its last row";
                    failed = true;
                    break;
                }
                if (topRow == nullptr) {
                    topRow = fetched.rows;
                    stride = fetched.stride;
                }
                fetchedEnd += fetched.rowCount;
            }
            if (failed) {
                break;
            }
            job.top = topRow + static_cast<ptrdiff_t>(job.firstRow) * stride;
            job.stride = stride;
        } else {
            job.rows = pool.Take(size_t{job.rowCount} * rowBytes);
            uint8_t* to = job.rows.data();
            uint32_t rows = job.rowCount;
            if (k > 0) {
                std::memcpy(to, above.data(), size_t{mcuHeight} * rowBytes);
                to += size_t{mcuHeight} * rowBytes;
                rows -= mcuHeight;
            }
            if (!reader.Copy(to, rows, outcome.error)) {
                failed = true;
                break;
            }
            if (k + 1 < count) {
                std::memcpy(above.data(),
                            job.rows.data() + (size_t{job.rowCount} - mcuHeight) * rowBytes,
                            size_t{mcuHeight} * rowBytes);
            }
        }
        const std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(k);
        workFor.notify_one();
    }
    while (!failed && written < count) {
        writeNext(true, failed);
    }
    {
        // Segments not queued are never encoded: the placements stop at the first of them.
        const std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        workFor.notify_all();
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (failed) {
        return outcome;
    }
    outcome.length = length;
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome;
}
