#pragma once
// BER as the Glow schema uses it: tags of every class, definite and
// indefinite lengths read, definite lengths written; the universal types
// Glow carries (INTEGER, BOOLEAN, UTF8String, RELATIVE-OID, NULL, REAL read
// as "some real").
//
// A reader works on bytes it does not own and never reads past them: every
// length is checked against what is left before it is used. Errors are
// BerError, with what was wrong.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ember {

struct BerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class TagClass : std::uint8_t { Universal = 0, Application = 1, Context = 2, Private = 3 };

struct Tag {
    TagClass cls = TagClass::Universal;
    std::uint32_t number = 0;
    bool operator==(const Tag&) const = default;
};

constexpr Tag Universal(std::uint32_t n) {
    return {TagClass::Universal, n};
}
constexpr Tag Application(std::uint32_t n) {
    return {TagClass::Application, n};
}
constexpr Tag Context(std::uint32_t n) {
    return {TagClass::Context, n};
}

// Universal tag numbers used by Glow.
inline constexpr std::uint32_t kBoolean = 1;
inline constexpr std::uint32_t kInteger = 2;
inline constexpr std::uint32_t kOctetString = 4;
inline constexpr std::uint32_t kNull = 5;
inline constexpr std::uint32_t kReal = 9;
inline constexpr std::uint32_t kUtf8String = 12;
inline constexpr std::uint32_t kRelativeOid = 13;
inline constexpr std::uint32_t kSequence = 16;
inline constexpr std::uint32_t kSet = 17;

// Nesting deeper than this is refused: a tree of the box is a few levels,
// and a hostile message must not run the reader's stack out.
inline constexpr int kMaxDepth = 32;

struct Tlv {
    Tag tag;
    bool constructed = false;
    std::span<const std::uint8_t> content; // without an indefinite form's end marker
};

class BerReader {
public:
    explicit BerReader(std::span<const std::uint8_t> bytes, int depth = 0)
        : m_bytes(bytes), m_depth(depth) {}

    bool AtEnd() const { return m_pos >= m_bytes.size(); }
    // The next element; BerError when it is cut short or malformed.
    Tlv Next();
    // The next element's tag without taking it.
    Tag PeekTag() const;
    // A reader over a constructed element's content, one level deeper.
    BerReader Inside(const Tlv& tlv) const;

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    int m_depth = 0;
};

// Content readers for universal types; BerError when the element is not one.
std::int64_t ReadInteger(const Tlv& tlv);
bool ReadBoolean(const Tlv& tlv);
std::string ReadString(const Tlv& tlv); // UTF8String
std::vector<std::int32_t> ReadRelativeOid(const Tlv& tlv);

// Writes nested elements with definite lengths: Begin() a constructed
// element, End() it when its content is written; the length goes in front
// once it is known.
class BerWriter {
public:
    void Begin(Tag tag);
    void End();

    void Integer(std::int64_t value, Tag tag = Universal(kInteger));
    void Boolean(bool value);
    void String(const std::string& value); // UTF8String
    void RelativeOid(const std::vector<std::int32_t>& path);

    // The finished bytes; every Begin() must have been ended.
    const std::vector<std::uint8_t>& Bytes() const;

private:
    void Header(Tag tag, bool constructed);
    void Primitive(Tag tag, std::span<const std::uint8_t> content);

    std::vector<std::uint8_t> m_bytes;
    std::vector<std::size_t> m_open; // where each open element's content starts
};

} // namespace ember
