// S101 framing, BER and the Glow elements against byte strings a consumer
// (node-emberplus 3.0.8) writes and reads: frames split anywhere, escaping,
// the CRC, multi-frame messages, definite and indefinite lengths, and what a
// hostile consumer may send instead.
#include "Ber.h"
#include "CaseNames.h"
#include "Glow.h"
#include "S101.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace ember {
namespace {

using test_support::PrintTo;
using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string Hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::vector<S101Event> ReadAll(const Bytes& bytes, std::size_t limit = 65536) {
    S101Reader reader(limit);
    std::vector<S101Event> events;
    reader.Feed(bytes, events);
    return events;
}

// One Ember frame with the given flags, as a consumer may send it (the CRC
// is the one checked against the X-25 check value below).
std::string Frame(std::uint8_t flags, const std::string& payloadHex) {
    Bytes body = {0x00, 0x0E, 0x00, 0x01, flags, 0x01, 0x02, 0x1F, 0x02};
    const Bytes payload = FromHex(payloadHex);
    body.insert(body.end(), payload.begin(), payload.end());
    const auto crc = static_cast<std::uint16_t>(~S101Crc(body));
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    Bytes frame = {0xFE};
    for (const std::uint8_t byte : body) {
        if (byte >= 0xF8) {
            frame.push_back(0xFD);
            frame.push_back(byte ^ 0x20);
        } else {
            frame.push_back(byte);
        }
    }
    frame.push_back(0xFF);
    return Hex(frame);
}

// --- S101 ------------------------------------------------------------------

TEST(S101Crc, IsCrcCcittReflectedStartingAtFfff) {
    const std::string check = "123456789";
    const Bytes bytes(check.begin(), check.end());
    // The complemented CRC is CRC-16/X-25's check value.
    EXPECT_EQ(static_cast<std::uint16_t>(~S101Crc(bytes)), 0x906E);
}

TEST(S101Write, FramesAreTheConsumersOwn) {
    EXPECT_EQ(Hex(S101KeepAliveResponse()), "fe000e0201fddcceff");
    EXPECT_EQ(Hex(S101KeepAliveRequest()), "fe000e010194e4ff");
    // Escaped payload bytes (0xFE, 0xFF, 0xF8) in a message of one frame.
    EXPECT_EQ(Hex(S101Frames(FromHex("6003fefff8"))), "fe000e0001c001021f026003fddefddffdd85f41ff");
}

TEST(S101Write, LongMessagesGoInFramesOf1024BytesAsTheConsumersDo) {
    Bytes message(2500);
    for (std::size_t i = 0; i < message.size(); ++i) {
        message[i] = static_cast<std::uint8_t>(i % 200);
    }
    std::ifstream fixture(EMBER_FIXTURES "/s101-2500-bytes-i-mod-200.hex");
    std::string expected;
    fixture >> expected;
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Hex(S101Frames(message)), expected);
    // And they read back whole.
    const std::vector<S101Event> events = ReadAll(FromHex(expected));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, message);
}

struct FrameCase {
    const char* name;
    std::string hex;
    std::vector<S101Event::Kind> kinds;
    std::string message; // hex of the last Message
    bool fails = false;
};

class S101Read : public testing::TestWithParam<FrameCase> {};

TEST_P(S101Read, ReadsWhatConsumersSendRefusesTheRest) {
    const FrameCase& c = GetParam();
    // A limit of 16 bytes a message, to reach it with short strings.
    if (c.fails) {
        EXPECT_THROW(ReadAll(FromHex(c.hex), 16), S101Error);
        return;
    }
    const std::vector<S101Event> events = ReadAll(FromHex(c.hex), 16);
    ASSERT_EQ(events.size(), c.kinds.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, c.kinds[i]) << i;
    }
    if (!c.message.empty()) {
        EXPECT_EQ(Hex(events.back().message), c.message);
    }
}

using K = S101Event::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, S101Read,
    testing::Values(FrameCase{"KeepAliveRequest", "fe000e010194e4ff", {K::KeepAliveRequest}, ""},
                    FrameCase{
                        "KeepAliveResponse", "fe000e0201fddcceff", {K::KeepAliveResponse}, ""},
                    FrameCase{"EscapedPayload",
                              "fe000e0001c001021f026003fddefddffdd85f41ff",
                              {K::Message},
                              "6003fefff8"},
                    FrameCase{"TwoFramesInOneRead",
                              "fe000e010194e4fffe000e0001c001021f026003fddefddffdd85f41ff",
                              {K::KeepAliveRequest, K::Message},
                              "6003fefff8"},
                    FrameCase{"ThreeFramesOneMessage",
                              Frame(0x80, "600b") + Frame(0x00, "6b09a0") + Frame(0x40, "07"),
                              {K::Message},
                              "600b6b09a007"},
                    FrameCase{"AnEmptyFrameInTheMiddle",
                              Frame(0x80, "60") + Frame(0x20, "") + Frame(0x40, "00"),
                              {K::Message},
                              "6000"},
                    FrameCase{"ANewFirstFrameStartsAgain",
                              Frame(0x80, "aaaa") + Frame(0xC0, "6000"),
                              {K::Message},
                              "6000"},
                    FrameCase{"WrongCrc", "fe000e010194e5ff", {}, "", true},
                    FrameCase{"ByteOutsideAFrame", "00fe000e010194e4ff", {}, "", true},
                    FrameCase{"FrameInsideAFrame", "fe000efe010194e4ff", {}, "", true},
                    FrameCase{"TooShort", "fe0001ff", {}, "", true},
                    FrameCase{"ContinuationWithoutAFirst", Frame(0x40, "6000"), {}, "", true},
                    FrameCase{"MessageOverTheLimit",
                              Frame(0x80, "0102030405060708090a") + Frame(0x40, "0b0c0d0e0f1011"),
                              {},
                              "",
                              true}),
    test_support::RowName);

TEST(S101Read, FramesSplitAnywhereReadTheSame) {
    const Bytes stream = FromHex("fe000e010194e4ff" + Frame(0x80, "6003fe") + Frame(0x40, "fff8") +
                                 "fe000e0001c001021f026003fddefddffdd85f41ff");
    for (std::size_t split = 1; split < stream.size(); ++split) {
        S101Reader reader(1024);
        std::vector<S101Event> events;
        reader.Feed(std::span(stream).first(split), events);
        reader.Feed(std::span(stream).subspan(split), events);
        ASSERT_EQ(events.size(), 3u) << "split at " << split;
        EXPECT_EQ(Hex(events[1].message), "6003fefff8") << "split at " << split;
        EXPECT_EQ(Hex(events[2].message), "6003fefff8") << "split at " << split;
    }
    // And a byte at a time.
    S101Reader reader(1024);
    std::vector<S101Event> events;
    for (const std::uint8_t byte : stream) {
        reader.Feed(std::span(&byte, 1), events);
    }
    EXPECT_EQ(events.size(), 3u);
}

// --- BER -------------------------------------------------------------------

struct IntegerCase {
    const char* name;
    std::int64_t value;
    const char* hex;
};

class BerInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(BerInteger, WritesTheFewestBytesAndReadsThemBack) {
    BerWriter writer;
    writer.Integer(GetParam().value);
    EXPECT_EQ(Hex(writer.Bytes()), GetParam().hex);
    BerReader reader(writer.Bytes());
    EXPECT_EQ(ReadInteger(reader.Next()), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BerInteger,
    testing::Values(IntegerCase{"Zero", 0, "020100"}, IntegerCase{"Max1Byte", 127, "02017f"},
                    IntegerCase{"NeedsSignByte", 128, "02020080"},
                    IntegerCase{"MinusOne", -1, "0201ff"},
                    IntegerCase{"Minus129", -129, "0202ff7f"},
                    IntegerCase{"Large", 65535, "020300ffff"},
                    IntegerCase{"Int64Min", INT64_MIN, "02088000000000000000"}),
    test_support::RowName);

TEST(BerLength, LongDefiniteLengthsAreWrittenAndRead) {
    BerWriter writer;
    writer.String(std::string(300, 'x'));
    const Bytes& bytes = writer.Bytes();
    EXPECT_EQ(Hex(Bytes(bytes.begin(), bytes.begin() + 4)), "0c82012c");
    BerReader reader(bytes);
    EXPECT_EQ(ReadString(reader.Next()).size(), 300u);
}

// --- Glow ------------------------------------------------------------------

// The request at the bottom of a decoded message: the first child all the way down.
const Element& Leaf(const GlowRoot& root) {
    const Element* element = &root.elements.at(0);
    while (!element->children.empty()) {
        element = &element->children.front();
    }
    return *element;
}

struct RequestCase {
    const char* name;
    const char* hex; // as node-emberplus 3.0.8 writes it
    Element::Kind kind;
    std::vector<std::int32_t> path;
    std::int32_t command; // for a command
};

class GlowRequest : public testing::TestWithParam<RequestCase> {};

TEST_P(GlowRequest, DecodesWhatTheConsumerSends) {
    const RequestCase& c = GetParam();
    const GlowRoot root = DecodeGlow(FromHex(c.hex));
    const Element& leaf = Leaf(root);
    EXPECT_EQ(leaf.kind, c.kind);
    EXPECT_EQ(leaf.path, c.path);
    if (c.kind == Element::Kind::Command) {
        EXPECT_EQ(leaf.command.number, c.command);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlowRequest,
    testing::Values(
        RequestCase{"GetDirectoryOfTheTop",
                    "60106b0ea00c620aa003020120a1030201ff",
                    Element::Kind::Command,
                    {},
                    kCommandGetDirectory},
        RequestCase{"GetDirectoryQualified",
                    "601e6b1ca01a6a18a0040d020104a210640ea00c620aa003020120a1030201ff",
                    Element::Kind::Command,
                    {1, 4},
                    kCommandGetDirectory},
        RequestCase{"GetDirectoryNested",
                    "602a6b28a0266324a003020101a21d641ba0196317a003020104a210640ea00c620aa003020"
                    "120a1030201ff",
                    Element::Kind::Command,
                    {1, 4},
                    kCommandGetDirectory},
        RequestCase{"Subscribe",
                    "601a6b18a0166914a0050d03010402a20b6409a0076205a00302011e",
                    Element::Kind::Command,
                    {1, 4, 2},
                    kCommandSubscribe},
        RequestCase{"Invoke",
                    "60266b24a0227420a0040d020108a2186416a0146212a003020121a20b7609a003020101a102"
                    "3000",
                    Element::Kind::Command,
                    {1, 8},
                    kCommandInvoke},
        RequestCase{"SetValue",
                    "601b6b19a0176915a0050d03010402a10c310aa203020101ad03020101",
                    Element::Kind::Parameter,
                    {1, 4, 2},
                    0},
        // The top's getDirectory again with every length indefinite.
        RequestCase{"IndefiniteLengths",
                    "60806b80a0806280a0800201200000a1800201ff"
                    "00000000000000000000",
                    Element::Kind::Command,
                    {},
                    kCommandGetDirectory}),
    test_support::RowName);

TEST(GlowRequest, ASetCarriesItsValueAndAnInvocationItsId) {
    const GlowRoot set =
        DecodeGlow(FromHex("601b6b19a0176915a0050d03010402a10c310aa203020101ad03020101"));
    ASSERT_TRUE(Leaf(set).parameter.has_value());
    EXPECT_EQ(Leaf(set).parameter->value, Value(std::int64_t{1}));
    EXPECT_EQ(Leaf(set).parameter->type, ParameterType::Integer);
    const GlowRoot invoke = DecodeGlow(FromHex(
        "60266b24a0227420a0040d020108a2186416a0146212a003020121a20b7609a003020101a1023000"));
    ASSERT_TRUE(Leaf(invoke).command.invocation.has_value());
    EXPECT_EQ(Leaf(invoke).command.invocation->id, 1);
    EXPECT_TRUE(Leaf(invoke).command.invocation->arguments.empty());
}

TEST(GlowWrite, WhatIsWrittenReadsBackTheSame) {
    Element parameter;
    parameter.kind = Element::Kind::Parameter;
    parameter.path = {1, 4, 2};
    parameter.qualified = true;
    parameter.parameter = ParameterContents{"mute",       "Mute",       Value(std::int64_t{1}),
                                            std::nullopt, std::nullopt, Access::ReadWrite,
                                            "OFF\nON",    true,         ParameterType::Enum};
    Element level = parameter;
    level.path = {1, 4, 3};
    level.qualified = false;
    level.parameter = ParameterContents{"level",
                                        std::nullopt,
                                        Value(std::int64_t{-12}),
                                        Value(std::int64_t{-60}),
                                        Value(std::int64_t{6}),
                                        Access::Read,
                                        std::nullopt,
                                        false,
                                        ParameterType::Integer};
    Element node;
    node.kind = Element::Kind::Node;
    node.path = {1, 4};
    node.qualified = true;
    node.hasContents = true;
    node.node = NodeContents{"audio", std::nullopt, std::nullopt, true};
    node.children = {level};
    Element text = parameter;
    text.path = {1, 1, 1};
    text.parameter = ParameterContents{"firmware",   std::nullopt, Value(std::string("1.26")),
                                       std::nullopt, std::nullopt, Access::Read,
                                       std::nullopt, true,         ParameterType::String};
    Element flag = parameter;
    flag.parameter = ParameterContents{"locked",     std::nullopt, Value(true),
                                       std::nullopt, std::nullopt, Access::Read,
                                       std::nullopt, true,         ParameterType::Boolean};
    Element function;
    function.kind = Element::Kind::Function;
    function.path = {1, 8};
    function.qualified = true;
    function.function = FunctionContents{"reset", "Hardware reset"};
    const GlowRoot root{{parameter, node, text, flag, function}, std::nullopt};
    EXPECT_EQ(DecodeGlow(EncodeGlow(root)), root);

    const GlowRoot result{{}, InvocationResult{7, true}};
    EXPECT_EQ(Hex(EncodeGlow(result)), "600c770aa003020107a1030101ff");
    EXPECT_EQ(DecodeGlow(EncodeGlow(result)), result);
}

struct HostileCase {
    const char* name;
    std::string hex;
};

class GlowHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(GlowHostile, IsRefusedNeverReadPast) {
    const Bytes bytes = FromHex(GetParam().hex);
    EXPECT_THROW(DecodeGlow(bytes), std::runtime_error);
}

std::string DeeplyNested(int depth) {
    std::string hex = "6080";
    for (int i = 0; i < depth; ++i) {
        hex += "a080";
    }
    for (int i = 0; i <= depth; ++i) {
        hex += "0000";
    }
    return hex;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlowHostile,
    testing::Values(HostileCase{"Empty", ""}, HostileCase{"NotARoot", "6b00"},
                    HostileCase{"LengthPastTheEnd", "6005a003"},
                    HostileCase{"LengthOfFiveBytes", "6085ffffffffff"},
                    HostileCase{"IndefiniteWithoutItsEnd", "60806b80"},
                    HostileCase{"IndefinitePrimitive", "60020280"},
                    HostileCase{"BytesAfterTheRoot", "600000"},
                    HostileCase{"NestedTooDeep", DeeplyNested(40)},
                    HostileCase{"IntegerOfNineBytes", "60136b11a00f620da00b0209010203040506070809"},
                    HostileCase{"RelativeOidCutShort", "600c6b0aa0086a06a0040d028181"},
                    HostileCase{"CommandWithoutNumber", "60066b04a0026200"},
                    HostileCase{"ValueOfNoType", "60136b11a00f690da0030d0101a1063104a2023000"}),
    test_support::RowName);

} // namespace
} // namespace ember
