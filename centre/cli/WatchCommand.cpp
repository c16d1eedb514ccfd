// tessivar watch [--json] [--interval SECONDS]: polls the box like the
// window (every 3 s) and prints its arrival and departure and every value
// that changed, one line each, until interrupted (SIGINT or SIGTERM: exit 0).
//
// Plain lines:  "arrived model 66 edition 0 variant 0"
//               "departed"
//               "changed audio.mute = ON (1), was OFF (0)"
// JSON lines:   {"event":"arrived","model":66,"edition":0,"variant":0}
//               {"event":"departed"}
//               {"event":"changed","key":"audio.mute","text":"ON","code":1,
//                "was":{"text":"OFF","code":0}}

#include "BoxCommands.h"
#include "ExitCodes.h"
#include "StopSignals.h"
#include "ValueText.h"

#include "BoxWatch.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace centre::cli {

namespace {

constexpr double kWindowPollSeconds = 3.0;
const QString kIntervalOption = QStringLiteral("interval");

QString PlainEvent(const settings::WatchEvent& event) {
    using Kind = settings::WatchEvent::Kind;
    switch (event.kind) {
    case Kind::Arrived:
        return QStringLiteral("arrived model %1 edition %2 variant %3")
            .arg(event.identity.model)
            .arg(event.identity.edition)
            .arg(event.identity.variant);
    case Kind::Departed:
        return QStringLiteral("departed");
    case Kind::Changed:
        break;
    }
    const QString was = PlainValue(event.was);
    return QStringLiteral("changed ") + PlainValue(event.value) + QStringLiteral(", was ") +
           was.mid(was.indexOf(QLatin1String(" = ")) + 3);
}

QJsonObject JsonEvent(const settings::WatchEvent& event) {
    using Kind = settings::WatchEvent::Kind;
    switch (event.kind) {
    case Kind::Arrived:
        return {{QStringLiteral("event"), QStringLiteral("arrived")},
                {QStringLiteral("model"), event.identity.model},
                {QStringLiteral("edition"), event.identity.edition},
                {QStringLiteral("variant"), event.identity.variant}};
    case Kind::Departed:
        return {{QStringLiteral("event"), QStringLiteral("departed")}};
    case Kind::Changed:
        break;
    }
    QJsonObject object = JsonValue(event.value);
    object.insert(QStringLiteral("event"), QStringLiteral("changed"));
    QJsonObject was = JsonValue(event.was);
    was.remove(QStringLiteral("key"));
    object.insert(QStringLiteral("was"), was);
    return object;
}

} // namespace

void AddWatchArguments(QCommandLineParser& parser) {
    AddJsonOption(parser);
    parser.addOption(QCommandLineOption(
        kIntervalOption,
        QStringLiteral("Seconds between two looks at the box (default 3, as the window)."),
        QStringLiteral("SECONDS"), QString::number(kWindowPollSeconds)));
}

int RunWatch(const CommandContext& context) {
    if (!TakesNoArguments(context)) {
        return kExitUsage;
    }
    bool isNumber = false;
    const double seconds = context.parser.value(kIntervalOption).toDouble(&isNumber);
    if (!isNumber || !(seconds >= 0.01 && seconds <= 3600.0)) {
        context.Say(QStringLiteral("--interval takes seconds from 0.01 to 3600; see %1 --help")
                        .arg(context.who));
        return kExitUsage;
    }

    const bool json = WantsJson(context);
    settings::BoxWatch watch;
    const auto tick = [&] {
        for (const settings::WatchEvent& event : watch.Poll()) {
            context.Print(json ? JsonLine(JsonEvent(event)) : PlainEvent(event));
        }
    };
    const auto stop = ExitOnStopSignals(context);
    if (!stop) {
        return kExitFailed;
    }
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, tick);
    timer.start(static_cast<int>(std::lround(seconds * 1000.0)));
    tick();
    return QCoreApplication::exec();
}

} // namespace centre::cli
