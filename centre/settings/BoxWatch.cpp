#include "BoxWatch.h"

#include "BoxRecognition.h"

namespace centre::settings {

std::vector<WatchEvent> BoxWatch::Poll() {
    std::vector<WatchEvent> events;
    if (!m_session) {
        OpenResult opened = BoxSession::Open();
        if (opened.session) {
            m_session = std::move(opened.session);
            m_values = m_session->Read();
            WatchEvent arrived;
            arrived.kind = WatchEvent::Kind::Arrived;
            arrived.identity = m_session->Identity();
            events.push_back(arrived);
        }
        return events;
    }
    if (box::OpenBox() == box::kNoBox) {
        m_session.reset();
        m_values.clear();
        events.push_back({WatchEvent::Kind::Departed, {}, {}, {}});
        return events;
    }
    std::vector<KeyValue> now = m_session->Read();
    for (std::size_t i = 0; i < now.size() && i < m_values.size(); ++i) {
        if (!now[i].answered) {
            now[i] = m_values[i];
            continue;
        }
        if (now[i].text != m_values[i].text || now[i].code != m_values[i].code) {
            events.push_back({WatchEvent::Kind::Changed, {}, now[i], m_values[i]});
        }
    }
    m_values = std::move(now);
    return events;
}

} // namespace centre::settings
