#pragma once
// What the panel keeps in its history store (centre/history), and the HTTP
// answers made from it:
// - every change record of tolvik/NAME/changes, every status a box reports
//   (with since when it holds and when the box was last online), and the
//   panel's own actions;
// - the presets: each one the broker or a request gives is kept; after a
//   (re)connection, every kept preset the broker did not send within
//   kPresetRestoreDelay is published again (a broker restarted without
//   persistence lost it). A preset deleted through a panel, or cleared on
//   the broker while this panel watched, is dropped and never comes back;
// - GET /api/boxes gains each box's "since" and "last_seen", and the boxes
//   the store knows but the broker does not are listed with the status
//   "unknown" until an admin forgets them (DELETE /api/boxes/NAME);
// - every set and reset refused because the box is locked on air, whether
//   the agent refused it (its answer on tolvik/NAME/error, to the panel or
//   any MQTT client) or the panel did not send it;
// - GET /api/history (HistoryReply).
// Without a store (null) the panel keeps nothing: every call does nothing,
// and the history answers 404.

#include "Fleet.h"
#include "HttpReply.h"

#include "HistoryStore.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrlQuery>

#include <chrono>
#include <functional>

namespace panel {

inline constexpr std::chrono::milliseconds kPresetRestoreDelay{2000};

// Publishes a retained preset; false when the broker refused it.
using PresetPublisher = std::function<bool(const QString& topic, const QByteArray& payload)>;

class PanelHistory : public QObject {
public:
    // `note` tells the page of a preset brought back.
    PanelHistory(history::HistoryStore* store, Fleet& fleet, PresetPublisher publish,
                 std::function<void(const FleetChange&)> note,
                 std::chrono::milliseconds restoreDelay = kPresetRestoreDelay,
                 QObject* parent = nullptr);

    // A message from the broker, after the fleet took it.
    void Take(const QString& topic, const QByteArray& payload);
    // A change of the fleet's picture (statuses, presets).
    void Note(const FleetChange& change);
    // The broker (re)accepted the panel: its retained presets come now.
    void BrokerConnected();

    void RecordAction(const QString& action, const QString& by, const QString& box,
                      const QString& detail = {});
    // A set of `key` to `value` (or a reset: key "reset") refused on a box
    // locked on air; `box` names the box, its lock says who holds it.
    void RecordLockRefusal(const BoxPicture& box, const QString& name, const QString& key,
                           const QString& value);

    // The fleet's list (BoxListJson) with the store's times and boxes.
    QJsonArray BoxList(QJsonArray fleetList) const;
    // One box of the fleet (BoxDetailJson) with its times.
    QJsonObject WithTimes(QJsonObject box) const;
    // A box only the store knows, as the list shows it; empty when unknown.
    QJsonObject UnknownBox(const QString& name) const;
    HttpReply Forget(const QString& name, const QString& by);
    HttpReply HistoryReply(const QUrlQuery& query);

private:
    void RestorePresets();
    void KeepPresetOf(const QString& name);
    void TakeError(const QString& name, const QByteArray& payload);
    QJsonObject Times(const history::KnownBox& known) const;

    history::HistoryStore* m_store;
    Fleet& m_fleet;
    PresetPublisher m_publish;
    std::function<void(const FleetChange&)> m_note;
    QTimer m_restoreTimer;
    QSet<QString> m_presetsHeard; // since the last connection
};

} // namespace panel
