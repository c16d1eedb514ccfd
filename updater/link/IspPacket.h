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

// The fields each command puts after the packet number, by payload offset:
// the session writes requests and reads replies with these, the simulated
// loader reads requests and writes replies with the same names, so both ends
// of the link agree because they spell each field once. 32-bit fields unless
// said otherwise.
namespace field {
// 0xA4 request: the packet number again.
inline constexpr std::size_t kSyncNumber = kParameterOffset;
// 0xA6 reply: the loader's version, one byte.
inline constexpr std::size_t kVersion = kParameterOffset;
// 0xB1 reply: the device id.
inline constexpr std::size_t kDeviceId = kParameterOffset;
// 0xA2 reply: Config0, then Config1.
inline constexpr std::size_t kConfig0 = kParameterOffset;
inline constexpr std::size_t kConfig1 = kParameterOffset + 4;
// 0xAA request: the flash size in bytes.
inline constexpr std::size_t kFlashSize = kParameterOffset;
// 0xA0 request: where the image goes and its length, then its first bytes.
inline constexpr std::size_t kUpdateStart = kParameterOffset;
inline constexpr std::size_t kUpdateLength = kParameterOffset + 4;
inline constexpr std::size_t kFirstData = kParameterOffset + 8;
// 0x00 request: the next bytes of the image.
inline constexpr std::size_t kData = kParameterOffset;
// 0xC8 request: the area to sum, start and length; reply: its 16-bit sum.
inline constexpr std::size_t kSumStart = kParameterOffset;
inline constexpr std::size_t kSumLength = kParameterOffset + 4;
inline constexpr std::size_t kSum = kParameterOffset;
// 0xC9 request: the image's length, then the checksum the chip keeps for it.
inline constexpr std::size_t kStoredLength = kParameterOffset;
inline constexpr std::size_t kStoredChecksum = kParameterOffset + 4;
} // namespace field

// Data bytes carried by the first data packet and by each continuation:
// what is left of the payload after the fields before them.
inline constexpr std::size_t kFirstChunkSize = kPayloadSize - field::kFirstData;
inline constexpr std::size_t kChunkSize = kPayloadSize - field::kData;
static_assert(kFirstChunkSize == 48 && kChunkSize == 56);

using HidReport = std::array<std::uint8_t, kReportSize>;

// The request checksum: the 16-bit sum of the 64 payload bytes (report id
// excluded). It is at most 64 x 0xFF = 0x3FC0, so it never wraps.
std::uint16_t PayloadChecksum(std::span<const std::uint8_t, kPayloadSize> payload);

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset);
void WriteLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);
void WriteLe16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value);

} // namespace updater
