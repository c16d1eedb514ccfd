#include "SettingsBox.h"

#include "BoxSession.h"
#include "BoxWatch.h"
#include "InfoFields.h"
#include "KeyCatalogueJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QStringList>

namespace agent {
namespace {

namespace settings = centre::settings;

std::string Text(const QString& text) {
    return text.toStdString();
}

// A key's description for discovery and checks, from its catalogue entry
// as `tessivar keys --json` prints it: every option the state topic may
// publish, display-only ones included.
KeyDescription DescriptionOf(const QJsonObject& entry) {
    KeyDescription description;
    description.key = Text(entry.value(QStringLiteral("key")).toString());
    description.label = Text(entry.value(QStringLiteral("caption")).toString());
    description.writable = !entry.value(QStringLiteral("read_only")).toBool();
    description.minimum = entry.value(QStringLiteral("min")).toInt();
    description.maximum = entry.value(QStringLiteral("max")).toInt();
    const QString kind = entry.value(QStringLiteral("kind")).toString();
    description.kind = kind == QLatin1String("option")   ? KeyDescription::Kind::Choice
                       : kind == QLatin1String("number") ? KeyDescription::Kind::Number
                                                         : KeyDescription::Kind::Text;
    for (const QJsonValue option : entry.value(QStringLiteral("options")).toArray()) {
        description.choices.push_back(
            Text(option.toObject().value(QStringLiteral("text")).toString()));
    }
    return description;
}

KeyValues Answered(const std::vector<settings::KeyValue>& values) {
    KeyValues answered;
    for (const settings::KeyValue& value : values) {
        if (value.answered) {
            answered[value.key] = Text(value.text);
        }
    }
    return answered;
}

std::string Joined(const std::vector<QString>& parts) {
    QStringList list;
    for (const QString& part : parts) {
        list << part;
    }
    return Text(list.join(QStringLiteral("; ")));
}

} // namespace

std::vector<KeyDescription> CatalogueKeys() {
    std::vector<KeyDescription> keys;
    for (const QJsonValue entry : settings::KeysJson({})) {
        keys.push_back(DescriptionOf(entry.toObject()));
    }
    return keys;
}

SettingsBox::SettingsBox() : m_watch(std::make_unique<settings::BoxWatch>()) {}
SettingsBox::~SettingsBox() = default;

std::vector<KeyDescription> SettingsBox::Keys() const {
    return CatalogueKeys();
}

std::string SettingsBox::KeysJson() const {
    const settings::BoxSession* session = m_watch->Session();
    return QJsonDocument(settings::KeysJson(session ? session->Allowed()
                                                    : std::vector<settings::KeyAllowed>{}))
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

bool SettingsBox::Poll() {
    m_watch->Poll();
    return m_watch->Present();
}

KeyValues SettingsBox::Values() const {
    return Answered(m_watch->Values());
}

KeyValues SettingsBox::ReadValues() {
    if (m_watch->Session() == nullptr) {
        return {};
    }
    return Answered(m_watch->Session()->Read());
}

QJsonObject SettingsBox::Info() {
    settings::BoxSession* session = m_watch->Session();
    if (session == nullptr) {
        return {};
    }
    return settings::InfoObjectOf(session->Identity(), session->Info());
}

SetOutcome SettingsBox::SetValue(const std::string& key, const std::string& value) {
    settings::BoxSession* session = m_watch->Session();
    if (session == nullptr) {
        return {false, "no model-66 box is attached"};
    }
    const settings::ApplyOutcome outcome = session->Apply({{key, QString::fromStdString(value)}});
    if (!outcome.problems.empty()) {
        std::vector<QString> messages;
        for (const settings::Problem& problem : outcome.problems) {
            messages.push_back(problem.message);
        }
        return {false, Joined(messages)};
    }
    if (!outcome.failedReads.empty()) {
        return {false,
                "nothing written: the box did not answer the " + Joined(outcome.failedReads)};
    }
    if (!outcome.refusedWrites.empty()) {
        return {true, "the box refused the " + Joined(outcome.refusedWrites)};
    }
    return {true, {}};
}

void SettingsBox::Reset() {
    if (m_watch->Session() != nullptr) {
        m_watch->Session()->HardwareReset();
    }
}

} // namespace agent
