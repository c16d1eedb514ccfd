#include "S101.h"

#include <algorithm>

namespace ember {
namespace {

constexpr std::uint8_t kSlot = 0x00;
constexpr std::uint8_t kMessageEmber = 0x0E;
constexpr std::uint8_t kVersion = 0x01;
constexpr std::uint8_t kDtdGlow = 0x01;
// The Glow version this provider writes: 2.31 (minor first).
constexpr std::uint8_t kGlowMinor = 0x1F;
constexpr std::uint8_t kGlowMajor = 0x02;
constexpr std::uint16_t kCrcGood = 0xF0B8;
// Slot, message, command, version, flags, dtd, app-bytes count: the most a
// frame carries besides its payload is this, 255 app bytes and the CRC.
constexpr std::size_t kMaxFrameOverhead = 7 + 255 + 2;

std::uint16_t CrcStep(std::uint16_t crc, std::uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408)
                        : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void PutEscaped(std::vector<std::uint8_t>& out, std::uint8_t byte) {
    if (byte >= kS101FirstEscaped) {
        out.push_back(kS101Escape);
        out.push_back(byte ^ kS101EscapeXor);
    } else {
        out.push_back(byte);
    }
}

// BOF, the escaped body, its CRC, EOF.
void PutFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> body) {
    out.push_back(kS101Bof);
    for (const std::uint8_t byte : body) {
        PutEscaped(out, byte);
    }
    const std::uint16_t crc = static_cast<std::uint16_t>(~S101Crc(body));
    PutEscaped(out, static_cast<std::uint8_t>(crc & 0xFF));
    PutEscaped(out, static_cast<std::uint8_t>(crc >> 8));
    out.push_back(kS101Eof);
}

std::vector<std::uint8_t> KeepAlive(std::uint8_t command) {
    const std::uint8_t body[] = {kSlot, kMessageEmber, command, kVersion};
    std::vector<std::uint8_t> out;
    PutFrame(out, body);
    return out;
}

} // namespace

std::uint16_t S101Crc(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (const std::uint8_t byte : bytes) {
        crc = CrcStep(crc, byte);
    }
    return crc;
}

void S101Reader::Feed(std::span<const std::uint8_t> bytes, std::vector<S101Event>& events) {
    for (const std::uint8_t byte : bytes) {
        if (!m_inFrame) {
            if (byte != kS101Bof) {
                throw S101Error("a byte outside a frame");
            }
            m_inFrame = true;
            ++m_framesBegun;
            m_escaped = false;
            m_frame.clear();
            continue;
        }
        if (m_escaped) {
            m_escaped = false;
            m_frame.push_back(byte ^ kS101EscapeXor);
        } else if (byte == kS101Escape) {
            m_escaped = true;
            continue;
        } else if (byte == kS101Bof) {
            throw S101Error("a frame began inside a frame");
        } else if (byte == kS101Eof) {
            m_inFrame = false;
            Frame(events);
            continue;
        } else {
            m_frame.push_back(byte);
        }
        if (m_frame.size() > kS101FramePayload * 2 + kMaxFrameOverhead) {
            throw S101Error("a frame over " + std::to_string(m_frame.size() - 1) + " bytes");
        }
    }
}

void S101Reader::Frame(std::vector<S101Event>& events) {
    const std::vector<std::uint8_t>& f = m_frame;
    if (f.size() < 6) {
        throw S101Error("a frame of " + std::to_string(f.size()) + " bytes");
    }
    if (S101Crc(f) != kCrcGood) {
        throw S101Error("a frame with a wrong CRC");
    }
    if (f[0] != kSlot || f[1] != kMessageEmber) {
        throw S101Error("a frame for another slot or message type");
    }
    const std::size_t end = f.size() - 2; // the CRC's place
    switch (f[2]) {
    case kS101KeepAliveRequest:
        events.push_back({S101Event::Kind::KeepAliveRequest, {}});
        return;
    case kS101KeepAliveResponse:
        events.push_back({S101Event::Kind::KeepAliveResponse, {}});
        return;
    case kS101CommandEmber:
        break;
    default:
        throw S101Error("a frame with the unknown command " + std::to_string(f[2]));
    }
    // version, flags, dtd, app-bytes count
    if (end < 7) {
        throw S101Error("an Ember frame cut short");
    }
    const std::uint8_t flags = f[4];
    if (f[5] != kDtdGlow) {
        throw S101Error("an Ember frame of another schema than Glow");
    }
    const std::size_t payload = 7 + std::size_t{f[6]};
    if (payload > end) {
        throw S101Error("an Ember frame cut short");
    }
    if (flags & kS101FlagFirst) {
        m_message.clear();
        m_inMessage = true;
    } else if (!m_inMessage) {
        throw S101Error("the continuation of a message that never began");
    }
    if (!(flags & kS101FlagEmpty)) {
        if (m_message.size() + (end - payload) > m_maxMessage) {
            m_inMessage = false;
            throw S101Error("a message over " + std::to_string(m_maxMessage) + " bytes");
        }
        m_message.insert(m_message.end(), f.begin() + static_cast<std::ptrdiff_t>(payload),
                         f.begin() + static_cast<std::ptrdiff_t>(end));
    }
    if (flags & kS101FlagLast) {
        m_inMessage = false;
        events.push_back({S101Event::Kind::Message, std::move(m_message)});
        m_message.clear();
    }
}

std::vector<std::uint8_t> S101Frames(std::span<const std::uint8_t> message) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> body;
    std::size_t offset = 0;
    do {
        const std::size_t size = std::min(kS101FramePayload, message.size() - offset);
        std::uint8_t flags = 0;
        if (offset == 0) {
            flags |= kS101FlagFirst;
        }
        if (offset + size == message.size()) {
            flags |= kS101FlagLast;
        }
        if (size == 0) {
            flags |= kS101FlagEmpty;
        }
        body = {kSlot, kMessageEmber, kS101CommandEmber, kVersion, flags, kDtdGlow,
                2,     kGlowMinor,    kGlowMajor};
        body.insert(body.end(), message.begin() + static_cast<std::ptrdiff_t>(offset),
                    message.begin() + static_cast<std::ptrdiff_t>(offset + size));
        PutFrame(out, body);
        offset += size;
    } while (offset < message.size());
    return out;
}

std::vector<std::uint8_t> S101KeepAliveResponse() {
    return KeepAlive(kS101KeepAliveResponse);
}

std::vector<std::uint8_t> S101KeepAliveRequest() {
    return KeepAlive(kS101KeepAliveRequest);
}

} // namespace ember
