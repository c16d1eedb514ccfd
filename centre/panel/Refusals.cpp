#include "Refusals.h"

namespace panel {

QString RefusalName(Refusal reason) {
    switch (reason) {
    case Refusal::BrokerStatusSize:
        return QStringLiteral("broker_status_size");
    case Refusal::BrokerInfoSize:
        return QStringLiteral("broker_info_size");
    case Refusal::BrokerStateSize:
        return QStringLiteral("broker_state_size");
    case Refusal::BrokerKeysSize:
        return QStringLiteral("broker_keys_size");
    case Refusal::BrokerErrorSize:
        return QStringLiteral("broker_error_size");
    case Refusal::BrokerChangeSize:
        return QStringLiteral("broker_change_size");
    case Refusal::BrokerLockSize:
        return QStringLiteral("broker_lock_size");
    case Refusal::BrokerPresetSize:
        return QStringLiteral("broker_preset_size");
    case Refusal::BrokerNameLength:
        return QStringLiteral("broker_name_length");
    case Refusal::BrokerTooManyBoxes:
        return QStringLiteral("broker_too_many_boxes");
    case Refusal::BrokerTooManyStates:
        return QStringLiteral("broker_too_many_states");
    case Refusal::BrokerTooManyPresets:
        return QStringLiteral("broker_too_many_presets");
    case Refusal::BrokerErrorDropped:
        return QStringLiteral("broker_error_dropped");
    case Refusal::ApiTooManyKeys:
        return QStringLiteral("api_too_many_keys");
    case Refusal::ApiValueSize:
        return QStringLiteral("api_value_size");
    case Refusal::ApiPresetSize:
        return QStringLiteral("api_preset_size");
    case Refusal::ApiTooManyPresets:
        return QStringLiteral("api_too_many_presets");
    case Refusal::RequestSize:
        return QStringLiteral("request_size");
    case Refusal::RequestTimeout:
        return QStringLiteral("request_timeout");
    case Refusal::ConnectionsTotal:
        return QStringLiteral("connections_total");
    case Refusal::ConnectionsPerClient:
        return QStringLiteral("connections_per_client");
    case Refusal::DescriptorsExhausted:
        return QStringLiteral("descriptors_exhausted");
    case Refusal::EventClientBehind:
        return QStringLiteral("event_client_behind");
    case Refusal::TokenRate:
        return QStringLiteral("token_rate");
    case Refusal::ForeignHost:
        return QStringLiteral("foreign_host");
    case Refusal::LoginRate:
        return QStringLiteral("login_rate");
    case Refusal::LoginBusy:
        return QStringLiteral("login_busy");
    }
    return QStringLiteral("other");
}

Refusals::Refusals(std::function<void(const QString&)> log) : m_log(std::move(log)) {}

void Refusals::Note(Refusal reason, const QString& detail) {
    quint64& count = m_counts[static_cast<std::size_t>(reason)];
    if (count++ == 0 && m_log) {
        m_log(QStringLiteral("refused (%1): %2; further ones are counted, not logged, in "
                             "tolvik_panel_refused_total{reason=\"%1\"}")
                  .arg(RefusalName(reason), detail));
    }
}

} // namespace panel
