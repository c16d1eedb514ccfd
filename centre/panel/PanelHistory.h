#pragma once
// What the panel keeps in its history store (centre/history), and the HTTP
// answers made from it:
// - every record of tolvik/NAME/changes (ChangeRecord.h): a change as it
//   came; a refusal as the entry "refused.REASON" (the door's word), `from`
//   the key or command, `to` the value asked, `by` and `via` who asked and
//   how. A record that claims `via panel` is not kept (that is this panel's
//   own word), and a record's time off by more than kRecordClockSkew from
//   the panel's clock is taken as the panel received it;
// - every status a box reports (with since when it holds and when the box
//   was last online). A broker's restart is no status change of the boxes:
//   an offline is held for kOfflineHold (a stopping broker sends every
//   agent's will just before it goes), and the statuses settle for
//   kStatusSettle after each reconnection; what moved meanwhile is recorded
//   as it stands then. And the panel's own actions;
// - the presets: each one the broker or a request gives is kept; after a
//   (re)connection, every kept preset the broker did not send within
//   kPresetRestoreDelay is published again (a broker restarted without
//   persistence lost it). A preset deleted through a panel, or cleared on
//   the broker while this panel watched, is dropped and never comes back;
// - GET /api/boxes gains each box's "since" and "last_seen", and the boxes
//   the store knows but the broker does not are listed with the status
//   "unknown" until an admin forgets them (DELETE /api/boxes/NAME);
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
// An agent comes back within its longest reconnection back-off (30 s).
inline constexpr std::chrono::milliseconds kStatusSettle{35000};
// A broker that stops publishes every agent's will ("offline") and then
// closes the panel's connection: an offline is recorded once this passed
// with the broker still there.
inline constexpr std::chrono::milliseconds kOfflineHold{2000};
inline constexpr std::chrono::milliseconds kRecordClockSkew{60000};

// Publishes a retained preset; false when the broker refused it.
using PresetPublisher = std::function<bool(const QString& topic, const QByteArray& payload)>;

class PanelHistory : public QObject {
public:
    // `note` tells the page of a preset brought back.
    PanelHistory(history::HistoryStore* store, Fleet& fleet, PresetPublisher publish,
                 std::function<void(const FleetChange&)> note,
                 std::chrono::milliseconds restoreDelay = kPresetRestoreDelay,
                 std::chrono::milliseconds statusSettle = kStatusSettle, QObject* parent = nullptr);

    // A message from the broker, after the fleet took it.
    void Take(const QString& topic, const QByteArray& payload);
    // A change of the fleet's picture (statuses, presets).
    void Note(const FleetChange& change);
    // The broker (re)accepted the panel: its retained presets come now.
    void BrokerConnected();
    // The connection to the broker was lost.
    void BrokerLost();

    void RecordAction(const QString& action, const QString& by, const QString& box,
                      const QString& detail = {});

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
    void TakeRecord(const QString& name, const QByteArray& payload);
    void NoteStatusOf(const QString& name);
    void StatusesSettled();
    QJsonObject Times(const history::KnownBox& known) const;

    history::HistoryStore* m_store;
    Fleet& m_fleet;
    PresetPublisher m_publish;
    std::function<void(const FleetChange&)> m_note;
    QTimer m_restoreTimer;
    QSet<QString> m_presetsHeard; // since the last connection
    QTimer m_statusSettle;
    std::chrono::milliseconds m_settleAfterReconnection;
    QSet<QString> m_settling; // boxes whose status moved while it settles
    bool m_connectedBefore = false;
    bool m_forgeryLogged = false;
};

} // namespace panel
