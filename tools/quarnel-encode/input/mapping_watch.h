// A file mapping that survives its file being shortened by another process.
//
// Touching a page of a mapping that lies past the end of its file raises SIGBUS, which would end
// the whole batch with "Bus error" and no word about the file. While a watch is registered for a
// mapping, the handler puts a page of zeros where the vanished page was and notes the fault; the
// reader and encoder then finish on harmless bytes, and the tool reports the file as having
// changed while it was read. A SIGBUS anywhere else keeps its usual effect.
#pragma once

#include <cstddef>

class MappingWatch {
public:
    MappingWatch() = default;
    ~MappingWatch();
    MappingWatch(const MappingWatch&) = delete;
    MappingWatch& operator=(const MappingWatch&) = delete;

    // Watches the `size` bytes at `begin` (a mapping of whole pages). False if no watch is free
    // (the mapping is then read without one).
    bool Start(const void* begin, size_t size);
    // Stops watching; must be called before the mapping is unmapped. Faulted() still answers.
    void Stop();
    // True if a page of the mapping vanished while it was watched.
    bool Faulted() const;

private:
    int slot_ = -1;
};
