#pragma once
// S101, the framing Ember+ runs over TCP:
//
//   BOF(0xFE) slot(0x00) message(0x0E) command version(0x01) [ember: flags
//   dtd(0x01) app-bytes-count app-bytes... payload] crc-lo crc-hi EOF(0xFF)
//
// Between BOF and EOF every byte from 0xF8 up is sent as 0xFD then the byte
// XOR 0x20. The CRC is CRC-CCITT as S101 uses it: reflected polynomial
// 0x8408, start 0xFFFF, over the unescaped bytes from the slot on, sent
// complemented, low byte first (so the CRC over the frame with its CRC is
// 0xF0B8). Commands: 0x00 an Ember (Glow) packet, 0x01 keep-alive request,
// 0x02 keep-alive response. An Ember packet's flags: 0x80 first of a
// message, 0x40 last of it (0xC0 a message in one frame), 0x20 empty.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ember {

inline constexpr std::uint8_t kS101Bof = 0xFE;
inline constexpr std::uint8_t kS101Eof = 0xFF;
inline constexpr std::uint8_t kS101Escape = 0xFD;
inline constexpr std::uint8_t kS101EscapeXor = 0x20;
inline constexpr std::uint8_t kS101FirstEscaped = 0xF8;

inline constexpr std::uint8_t kS101CommandEmber = 0x00;
inline constexpr std::uint8_t kS101KeepAliveRequest = 0x01;
inline constexpr std::uint8_t kS101KeepAliveResponse = 0x02;

inline constexpr std::uint8_t kS101FlagFirst = 0x80;
inline constexpr std::uint8_t kS101FlagLast = 0x40;
inline constexpr std::uint8_t kS101FlagEmpty = 0x20;

// The bytes of a message that go into one frame (a consumer splits the same
// way).
inline constexpr std::size_t kS101FramePayload = 1024;

// CRC-CCITT over `bytes` as S101 computes it, before the complement.
std::uint16_t S101Crc(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0xFFFF);

struct S101Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct S101Event {
    enum class Kind { Message, KeepAliveRequest, KeepAliveResponse };
    Kind kind = Kind::Message;
    std::vector<std::uint8_t> message; // the joined Glow payload of a Message
};

// Takes the bytes of one connection as they arrive, split anywhere, and
// gives back whole messages. Whatever S101 does not allow (a byte outside a
// frame, a wrong CRC, an unknown command, a frame or message over the
// limit) is an S101Error: the connection cannot be trusted after it.
class S101Reader {
public:
    explicit S101Reader(std::size_t maxMessage) : m_maxMessage(maxMessage) {}

    // Appends what `bytes` completes to `events`.
    void Feed(std::span<const std::uint8_t> bytes, std::vector<S101Event>& events);

    // Whether the bytes so far end inside a frame, and how many frames have
    // begun: a server times the frame in progress from the feed that began
    // it.
    bool InFrame() const { return m_inFrame; }
    std::uint64_t FramesBegun() const { return m_framesBegun; }

private:
    void Frame(std::vector<S101Event>& events);

    std::size_t m_maxMessage;
    bool m_inFrame = false;
    bool m_escaped = false;
    std::vector<std::uint8_t> m_frame;   // unescaped, from the slot to the CRC
    std::vector<std::uint8_t> m_message; // a multi-frame message so far
    bool m_inMessage = false;
    std::uint64_t m_framesBegun = 0;
};

// The frames of one Glow message, split at kS101FramePayload bytes.
std::vector<std::uint8_t> S101Frames(std::span<const std::uint8_t> message);
std::vector<std::uint8_t> S101KeepAliveResponse();
std::vector<std::uint8_t> S101KeepAliveRequest();

} // namespace ember
