#include "SettingsBox.h"

#include "BoxSession.h"
#include "BoxWatch.h"
#include "InfoFields.h"

#include <QJsonObject>

#include <QStringList>

#include <algorithm>

namespace agent {
namespace {

namespace settings = centre::settings;

std::string Text(const QString& text) {
    return text.toStdString();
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

Reason ReasonOf(settings::Problem::Kind kind) {
    switch (kind) {
    case settings::Problem::Kind::ReadOnly:
        return Reason::ReadOnly;
    case settings::Problem::Kind::NotAllowed:
        return Reason::NotAllowed;
    case settings::Problem::Kind::Invalid:
        break;
    }
    return Reason::Invalid;
}

std::vector<settings::Assignment>
AssignmentsOf(const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<settings::Assignment> assignments;
    for (const auto& [key, value] : values) {
        assignments.push_back({key, QString::fromStdString(value)});
    }
    return assignments;
}

// Each problem as the door's refusal of its key, with the value asked.
std::vector<KeyOutcome> Refused(const std::vector<settings::Problem>& problems,
                                const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<KeyOutcome> refused;
    for (const settings::Problem& problem : problems) {
        const auto asked = std::find_if(values.begin(), values.end(),
                                        [&](const auto& v) { return v.first == problem.key; });
        refused.push_back({problem.key, asked == values.end() ? std::string() : asked->second,
                           ReasonOf(problem.kind), Text(problem.message)});
    }
    return refused;
}

std::string Joined(const std::vector<QString>& parts) {
    QStringList list;
    for (const QString& part : parts) {
        list << part;
    }
    return Text(list.join(QStringLiteral("; ")));
}

} // namespace

SettingsBox::SettingsBox() : m_watch(std::make_unique<settings::BoxWatch>()) {}
SettingsBox::~SettingsBox() = default;

std::span<const settings::KeyInfo* const> SettingsBox::Keys() const {
    return settings::EveryKey();
}

std::vector<settings::KeyAllowed> SettingsBox::Allowed() const {
    const settings::BoxSession* session = m_watch->Session();
    return session ? session->Allowed() : std::vector<settings::KeyAllowed>{};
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

std::vector<KeyOutcome>
SettingsBox::CheckValues(const std::vector<std::pair<std::string, std::string>>& values) const {
    return Refused(settings::CheckWithoutBox(AssignmentsOf(values)), values);
}

SetOutcome SettingsBox::SetValues(const std::vector<std::pair<std::string, std::string>>& values) {
    settings::BoxSession* session = m_watch->Session();
    if (session == nullptr) {
        return {false, {}, std::string(kNoBoxText)};
    }
    const settings::ApplyOutcome outcome = session->Apply(AssignmentsOf(values));
    if (!outcome.problems.empty()) {
        return {false, Refused(outcome.problems, values), {}};
    }
    if (!outcome.failedReads.empty()) {
        return {false,
                {},
                "nothing written: the box did not answer the " + Joined(outcome.failedReads)};
    }
    if (!outcome.refusedWrites.empty()) {
        return {true, {}, "the box refused the " + Joined(outcome.refusedWrites)};
    }
    return {true, {}, {}};
}

void SettingsBox::Reset() {
    if (m_watch->Session() != nullptr) {
        m_watch->Session()->HardwareReset();
    }
}

} // namespace agent
