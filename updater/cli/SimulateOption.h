#pragma once
// --simulate[=SETTINGS]: talk to the simulated ISP loader instead of a USB
// device; SETTINGS as SimLoaderSettings.h describes them.
//
// Qt's parser knows no options with an optional value, so a bare
// "--simulate" (and "--wait", "--json") is turned into "--simulate=" before
// the command line is parsed.

#include "IspBus.h"
#include "IspClock.h"
#include "SimIspBus.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <memory>
#include <string>

namespace updater::cli {

QCommandLineOption SimulateOption();

// `arguments` with every bare option that takes an optional value given an
// empty one.
QStringList WithOptionalValuesFilled(QStringList arguments);

// When a bare option that takes an optional value was given its value after
// a space ("--wait 2"), the value became an argument of its own: the hint
// "did you mean --wait=2" for the message about the arguments; empty when
// no argument looks like such a value.
std::string MisplacedValueHint(const QCommandLineParser& parser, const QStringList& arguments);

struct BusChoice {
    std::unique_ptr<IspBus> bus;   // null when the settings are bad
    sim::SimIspBus* sim = nullptr; // the same bus when it is the simulated one
    std::string error;             // what is wrong with the settings
};

// The simulated loader on `clock` when --simulate is given, the system's
// HID devices otherwise.
BusChoice ChooseBus(const QCommandLineParser& parser, IspClock& clock);

} // namespace updater::cli
