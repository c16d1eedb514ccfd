#pragma once
// The Glow elements a device tree needs, as values: nodes, parameters
// (integer, enum, string, boolean), a function, commands (getDirectory,
// subscribe, unsubscribe, invoke), invocation results; each in its
// unqualified form (a number under its parent) and its qualified form (its
// whole path). Read from and written to BER (Ber.h).
//
// What a consumer may send and this provider does not use (matrices,
// templates, streams, labels, reals, octets) is read past, or refused as a
// GlowError when it cannot be read at all.

#include "Ber.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace ember {

struct GlowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ParameterType : std::int32_t {
    Integer = 1,
    Real = 2,
    String = 3,
    Boolean = 4,
    Trigger = 5,
    Enum = 6,
    Octets = 7,
};

enum class Access : std::int32_t { None = 0, Read = 1, Write = 2, ReadWrite = 3 };

inline constexpr std::int32_t kCommandSubscribe = 30;
inline constexpr std::int32_t kCommandUnsubscribe = 31;
inline constexpr std::int32_t kCommandGetDirectory = 32;
inline constexpr std::int32_t kCommandInvoke = 33;

// A value as Glow carries it; a real or octets a consumer sends is Other.
struct OtherValue {
    bool operator==(const OtherValue&) const = default;
};
using Value = std::variant<std::int64_t, std::string, bool, OtherValue>;

struct NodeContents {
    std::optional<std::string> identifier;
    std::optional<std::string> description;
    std::optional<bool> isRoot;
    std::optional<bool> isOnline;
    bool operator==(const NodeContents&) const = default;
};

struct ParameterContents {
    std::optional<std::string> identifier;
    std::optional<std::string> description;
    std::optional<Value> value;
    std::optional<Value> minimum;
    std::optional<Value> maximum;
    std::optional<Access> access;
    std::optional<std::string> enumeration; // the texts joined by "\n"
    std::optional<bool> isOnline;
    std::optional<ParameterType> type;
    bool operator==(const ParameterContents&) const = default;
};

struct FunctionContents {
    std::optional<std::string> identifier;
    std::optional<std::string> description;
    bool operator==(const FunctionContents&) const = default;
};

struct Invocation {
    std::optional<std::int32_t> id;
    std::vector<Value> arguments;
    bool operator==(const Invocation&) const = default;
};

struct Command {
    std::int32_t number = kCommandGetDirectory;
    std::optional<Invocation> invocation;
    bool operator==(const Command&) const = default;
};

struct Element {
    enum class Kind { Node, Parameter, Function, Command };
    Kind kind = Kind::Node;
    // The whole path from the root, in both forms: a decoded unqualified
    // element's path is its parent's plus its number.
    std::vector<std::int32_t> path;
    bool qualified = false;
    NodeContents node;                          // Kind::Node
    std::optional<ParameterContents> parameter; // Kind::Parameter
    std::optional<FunctionContents> function;   // Kind::Function
    bool hasContents = false;                   // Node: contents present
    Command command;                            // Kind::Command
    std::vector<Element> children;
    bool operator==(const Element&) const = default;
};

struct InvocationResult {
    std::int32_t id = 0;
    bool success = true;
    bool operator==(const InvocationResult&) const = default;
};

// A Glow message: the root's elements, or an invocation result.
struct GlowRoot {
    std::vector<Element> elements;
    std::optional<InvocationResult> result;
    bool operator==(const GlowRoot&) const = default;
};

// GlowError (or BerError) when `bytes` are not one Glow root.
GlowRoot DecodeGlow(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> EncodeGlow(const GlowRoot& root);

} // namespace ember
