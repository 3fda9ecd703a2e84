// The input layout of the queue_scan fuzz target: how its bytes describe a
// registry, a command interpreter and a listing pipe for the in-memory
// platform. Shared by the fuzz target and by the check that the committed seeds
// hold what make_seeds.py says they hold.
//
// Layout (an exhausted input reads as zeros):
// - open byte: below 0xF0 the printers key opens; else an error code follows;
// - environment byte: bit 0 set, no command interpreter starts; bit 1 set, the
//   listing command cannot start;
// - queue count byte (modulo 32), then per queue: a name, a "Printer Driver"
//   value, a read-error byte (0xF0 or more: an error code follows);
// - enumeration error count byte (modulo 4), then per error an index byte and
//   an error code;
// - removal count byte (modulo 4), then per removal the index after whose
//   enumeration a queue is deleted and that queue's position.
// Names (TakeName), values (TakeValue) and error codes (TakeErrorCode) are
// described where they are read.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "fake_platform.h"
#include "fuzz_input.h"

namespace queue_scan_input {

inline const std::string kTarget = "Brinmoor ZT480W PCL";

// Name kind byte, modulo 8: 0, "Q" and the byte's upper five bits as a number
// (short names that repeat across queues); 1, one of ten hostile names chosen
// by the upper bits; 2, a name of 255 + (next byte modulo 12) letters 'L'
// (around the 260-byte buffer); 3 to 7, (next byte modulo 24) bytes as they are.
inline std::string TakeName(FuzzInput& in) {
    const uint8_t kind = in.Byte();
    switch (kind % 8) {
        case 0: {
            std::string name = "Q";  // short names that repeat across queues
            name += std::to_string(kind >> 3);
            return name;
        }
        case 1: {
            static const char* const kHostile[] = {"x%CMDCMDLINE%&calc&",
                                                   "a\" & calc & \"",
                                                   "x!PATH!&calc&",
                                                   "100% duty",
                                                   "Floor 2, Room 7",
                                                   "R&D ^ Sales",
                                                   "\xB4\xF2\xD3\xA1\xBB\xFA",
                                                   "tab\there",
                                                   "line\nfeed",
                                                   "del\x7F"};
            return kHostile[(kind >> 3) % std::size(kHostile)];
        }
        case 2:
            return std::string(255 + in.Byte() % 12, 'L');  // around the 260-byte buffer
        default:
            return in.Bytes(in.Byte() % 24);
    }
}

// Value kind byte: with bit 7 set a type byte follows (modulo 12; else REG_SZ).
// Kind modulo 10: 0, no value; 1 and 2, the target name and its NUL; 3, the
// target name without NUL; 4, the target name, NUL, then (next byte modulo 40)
// bytes; 5, 49 + (next byte modulo 4) bytes: 'D's and a NUL; 6, the target name
// with the byte at (next byte) changed by (the byte after); 7 to 9, (next byte
// modulo 64) bytes as they are.
inline std::optional<fake::RegistryValue> TakeValue(FuzzInput& in) {
    const uint8_t kind = in.Byte();
    const uint32_t type = (kind & 0x80) ? in.Byte() % 12 : fake::kRegSz;
    std::string bytes;
    switch (kind % 10) {
        case 0:
            return std::nullopt;
        case 1:
        case 2:
            bytes = kTarget + '\0';
            break;
        case 3:
            bytes = kTarget;  // no terminating NUL
            break;
        case 4:
            bytes = kTarget + '\0' + in.Bytes(in.Byte() % 40);  // bytes after the NUL
            break;
        case 5:
            bytes = std::string(48 + in.Byte() % 4, 'D') + '\0';  // 49 to 52 bytes
            break;
        case 6: {
            bytes = kTarget + '\0';
            bytes[in.Byte() % kTarget.size()] ^= static_cast<char>(1 + in.Byte() % 0x7F);
            break;
        }
        default:
            bytes = in.Bytes(in.Byte() % 64);
            break;
    }
    return fake::RegistryValue{type, bytes};
}

// Error kind byte: below 0xF0 one of 2, 5, 6, 234, 259, 1018, 1630, -1 (the
// byte modulo 8); else the next four bytes, little-endian (0 read as 1).
inline long TakeErrorCode(FuzzInput& in) {
    static constexpr long kCodes[] = {2, 5, 6, 234, 259, 1018, 1630, -1};
    const uint8_t kind = in.Byte();
    if (kind >= 0xF0) {
        const auto code = static_cast<long>(static_cast<int32_t>(in.Uint32()));
        return code != 0 ? code : 1;
    }
    return kCodes[kind % std::size(kCodes)];
}

// The registry, interpreter and listing pipe an input describes.
inline fake::Platform DecodeRegistry(FuzzInput& in) {
    fake::Platform registry;
    const uint8_t openKind = in.Byte();
    registry.openResult = openKind >= 0xF0 ? TakeErrorCode(in) : 0;
    const uint8_t environment = in.Byte();
    registry.interpreterStarts = (environment & 1) == 0;
    registry.pipeStarts = (environment & 2) == 0;  // the listing is empty either way

    const int queueCount = in.Byte() % 32;
    for (int i = 0; i < queueCount; ++i) {
        fake::Queue queue;
        queue.name = TakeName(in);
        queue.printerDriver = TakeValue(in);
        if (in.Byte() >= 0xF0) {
            registry.valueErrors[queue.name] = TakeErrorCode(in);
        }
        registry.queues.push_back(std::move(queue));
    }
    const int enumErrorCount = in.Byte() % 4;
    for (int i = 0; i < enumErrorCount; ++i) {
        const uint32_t index = in.Byte() % (queueCount + 2);
        registry.enumErrors[index] = TakeErrorCode(in);
    }
    const int removalCount = in.Byte() % 4;
    for (int i = 0; i < removalCount; ++i) {
        const uint32_t index = in.Byte() % (queueCount + 1);
        registry.removeAfterEnumeration[index] = in.Byte() % (queueCount + 1);
    }

    return registry;
}

}  // namespace queue_scan_input
