#pragma once
// The frame of every request and reply exchanged with the chip's ISP loader:
// one HID report of 65 bytes, the report id 0 and a 64-byte payload. Numbers
// in a payload are little-endian.
//
// Request payload: bytes 0-3 command code, 4-7 packet number, 8-63 the
// command's parameters or data. Reply payload: bytes 0-1 the echo of the
// request checksum, 2-3 unused, 4-7 packet number (request number + 1),
// 8-63 the reply's data. In a buffer that starts with the report id, payload
// byte k sits at index k + 1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace updater {

// The ISP loader's USB identity, as it reports it in its HID attributes.
inline constexpr std::uint16_t kIspVendorId = 0x0416;
inline constexpr std::uint16_t kIspProductId = 0x3F00;

inline constexpr std::size_t kPayloadSize = 64;
inline constexpr std::size_t kReportSize = kPayloadSize + 1; // with the report id
inline constexpr std::size_t kReplyBufferSize = 256;

// Payload offsets.
inline constexpr std::size_t kCommandOffset = 0;
inline constexpr std::size_t kPacketNumberOffset = 4;
inline constexpr std::size_t kParameterOffset = 8;
inline constexpr std::size_t kChecksumEchoOffset = 0;

// Command codes (payload bytes 0-3 of a request).
namespace isp {
inline constexpr std::uint32_t kUpdateAprom = 0xA0; // first data packet: start, length, 48 bytes
inline constexpr std::uint32_t kContinue = 0x00;    // next data packet: 56 bytes
inline constexpr std::uint32_t kResend = 0xFF;      // the last data packet's reply was bad
inline constexpr std::uint32_t kReadConfig = 0xA2;
inline constexpr std::uint32_t kSyncPacketNumber = 0xA4;
inline constexpr std::uint32_t kGetVersion = 0xA6;
inline constexpr std::uint32_t kSendFlashSize = 0xAA;
inline constexpr std::uint32_t kLetGo = 0xAB;
inline constexpr std::uint32_t kGetDeviceId = 0xB1;
inline constexpr std::uint32_t kReadChecksum = 0xC8;
inline constexpr std::uint32_t kWriteChecksum = 0xC9;
} // namespace isp

// Data bytes carried by the first data packet and by each continuation.
inline constexpr std::size_t kFirstChunkSize = 48;
inline constexpr std::size_t kChunkSize = 56;

using HidReport = std::array<std::uint8_t, kReportSize>;

// The request checksum: the 16-bit sum of the 64 payload bytes (report id
// excluded). It is at most 64 x 0xFF = 0x3FC0, so it never wraps.
std::uint16_t PayloadChecksum(std::span<const std::uint8_t, kPayloadSize> payload);

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset);
void WriteLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);

} // namespace updater
