#include "Glow.h"

namespace ember {
namespace {

// Glow's application tags.
constexpr Tag kRootTag = Application(0);
constexpr Tag kParameterTag = Application(1);
constexpr Tag kCommandTag = Application(2);
constexpr Tag kNodeTag = Application(3);
constexpr Tag kElementCollectionTag = Application(4);
constexpr Tag kQualifiedParameterTag = Application(9);
constexpr Tag kQualifiedNodeTag = Application(10);
constexpr Tag kRootElementCollectionTag = Application(11);
constexpr Tag kFunctionTag = Application(19);
constexpr Tag kQualifiedFunctionTag = Application(20);
constexpr Tag kInvocationTag = Application(22);
constexpr Tag kInvocationResultTag = Application(23);
constexpr Tag kSetTag = Universal(kSet);
constexpr Tag kSequenceTag = Universal(kSequence);

void Require(bool condition, const char* what) {
    if (!condition) {
        throw GlowError(what);
    }
}

// The one element inside an explicit context tag.
Tlv Explicit(const BerReader& outer, const Tlv& tagged) {
    BerReader inner = outer.Inside(tagged);
    const Tlv value = inner.Next();
    Require(inner.AtEnd(), "more than one element under a context tag");
    return value;
}

std::int32_t Int32(const Tlv& tlv) {
    const std::int64_t value = ReadInteger(tlv);
    Require(value >= INT32_MIN && value <= INT32_MAX, "a number outside 32 bits");
    return static_cast<std::int32_t>(value);
}

Value ReadValue(const Tlv& tlv) {
    if (tlv.tag == Universal(kInteger)) {
        return ReadInteger(tlv);
    }
    if (tlv.tag == Universal(kUtf8String)) {
        return ReadString(tlv);
    }
    if (tlv.tag == Universal(kBoolean)) {
        return ReadBoolean(tlv);
    }
    Require(tlv.tag == Universal(kReal) || tlv.tag == Universal(kOctetString) ||
                tlv.tag == Universal(kNull),
            "a value of no Glow type");
    return OtherValue{};
}

NodeContents ReadNodeContents(const BerReader& reader, const Tlv& set) {
    Require(set.tag == kSetTag, "node contents are not a SET");
    NodeContents contents;
    BerReader fields = reader.Inside(set);
    while (!fields.AtEnd()) {
        const Tlv field = fields.Next();
        if (field.tag.cls != TagClass::Context) {
            continue;
        }
        const Tlv value = Explicit(fields, field);
        switch (field.tag.number) {
        case 0:
            contents.identifier = ReadString(value);
            break;
        case 1:
            contents.description = ReadString(value);
            break;
        case 2:
            contents.isRoot = ReadBoolean(value);
            break;
        case 3:
            contents.isOnline = ReadBoolean(value);
            break;
        default:
            break; // schema identifiers, template reference
        }
    }
    return contents;
}

ParameterContents ReadParameterContents(const BerReader& reader, const Tlv& set) {
    Require(set.tag == kSetTag, "parameter contents are not a SET");
    ParameterContents contents;
    BerReader fields = reader.Inside(set);
    while (!fields.AtEnd()) {
        const Tlv field = fields.Next();
        if (field.tag.cls != TagClass::Context) {
            continue;
        }
        const Tlv value = Explicit(fields, field);
        switch (field.tag.number) {
        case 0:
            contents.identifier = ReadString(value);
            break;
        case 1:
            contents.description = ReadString(value);
            break;
        case 2:
            contents.value = ReadValue(value);
            break;
        case 3:
            contents.minimum = ReadValue(value);
            break;
        case 4:
            contents.maximum = ReadValue(value);
            break;
        case 5:
            contents.access = static_cast<Access>(Int32(value));
            break;
        case 7:
            contents.enumeration = ReadString(value);
            break;
        case 9:
            contents.isOnline = ReadBoolean(value);
            break;
        case 13:
            contents.type = static_cast<ParameterType>(Int32(value));
            break;
        default:
            break; // format, factor, formula, step, default, streams, ...
        }
    }
    return contents;
}

FunctionContents ReadFunctionContents(const BerReader& reader, const Tlv& set) {
    Require(set.tag == kSetTag, "function contents are not a SET");
    FunctionContents contents;
    BerReader fields = reader.Inside(set);
    while (!fields.AtEnd()) {
        const Tlv field = fields.Next();
        if (field.tag.cls != TagClass::Context) {
            continue;
        }
        const Tlv value = Explicit(fields, field);
        if (field.tag.number == 0) {
            contents.identifier = ReadString(value);
        } else if (field.tag.number == 1) {
            contents.description = ReadString(value);
        }
    }
    return contents;
}

Invocation ReadInvocation(const BerReader& reader, const Tlv& tlv) {
    Require(tlv.tag == kInvocationTag, "an Invocation expected");
    Invocation invocation;
    BerReader fields = reader.Inside(tlv);
    while (!fields.AtEnd()) {
        const Tlv field = fields.Next();
        if (field.tag == Context(0)) {
            invocation.id = Int32(Explicit(fields, field));
        } else if (field.tag == Context(1)) {
            const Tlv tuple = Explicit(fields, field);
            Require(tuple.tag == kSequenceTag, "invocation arguments are not a SEQUENCE");
            BerReader items = fields.Inside(tuple);
            while (!items.AtEnd()) {
                const Tlv item = items.Next();
                Require(item.tag == Context(0), "an argument without its context tag");
                invocation.arguments.push_back(ReadValue(Explicit(items, item)));
            }
        }
    }
    return invocation;
}

Command ReadCommand(const BerReader& reader, const Tlv& tlv) {
    Command command;
    bool numbered = false;
    BerReader fields = reader.Inside(tlv);
    while (!fields.AtEnd()) {
        const Tlv field = fields.Next();
        if (field.tag == Context(0)) {
            command.number = Int32(Explicit(fields, field));
            numbered = true;
        } else if (field.tag == Context(2)) {
            command.invocation = ReadInvocation(fields, Explicit(fields, field));
        }
    }
    Require(numbered, "a command without its number");
    return command;
}

std::optional<Element> ReadElement(const BerReader& reader, const Tlv& tlv,
                                   const std::vector<std::int32_t>& parent);

void ReadChildren(const BerReader& reader, const Tlv& collection, Element& element) {
    Require(collection.tag == kElementCollectionTag, "children are not an ElementCollection");
    BerReader items = reader.Inside(collection);
    while (!items.AtEnd()) {
        const Tlv item = items.Next();
        Require(item.tag == Context(0), "a child without its context tag");
        if (auto child = ReadElement(items, Explicit(items, item), element.path)) {
            element.children.push_back(std::move(*child));
        }
    }
}

std::optional<Element> ReadElement(const BerReader& reader, const Tlv& tlv,
                                   const std::vector<std::int32_t>& parent) {
    Element element;
    const Tag tag = tlv.tag;
    if (tag == kNodeTag || tag == kQualifiedNodeTag) {
        element.kind = Element::Kind::Node;
    } else if (tag == kParameterTag || tag == kQualifiedParameterTag) {
        element.kind = Element::Kind::Parameter;
    } else if (tag == kFunctionTag || tag == kQualifiedFunctionTag) {
        element.kind = Element::Kind::Function;
    } else if (tag == kCommandTag) {
        element.kind = Element::Kind::Command;
        element.path = parent;
        element.command = ReadCommand(reader, tlv);
        return element;
    } else {
        // Matrices, templates and what a later Glow adds: not in this tree.
        Require(tlv.constructed, "an element that is not constructed");
        return std::nullopt;
    }
    element.qualified =
        tag == kQualifiedNodeTag || tag == kQualifiedParameterTag || tag == kQualifiedFunctionTag;
    bool placed = false;
    BerReader fields = reader.Inside(tlv);
    while (!fields.AtEnd()) {
        const Tlv field = fields.Next();
        if (field.tag == Context(0)) {
            const Tlv where = Explicit(fields, field);
            if (element.qualified) {
                element.path = ReadRelativeOid(where);
            } else {
                element.path = parent;
                element.path.push_back(Int32(where));
            }
            placed = true;
        } else if (field.tag == Context(1)) {
            Require(placed, "contents before the element's number or path");
            const Tlv set = Explicit(fields, field);
            switch (element.kind) {
            case Element::Kind::Node:
                element.node = ReadNodeContents(fields, set);
                element.hasContents = true;
                break;
            case Element::Kind::Parameter:
                element.parameter = ReadParameterContents(fields, set);
                break;
            case Element::Kind::Function:
                element.function = ReadFunctionContents(fields, set);
                break;
            case Element::Kind::Command:
                break;
            }
        } else if (field.tag == Context(2)) {
            Require(placed, "children before the element's number or path");
            ReadChildren(fields, Explicit(fields, field), element);
        }
    }
    Require(placed, "an element without its number or path");
    return element;
}

// --- writing ---------------------------------------------------------------

void WriteValue(BerWriter& out, const Value& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        out.Integer(*number);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        out.String(*text);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        out.Boolean(*flag);
    } else {
        throw GlowError("a value of no type this provider writes");
    }
}

template <typename T, typename Write>
void Field(BerWriter& out, std::uint32_t number, const std::optional<T>& value, Write write) {
    if (value) {
        out.Begin(Context(number));
        write(*value);
        out.End();
    }
}

void WriteContents(BerWriter& out, const Element& element) {
    const auto text = [&out](const std::string& value) { out.String(value); };
    const auto flag = [&out](bool value) { out.Boolean(value); };
    const auto value = [&out](const Value& v) { WriteValue(out, v); };
    out.Begin(Context(1));
    out.Begin(kSetTag);
    switch (element.kind) {
    case Element::Kind::Node:
        Field(out, 0, element.node.identifier, text);
        Field(out, 1, element.node.description, text);
        Field(out, 2, element.node.isRoot, flag);
        Field(out, 3, element.node.isOnline, flag);
        break;
    case Element::Kind::Parameter: {
        const ParameterContents& p = *element.parameter;
        Field(out, 0, p.identifier, text);
        Field(out, 1, p.description, text);
        Field(out, 2, p.value, value);
        Field(out, 3, p.minimum, value);
        Field(out, 4, p.maximum, value);
        Field(out, 5, p.access, [&out](Access a) { out.Integer(static_cast<std::int32_t>(a)); });
        Field(out, 7, p.enumeration, text);
        Field(out, 9, p.isOnline, flag);
        Field(out, 13, p.type,
              [&out](ParameterType t) { out.Integer(static_cast<std::int32_t>(t)); });
        break;
    }
    case Element::Kind::Function:
        Field(out, 0, element.function->identifier, text);
        Field(out, 1, element.function->description, text);
        // No arguments, no result: written empty so consumers know.
        out.Begin(Context(2));
        out.Begin(kSequenceTag);
        out.End();
        out.End();
        out.Begin(Context(3));
        out.Begin(kSequenceTag);
        out.End();
        out.End();
        break;
    case Element::Kind::Command:
        break;
    }
    out.End();
    out.End();
}

bool HasContents(const Element& element) {
    switch (element.kind) {
    case Element::Kind::Node:
        return element.hasContents;
    case Element::Kind::Parameter:
        return element.parameter.has_value();
    case Element::Kind::Function:
        return element.function.has_value();
    case Element::Kind::Command:
        return false;
    }
    return false;
}

void WriteElement(BerWriter& out, const Element& element) {
    if (element.kind == Element::Kind::Command) {
        out.Begin(kCommandTag);
        out.Begin(Context(0));
        out.Integer(element.command.number);
        out.End();
        if (element.command.invocation) {
            const Invocation& invocation = *element.command.invocation;
            out.Begin(Context(2));
            out.Begin(kInvocationTag);
            if (invocation.id) {
                out.Begin(Context(0));
                out.Integer(*invocation.id);
                out.End();
            }
            out.Begin(Context(1));
            out.Begin(kSequenceTag);
            for (const Value& argument : invocation.arguments) {
                out.Begin(Context(0));
                WriteValue(out, argument);
                out.End();
            }
            out.End();
            out.End();
            out.End();
            out.End();
        }
        out.End();
        return;
    }
    Require(!element.path.empty(), "an element without a path");
    Tag tag;
    switch (element.kind) {
    case Element::Kind::Node:
        tag = element.qualified ? kQualifiedNodeTag : kNodeTag;
        break;
    case Element::Kind::Parameter:
        tag = element.qualified ? kQualifiedParameterTag : kParameterTag;
        break;
    default:
        tag = element.qualified ? kQualifiedFunctionTag : kFunctionTag;
        break;
    }
    out.Begin(tag);
    out.Begin(Context(0));
    if (element.qualified) {
        out.RelativeOid(element.path);
    } else {
        out.Integer(element.path.back());
    }
    out.End();
    if (HasContents(element)) {
        WriteContents(out, element);
    }
    if (!element.children.empty()) {
        out.Begin(Context(2));
        out.Begin(kElementCollectionTag);
        for (const Element& child : element.children) {
            out.Begin(Context(0));
            WriteElement(out, child);
            out.End();
        }
        out.End();
        out.End();
    }
    out.End();
}

} // namespace

GlowRoot DecodeGlow(std::span<const std::uint8_t> bytes) {
    BerReader reader(bytes);
    const Tlv root = reader.Next();
    Require(reader.AtEnd(), "bytes after the root");
    Require(root.tag == kRootTag && root.constructed, "not a Glow root");
    GlowRoot glow;
    BerReader parts = reader.Inside(root);
    while (!parts.AtEnd()) {
        const Tlv part = parts.Next();
        if (part.tag == kRootElementCollectionTag) {
            BerReader items = parts.Inside(part);
            while (!items.AtEnd()) {
                const Tlv item = items.Next();
                Require(item.tag == Context(0), "a root element without its context tag");
                if (auto element = ReadElement(items, Explicit(items, item), {})) {
                    glow.elements.push_back(std::move(*element));
                }
            }
        } else if (part.tag == kInvocationResultTag) {
            InvocationResult result;
            BerReader fields = parts.Inside(part);
            while (!fields.AtEnd()) {
                const Tlv field = fields.Next();
                if (field.tag == Context(0)) {
                    result.id = Int32(Explicit(fields, field));
                } else if (field.tag == Context(1)) {
                    result.success = ReadBoolean(Explicit(fields, field));
                }
            }
            glow.result = result;
        } else {
            Require(part.constructed, "a root part that is not constructed");
        }
    }
    return glow;
}

std::vector<std::uint8_t> EncodeGlow(const GlowRoot& root) {
    BerWriter out;
    out.Begin(kRootTag);
    if (root.result) {
        out.Begin(kInvocationResultTag);
        out.Begin(Context(0));
        out.Integer(root.result->id);
        out.End();
        out.Begin(Context(1));
        out.Boolean(root.result->success);
        out.End();
        out.End();
    } else {
        out.Begin(kRootElementCollectionTag);
        for (const Element& element : root.elements) {
            out.Begin(Context(0));
            WriteElement(out, element);
            out.End();
        }
        out.End();
    }
    out.End();
    return out.Bytes();
}

} // namespace ember
