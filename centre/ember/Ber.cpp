#include "Ber.h"

#include <limits>

namespace ember {
namespace {

constexpr std::uint8_t kConstructedBit = 0x20;
constexpr std::uint8_t kIndefinite = 0x80;
// Lengths of more than four bytes are never needed for a message of at most
// a few hundred kilobytes.
constexpr std::size_t kMaxLengthBytes = 4;

void Require(bool condition, const char* what) {
    if (!condition) {
        throw BerError(what);
    }
}

void RequireUniversal(const Tlv& tlv, std::uint32_t number, const char* what) {
    Require(tlv.tag == Universal(number) && !tlv.constructed, what);
}

} // namespace

Tag BerReader::PeekTag() const {
    BerReader copy = *this;
    return copy.Next().tag;
}

Tlv BerReader::Next() {
    Require(m_depth <= kMaxDepth, "elements nested too deep");
    Require(m_pos < m_bytes.size(), "element expected, the bytes end");
    const std::uint8_t first = m_bytes[m_pos++];
    Tlv tlv;
    tlv.tag.cls = static_cast<TagClass>(first >> 6);
    tlv.constructed = (first & kConstructedBit) != 0;
    tlv.tag.number = first & 0x1F;
    if (tlv.tag.number == 0x1F) {
        // High tag number: base 128, most significant group first.
        std::uint32_t number = 0;
        std::uint8_t byte = 0;
        int groups = 0;
        do {
            Require(m_pos < m_bytes.size(), "tag cut short");
            Require(++groups <= 4, "tag number too large");
            byte = m_bytes[m_pos++];
            number = (number << 7) | (byte & 0x7F);
        } while (byte & 0x80);
        tlv.tag.number = number;
    }
    Require(m_pos < m_bytes.size(), "length expected, the bytes end");
    const std::uint8_t lengthByte = m_bytes[m_pos++];
    if (lengthByte == kIndefinite) {
        Require(tlv.constructed, "indefinite length on a primitive element");
        // The content runs to the end-of-contents marker (two zero bytes)
        // that closes this element, past any nested element's own.
        const std::size_t start = m_pos;
        BerReader inner(m_bytes.subspan(start), m_depth + 1);
        while (true) {
            const std::size_t at = inner.m_pos;
            Require(at + 2 <= inner.m_bytes.size(), "end of indefinite length missing");
            if (inner.m_bytes[at] == 0 && inner.m_bytes[at + 1] == 0) {
                tlv.content = m_bytes.subspan(start, at);
                m_pos = start + at + 2;
                return tlv;
            }
            inner.Next();
        }
    }
    std::size_t length = lengthByte;
    if (lengthByte & 0x80) {
        const std::size_t count = lengthByte & 0x7F;
        Require(count <= kMaxLengthBytes, "length of more than four bytes");
        Require(m_bytes.size() - m_pos >= count, "length cut short");
        length = 0;
        for (std::size_t i = 0; i < count; ++i) {
            length = (length << 8) | m_bytes[m_pos++];
        }
    }
    Require(length <= m_bytes.size() - m_pos, "element longer than the bytes left");
    tlv.content = m_bytes.subspan(m_pos, length);
    m_pos += length;
    return tlv;
}

BerReader BerReader::Inside(const Tlv& tlv) const {
    Require(tlv.constructed, "constructed element expected");
    return BerReader(tlv.content, m_depth + 1);
}

std::int64_t ReadInteger(const Tlv& tlv) {
    RequireUniversal(tlv, kInteger, "INTEGER expected");
    Require(!tlv.content.empty() && tlv.content.size() <= 8, "INTEGER of 1 to 8 bytes expected");
    // Two's complement, most significant byte first: sign-extend the first.
    std::uint64_t value = (tlv.content[0] & 0x80) ? ~std::uint64_t{0} : 0;
    for (const std::uint8_t byte : tlv.content) {
        value = (value << 8) | byte;
    }
    return static_cast<std::int64_t>(value);
}

bool ReadBoolean(const Tlv& tlv) {
    RequireUniversal(tlv, kBoolean, "BOOLEAN expected");
    Require(tlv.content.size() == 1, "BOOLEAN of one byte expected");
    return tlv.content[0] != 0;
}

std::string ReadString(const Tlv& tlv) {
    RequireUniversal(tlv, kUtf8String, "UTF8String expected");
    return std::string(tlv.content.begin(), tlv.content.end());
}

std::vector<std::int32_t> ReadRelativeOid(const Tlv& tlv) {
    RequireUniversal(tlv, kRelativeOid, "RELATIVE-OID expected");
    std::vector<std::int32_t> path;
    std::uint64_t number = 0;
    bool inNumber = false;
    for (const std::uint8_t byte : tlv.content) {
        number = (number << 7) | (byte & 0x7F);
        Require(number <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()),
                "RELATIVE-OID number too large");
        inNumber = (byte & 0x80) != 0;
        if (!inNumber) {
            path.push_back(static_cast<std::int32_t>(number));
            number = 0;
        }
    }
    Require(!inNumber, "RELATIVE-OID cut short");
    return path;
}

void BerWriter::Header(Tag tag, bool constructed) {
    const std::uint8_t head = static_cast<std::uint8_t>(static_cast<std::uint8_t>(tag.cls) << 6) |
                              (constructed ? kConstructedBit : 0);
    if (tag.number < 0x1F) {
        m_bytes.push_back(head | static_cast<std::uint8_t>(tag.number));
        return;
    }
    m_bytes.push_back(head | 0x1F);
    std::uint8_t groups[5];
    int count = 0;
    std::uint32_t number = tag.number;
    do {
        groups[count++] = number & 0x7F;
        number >>= 7;
    } while (number != 0);
    while (count > 0) {
        --count;
        m_bytes.push_back(groups[count] | (count > 0 ? 0x80 : 0));
    }
}

void BerWriter::Begin(Tag tag) {
    Header(tag, true);
    m_open.push_back(m_bytes.size());
}

void BerWriter::End() {
    const std::size_t start = m_open.back();
    m_open.pop_back();
    const std::size_t length = m_bytes.size() - start;
    std::vector<std::uint8_t> prefix;
    if (length < 0x80) {
        prefix.push_back(static_cast<std::uint8_t>(length));
    } else {
        std::uint8_t bytes[8];
        int count = 0;
        for (std::size_t rest = length; rest != 0; rest >>= 8) {
            bytes[count++] = static_cast<std::uint8_t>(rest);
        }
        prefix.push_back(static_cast<std::uint8_t>(0x80 | count));
        while (count > 0) {
            prefix.push_back(bytes[--count]);
        }
    }
    m_bytes.insert(m_bytes.begin() + static_cast<std::ptrdiff_t>(start), prefix.begin(),
                   prefix.end());
}

void BerWriter::Primitive(Tag tag, std::span<const std::uint8_t> content) {
    Header(tag, false);
    // Lengths of primitives are short here, but written the same way.
    m_open.push_back(m_bytes.size());
    m_bytes.insert(m_bytes.end(), content.begin(), content.end());
    End();
}

void BerWriter::Integer(std::int64_t value, Tag tag) {
    // The fewest bytes that keep the sign.
    std::uint8_t bytes[8];
    int count = 8;
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * (7 - i)));
    }
    int first = 0;
    while (count > 1 && ((bytes[first] == 0x00 && !(bytes[first + 1] & 0x80)) ||
                         (bytes[first] == 0xFF && (bytes[first + 1] & 0x80)))) {
        ++first;
        --count;
    }
    Primitive(tag, std::span<const std::uint8_t>(bytes + first, static_cast<std::size_t>(count)));
}

void BerWriter::Boolean(bool value) {
    const std::uint8_t byte = value ? 0xFF : 0x00;
    Primitive(Universal(kBoolean), std::span<const std::uint8_t>(&byte, 1));
}

void BerWriter::String(const std::string& value) {
    Primitive(Universal(kUtf8String),
              std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(value.data()),
                                            value.size()));
}

void BerWriter::RelativeOid(const std::vector<std::int32_t>& path) {
    std::vector<std::uint8_t> content;
    for (const std::int32_t number : path) {
        std::uint8_t groups[5];
        int count = 0;
        std::uint32_t rest = static_cast<std::uint32_t>(number);
        do {
            groups[count++] = rest & 0x7F;
            rest >>= 7;
        } while (rest != 0);
        while (count > 0) {
            --count;
            content.push_back(groups[count] | (count > 0 ? 0x80 : 0));
        }
    }
    Primitive(Universal(kRelativeOid), content);
}

const std::vector<std::uint8_t>& BerWriter::Bytes() const {
    return m_bytes;
}

} // namespace ember
