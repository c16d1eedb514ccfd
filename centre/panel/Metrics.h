#pragma once
// The fleet in the Prometheus text format, for a monitoring system that
// alarms on boxes that go:
//   tolvik_box_up{name="..."}                1 online, 0 no box or offline
//   tolvik_box_info{name="...",status=...,host=...,...} 1
//   tolvik_setting_<KEY>{name="..."}         each numeric setting's value
// (KEY with every character a metric name cannot hold as '_'). Label values
// are escaped as the format asks, so a name from the broker cannot add
// lines or labels of its own.

#include "Fleet.h"

#include <QByteArray>

namespace panel {

QByteArray MetricsText(const Fleet& fleet);

} // namespace panel
