#include "EmberProvider.h"

#include "AgentTopics.h"
#include "KeyAllowed.h"

#include <QJsonObject>
#include <QStringList>

#include <charconv>

namespace ember {
namespace {

namespace settings = centre::settings;

// An enumeration's texts: every text the key's row may show, one per line.
std::string Enumeration(const settings::KeyInfo& key) {
    QStringList texts;
    for (const settings::KeyChoice& choice : key.choices) {
        texts << choice.text;
    }
    return texts.join(QLatin1Char('\n')).toStdString();
}

// The position in the enumeration of the choice whose text is `text`.
std::optional<std::int64_t> PositionOf(const settings::KeyInfo& key, const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    for (std::size_t i = 0; i < key.choices.size(); ++i) {
        if (key.choices[i].text == wanted) {
            return static_cast<std::int64_t>(i);
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> NumberOf(const std::string& text) {
    std::size_t begin = text.find_first_not_of(' ');
    std::size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    const auto [at, error] = std::from_chars(first, last, number);
    if (error != std::errc() || at != last) {
        return std::nullopt;
    }
    return number;
}

Path ParentOf(const Path& path) {
    return path.empty() ? path : Path(path.begin(), path.end() - 1);
}

std::string TextOf(const Value& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? "true" : "false";
    }
    return "(a value of another type)";
}

} // namespace

EmberProvider::EmberProvider(agent::AgentBox& box, const std::string& name, Send send, Log log)
    : m_box(box), m_tree(box.Keys(), name), m_send(std::move(send)), m_log(std::move(log)),
      m_allowed(box.Allowed()) {
    // What consumers are told first: nothing has been sent yet.
    for (const TreeParameter& parameter : m_tree.Parameters()) {
        m_told[parameter.path] = ContentsOf(parameter);
    }
    m_toldNodes[m_tree.RootPath()] = ContentsOfNode(m_tree.RootPath());
    for (const TreeNode& node : m_tree.Nodes()) {
        m_toldNodes[node.path] = ContentsOfNode(node.path);
    }
}

void EmberProvider::Attach(agent::Door& door) {
    m_door = &door;
    m_lock = door.Lock();
    Notify();
}

void EmberProvider::LockChanged() {
    if (m_door != nullptr) {
        m_lock = m_door->Lock();
    }
    Notify();
}

void EmberProvider::Connected(ConsumerId id, std::string address) {
    m_consumers[id].address = std::move(address);
}

void EmberProvider::Disconnected(ConsumerId id) {
    m_consumers.erase(id);
}

void EmberProvider::Keep(Consumer& consumer, std::set<Path>& paths, const Path& path) {
    if (paths.count(path) != 0) {
        return;
    }
    if (consumer.subscribed.size() + consumer.watched.size() >= kMaxSubscriptions) {
        if (!consumer.refused && m_log) {
            m_log("Ember+ consumer " + consumer.address + ": subscriptions past " +
                  std::to_string(kMaxSubscriptions) + " refused");
        }
        consumer.refused = true;
        return;
    }
    paths.insert(path);
}

std::size_t EmberProvider::Subscriptions(ConsumerId id) const {
    const auto found = m_consumers.find(id);
    return found == m_consumers.end()
               ? 0
               : found->second.subscribed.size() + found->second.watched.size();
}

void EmberProvider::Message(ConsumerId id, const GlowRoot& root) {
    for (const Element& element : root.elements) {
        Request(id, element);
    }
}

void EmberProvider::Request(ConsumerId id, const Element& element) {
    if (m_consumers.find(id) == m_consumers.end() || m_door == nullptr) {
        return;
    }
    switch (element.kind) {
    case Element::Kind::Command:
        switch (element.command.number) {
        case kCommandGetDirectory:
            Directory(id, element.path);
            break;
        case kCommandSubscribe:
            // A path the tree does not have is never told of: not kept.
            if (m_tree.Contains(element.path)) {
                Consumer& consumer = m_consumers[id];
                Keep(consumer, consumer.subscribed, element.path);
            }
            break;
        case kCommandUnsubscribe:
            m_consumers[id].subscribed.erase(element.path);
            m_consumers[id].watched.erase(element.path);
            break;
        case kCommandInvoke:
            Invoke(id, element.path, element.command.invocation.value_or(Invocation{}));
            break;
        default:
            break;
        }
        return;
    case Element::Kind::Parameter:
        if (element.parameter && element.parameter->value) {
            SetValue(id, element.path, *element.parameter->value);
        }
        break;
    case Element::Kind::Node:
    case Element::Kind::Function:
        break;
    }
    for (const Element& child : element.children) {
        Request(id, child);
    }
}

void EmberProvider::Directory(ConsumerId id, const Path& path) {
    GlowRoot answer;
    if (path.empty()) {
        Element root = NodeElement(m_tree.RootPath(), false);
        root.qualified = false;
        answer.elements.push_back(std::move(root));
    } else if (path == m_tree.RootPath() || m_tree.NodeAt(path) != nullptr) {
        // The children, each with its whole path, as consumers expect them:
        // they walk on from the elements of the answer.
        answer.elements = NodeElement(path, true).children;
        for (Element& child : answer.elements) {
            child.qualified = true;
        }
        if (answer.elements.empty()) {
            answer.elements.push_back(NodeElement(path, false));
        }
    } else if (const TreeParameter* parameter = m_tree.ParameterAt(path)) {
        Element element = ParameterElement(*parameter, ContentsOf(*parameter));
        element.qualified = true;
        answer.elements.push_back(std::move(element));
    } else if (path == m_tree.ResetPath()) {
        Element function = FunctionElement();
        function.qualified = true;
        answer.elements.push_back(std::move(function));
    } else {
        // Nothing there: an empty answer, so that the consumer is not left waiting.
        m_send(id, answer);
        return;
    }
    Consumer& consumer = m_consumers[id];
    Keep(consumer, consumer.watched, path);
    m_send(id, answer);
}

namespace {

// A consumer's address without its port, which changes at every connection:
// "192.0.2.7" for "192.0.2.7:51234", "[2001:db8::7]" for "[2001:db8::7]:51234".
std::string HostOf(const std::string& address) {
    const std::size_t colon = address.rfind(':');
    if (colon == std::string::npos || (address.front() == '[' && address[colon - 1] != ']')) {
        return address;
    }
    return address.substr(0, colon);
}

} // namespace

agent::RequestSource EmberProvider::SourceOf(ConsumerId id) const {
    const auto consumer = m_consumers.find(id);
    return {std::string(agent::kViaEmber),
            consumer == m_consumers.end() ? std::string() : HostOf(consumer->second.address)};
}

agent::Request EmberProvider::RequestFor(const TreeParameter& parameter, const Value& value) const {
    using Kind = agent::Request::Kind;
    const auto request = [](Kind kind, std::string reason, std::string unreadable = {}) {
        agent::Request made;
        made.kind = kind;
        made.reason = std::move(reason);
        made.unreadable = std::move(unreadable);
        return made;
    };
    const auto* number = std::get_if<std::int64_t>(&value);
    switch (m_tree.LockFieldOf(parameter)) {
    case LockField::Locked:
        // The on-air button: true locks, false unlocks.
        if (const auto* flag = std::get_if<bool>(&value)) {
            return request(*flag ? Kind::Lock : Kind::Unlock, agent::kOnAirReason);
        }
        return request(Kind::Lock, {}, "lock/locked takes true or false");
    case LockField::Reason:
        if (const auto* text = std::get_if<std::string>(&value)) {
            return request(Kind::Lock, *text);
        }
        return request(Kind::Lock, {}, "lock/reason takes the reason as text");
    case LockField::By:
    case LockField::None:
        break;
    }
    agent::Request set = request(Kind::Set, {});
    set.values = {{parameter.key->name, TextOf(value)}};
    if (number == nullptr) {
        if (parameter.type == ParameterType::Enum || parameter.type == ParameterType::Integer) {
            set.unreadable = "a whole number expected";
        }
        return set;
    }
    if (parameter.type == ParameterType::Enum) {
        const std::vector<settings::KeyChoice>& choices = parameter.key->choices;
        if (*number < 0 || static_cast<std::uint64_t>(*number) >= choices.size()) {
            set.unreadable = "no choice number " + TextOf(value) + " (0 to " +
                             std::to_string(choices.empty() ? 0 : choices.size() - 1) + ")";
        } else {
            set.values.front().second =
                choices[static_cast<std::size_t>(*number)].text.toStdString();
        }
    }
    return set;
}

void EmberProvider::SetValue(ConsumerId id, const Path& path, const Value& value) {
    const TreeParameter* parameter = m_tree.ParameterAt(path);
    if (parameter == nullptr) {
        return;
    }
    // Who holds the lock is the agent's to say: a write of it changes nothing.
    if (m_tree.LockFieldOf(*parameter) != LockField::By) {
        const agent::Outcome outcome = m_door->Handle(RequestFor(*parameter, value), SourceOf(id));
        for (const auto& [key, read] : outcome.values) {
            m_values[key] = read;
        }
        if (!outcome.values.empty()) {
            m_allowed = m_box.Allowed();
        }
        m_lock = m_door->Lock();
    }
    Notify();
    // The value the parameter has now goes back to the consumer whatever
    // came of it: Ember+ has no error reply, and a refused set must not
    // leave the consumer showing what it asked for.
    Element element = ParameterElement(*parameter, ContentsOf(*parameter));
    element.qualified = true;
    m_send(id, GlowRoot{{element}, std::nullopt});
}

void EmberProvider::Invoke(ConsumerId id, const Path& path, const Invocation& invocation) {
    InvocationResult result{invocation.id.value_or(0), false};
    if (path != m_tree.ResetPath()) {
        m_send(id, GlowRoot{{}, result});
        return;
    }
    agent::Request reset;
    reset.kind = agent::Request::Kind::Reset;
    result.success = m_door->Handle(reset, SourceOf(id)).Done();
    if (result.success) {
        // The box restarts: gone until a poll finds it again.
        m_present = false;
        m_values.clear();
    }
    m_send(id, GlowRoot{{}, result});
    Notify();
}

void EmberProvider::Polled(bool present) {
    if (present && !m_present) {
        const QJsonValue model = m_box.Info().value(QStringLiteral("model"));
        m_model = model.isDouble() ? std::to_string(model.toInt()) : model.toString().toStdString();
    }
    m_present = present;
    m_values = present ? m_box.Values() : agent::KeyValues{};
    m_allowed = m_box.Allowed();
    if (m_door != nullptr) {
        m_lock = m_door->Lock();
    }
    Notify();
}

void EmberProvider::Notify() {
    std::map<ConsumerId, GlowRoot> news;
    const auto tell = [this, &news](const Path& path, const Element& element) {
        for (const auto& [id, consumer] : m_consumers) {
            if (Wants(consumer, path)) {
                news[id].elements.push_back(element);
            }
        }
    };
    const auto node = [this, &tell](const Path& path) {
        NodeContents now = ContentsOfNode(path);
        NodeContents& told = m_toldNodes[path];
        if (now == told) {
            return;
        }
        Element element;
        element.kind = Element::Kind::Node;
        element.path = path;
        element.qualified = true;
        element.hasContents = true;
        element.node = now;
        told = std::move(now);
        tell(path, element);
    };
    node(m_tree.RootPath());
    for (const TreeNode& treeNode : m_tree.Nodes()) {
        node(treeNode.path);
    }
    for (const TreeParameter& parameter : m_tree.Parameters()) {
        ParameterContents now = ContentsOf(parameter);
        ParameterContents& told = m_told[parameter.path];
        if (now == told) {
            continue;
        }
        // The whole contents, not only what changed: consumers such as
        // node-emberplus take a field left out as one that was cleared.
        Element element = ParameterElement(parameter, now);
        element.qualified = true;
        told = std::move(now);
        tell(parameter.path, element);
    }
    for (const auto& [id, root] : news) {
        m_send(id, root);
    }
}

bool EmberProvider::Wants(const Consumer& consumer, const Path& path) const {
    return consumer.subscribed.count(path) != 0 || consumer.watched.count(path) != 0 ||
           consumer.watched.count(ParentOf(path)) != 0;
}

ParameterContents EmberProvider::ContentsOf(const TreeParameter& parameter) const {
    ParameterContents contents;
    contents.identifier = parameter.identifier;
    contents.type = parameter.type;
    switch (m_tree.LockFieldOf(parameter)) {
    case LockField::Locked:
        contents.value = m_lock.has_value();
        contents.description = "Locked";
        break;
    case LockField::By:
        contents.value = m_lock ? m_lock->by : std::string();
        contents.description = "Locked by";
        break;
    case LockField::Reason:
        contents.value = m_lock ? m_lock->reason : std::string();
        contents.description = "Reason";
        break;
    case LockField::None:
        break;
    }
    if (parameter.key == nullptr) {
        // The lock is the agent's: there with or without a box. Its state
        // and reason are an on-air button's to write; who holds it is not.
        contents.access =
            m_tree.LockFieldOf(parameter) == LockField::By ? Access::Read : Access::ReadWrite;
        contents.isOnline = true;
        return contents;
    }
    const settings::KeyInfo& key = *parameter.key;
    if (!key.caption.isEmpty()) {
        contents.description = key.caption.toStdString();
    }
    const settings::KeyAllowed* now = settings::AllowedOf(key, m_allowed);
    contents.isOnline = m_present;
    contents.access = settings::SettableNow(key, now) ? Access::ReadWrite : Access::Read;
    const auto value = m_values.find(key.name);
    switch (parameter.type) {
    case ParameterType::Enum:
        contents.enumeration = Enumeration(key);
        if (value != m_values.end()) {
            if (const auto position = PositionOf(key, value->second)) {
                contents.value = *position;
            }
        }
        break;
    case ParameterType::Integer: {
        const settings::NumberRange range = settings::RangeNow(key, now);
        contents.minimum = static_cast<std::int64_t>(range.minimum);
        contents.maximum = static_cast<std::int64_t>(range.maximum);
        if (value != m_values.end()) {
            if (const auto number = NumberOf(value->second)) {
                contents.value = *number;
            }
        }
        break;
    }
    default:
        if (value != m_values.end()) {
            contents.value = value->second;
        }
        break;
    }
    return contents;
}

NodeContents EmberProvider::ContentsOfNode(const Path& path) const {
    NodeContents contents;
    if (path == m_tree.RootPath()) {
        contents.identifier = m_tree.RootName();
        contents.description = m_model.empty() ? std::string("model-66 box") : "model " + m_model;
        contents.isRoot = true;
        contents.isOnline = true;
        return contents;
    }
    const TreeNode* node = m_tree.NodeAt(path);
    contents.identifier = node ? node->identifier : std::string();
    // The lock's node is the agent's; the others are the box's.
    contents.isOnline = path == m_tree.LockPath() ? true : m_present;
    return contents;
}

Element EmberProvider::ParameterElement(const TreeParameter& parameter,
                                        ParameterContents contents) const {
    Element element;
    element.kind = Element::Kind::Parameter;
    element.path = parameter.path;
    element.parameter = std::move(contents);
    return element;
}

Element EmberProvider::NodeElement(const Path& path, bool withChildren) const {
    Element element;
    element.kind = Element::Kind::Node;
    element.path = path;
    element.qualified = true;
    element.hasContents = true;
    element.node = ContentsOfNode(path);
    if (!withChildren) {
        return element;
    }
    for (const TreeNode& node : m_tree.Nodes()) {
        if (ParentOf(node.path) == path) {
            Element child = NodeElement(node.path, false);
            child.qualified = false;
            element.children.push_back(std::move(child));
        }
    }
    for (const TreeParameter& parameter : m_tree.Parameters()) {
        if (ParentOf(parameter.path) == path) {
            element.children.push_back(ParameterElement(parameter, ContentsOf(parameter)));
        }
    }
    if (ParentOf(m_tree.ResetPath()) == path) {
        Element function = FunctionElement();
        element.children.push_back(std::move(function));
    }
    return element;
}

Element EmberProvider::FunctionElement() const {
    Element element;
    element.kind = Element::Kind::Function;
    element.path = m_tree.ResetPath();
    element.function = FunctionContents{std::string(agent::kCommandReset),
                                        std::string("Hardware reset: the box restarts")};
    return element;
}

} // namespace ember
