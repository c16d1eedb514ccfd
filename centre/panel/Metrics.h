#pragma once
// The fleet in the Prometheus text format, for a monitoring system that
// alarms on boxes that go:
//   tolvik_box_up{name="..."}                1 online, 0 no box or offline;
//                                            left out while the broker is
//                                            lost (nothing is known then,
//                                            and one outage must not raise
//                                            an alarm per box)
//   tolvik_box_info{name="...",status=...,host=...,...} 1
//   tolvik_setting_<KEY>{name="..."}         each numeric setting's value
// (KEY with every character a metric name cannot hold as '_'). Label values
// are escaped as the format asks, so a name from the broker cannot add
// lines or labels of its own.
//
// And the panel itself:
//   tolvik_panel_broker_up                   1 connected to the broker, 0 lost
//   tolvik_panel_refused_total{reason="..."} what it turned away (Refusals.h)
//   tolvik_panel_connections                 open HTTP connections
//   tolvik_panel_event_clients               pages following the live events

#include "Fleet.h"
#include "Refusals.h"

#include <QByteArray>

namespace panel {

QByteArray MetricsText(const Fleet& fleet);

struct PanelFigures {
    bool brokerUp = false;
    const Refusals* refusals = nullptr;
    qsizetype connections = 0;
    qsizetype eventClients = 0;
};

QByteArray PanelMetricsText(const PanelFigures& figures);

} // namespace panel
