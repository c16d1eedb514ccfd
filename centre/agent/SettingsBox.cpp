#include "centre/agent/SettingsBox.h"

#include "BoxSession.h"
#include "SettingKeys.h"
#include "centre/box/BoxTypes.h"
#include "centre/box/TreldaSdk.h"

#include <algorithm>

#include <QStringList>

namespace agent {
namespace {

namespace settings = centre::settings;

std::string Text(const QString& text) {
    return text.toStdString();
}

KeySpec SpecOf(const settings::KeyInfo& key) {
    KeySpec spec;
    spec.key = key.name;
    spec.label = Text(key.caption);
    spec.writable = key.writable;
    spec.minimum = key.minimum;
    spec.maximum = key.maximum;
    switch (key.kind) {
    case settings::KeyKind::Option:
        spec.kind = KeySpec::Kind::Choice;
        break;
    case settings::KeyKind::Number:
        spec.kind = KeySpec::Kind::Number;
        break;
    case settings::KeyKind::Text:
        spec.kind = KeySpec::Kind::Text;
        break;
    }
    // What a set may name: the settable codes where the key lists them.
    for (const settings::KeyChoice& choice : key.choices) {
        if (key.settable.empty() ||
            std::find(key.settable.begin(), key.settable.end(), choice.code) !=
                key.settable.end()) {
            spec.choices.push_back(Text(choice.text));
        }
    }
    return spec;
}

std::string Joined(const std::vector<QString>& parts) {
    QStringList list;
    for (const QString& part : parts) {
        list << part;
    }
    return Text(list.join(QStringLiteral("; ")));
}

} // namespace

SettingsBox::SettingsBox() = default;
SettingsBox::~SettingsBox() = default;

std::vector<KeySpec> SettingsBox::Keys() const {
    std::vector<KeySpec> keys;
    for (const settings::KeyInfo& key : settings::Keys()) {
        keys.push_back(SpecOf(key));
    }
    return keys;
}

bool SettingsBox::CheckPresence() {
    // As the window's poll: while the box stays, TRELDA_OPEN alone, and the
    // session (with what the pages remember between Applies) is kept; a box
    // that comes is identified once.
    if (m_session) {
        if (TRELDA_OPEN(box::kOpenArgument) != box::kNoBox) {
            return true;
        }
        m_session.reset();
        return false;
    }
    m_session = std::move(settings::BoxSession::Open().session);
    return m_session != nullptr;
}

KeyValues SettingsBox::ReadValues() {
    KeyValues values;
    if (!m_session) {
        return values;
    }
    for (const settings::KeyValue& value : m_session->Read()) {
        if (value.answered) {
            values[value.key] = Text(value.text);
        }
    }
    return values;
}

KeyValues SettingsBox::Identity() {
    if (!m_session) {
        return {};
    }
    const box::Identification& identity = m_session->Identity();
    return {{"model", std::to_string(identity.model)},
            {"edition", std::to_string(identity.edition)},
            {"variant", std::to_string(identity.variant)},
            {"dip1", std::to_string(identity.dip1)},
            {"dip2", std::to_string(identity.dip2)}};
}

SetOutcome SettingsBox::SetValue(const std::string& key, const std::string& value) {
    if (!m_session) {
        return {false, "no model-66 box is attached"};
    }
    const settings::ApplyOutcome outcome =
        m_session->Apply({{key, QString::fromStdString(value)}});
    if (!outcome.problems.empty()) {
        std::vector<QString> messages;
        for (const settings::Problem& problem : outcome.problems) {
            messages.push_back(problem.message);
        }
        return {false, Joined(messages)};
    }
    if (!outcome.failedReads.empty()) {
        return {false, "nothing written: the box did not answer the " + Joined(outcome.failedReads)};
    }
    if (!outcome.refusedWrites.empty()) {
        return {true, "the box refused the " + Joined(outcome.refusedWrites)};
    }
    return {true, {}};
}

void SettingsBox::Reset() {
    if (m_session) {
        m_session->HardwareReset();
    }
    // The box restarts: it is identified again when it answers.
    m_session.reset();
}

} // namespace agent
