#include "Metrics.h"

#include "BoxTexts.h"

#include <QJsonArray>
#include <QMap>

namespace panel {
namespace {

QString LabelValue(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\')) {
            escaped += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('"')) {
            escaped += QStringLiteral("\\\"");
        } else if (c == QLatin1Char('\n')) {
            escaped += QStringLiteral("\\n");
        } else {
            escaped += c;
        }
    }
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString MetricName(const QString& key) {
    QString name = QStringLiteral("tolvik_setting_");
    for (const QChar c : key) {
        name += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_')
                    ? c
                    : QLatin1Char('_');
    }
    return name;
}

} // namespace

QByteArray MetricsText(const Fleet& fleet) {
    const bool brokerUp = fleet.Broker().Connected();
    QString up = QStringLiteral("# HELP tolvik_box_up 1 when the box's agent is online and the box "
                                "answers, 0 otherwise.\n# TYPE tolvik_box_up gauge\n");
    QString info = QStringLiteral("# HELP tolvik_box_info The box's identification and status.\n"
                                  "# TYPE tolvik_box_info gauge\n");
    QMap<QString, QString> settings; // metric name -> its samples
    for (auto it = fleet.Boxes().begin(); it != fleet.Boxes().end(); ++it) {
        const BoxPicture& box = it.value();
        const QString name = LabelValue(it.key());
        up += QStringLiteral("tolvik_box_up{name=%1} %2\n")
                  .arg(name, box.Online() ? QStringLiteral("1") : QStringLiteral("0"));
        QString labels = QStringLiteral("name=") + name + QStringLiteral(",status=") +
                         LabelValue(brokerUp ? box.status : kStatusUnknown);
        // The box's identification: the texts its info carries.
        for (const BoxTextSource& source : BoxTextSources()) {
            if (source.infoField.isEmpty()) {
                continue;
            }
            labels += QLatin1Char(',') + source.name + QLatin1Char('=') +
                      LabelValue(BoxText(box, source));
        }
        info += QStringLiteral("tolvik_box_info{") + labels + QStringLiteral("} 1\n");
        for (const QJsonValue& entry : box.keys) {
            const QJsonObject key = entry.toObject();
            if (key.value(QStringLiteral("kind")).toString() != QLatin1String("number")) {
                continue;
            }
            const QString keyName = key.value(QStringLiteral("key")).toString();
            bool isNumber = false;
            const double value = box.state.value(keyName).toDouble(&isNumber);
            if (!isNumber) {
                continue;
            }
            settings[MetricName(keyName)] += MetricName(keyName) + QStringLiteral("{name=") + name +
                                             QStringLiteral("} ") + QString::number(value) +
                                             QLatin1Char('\n');
        }
    }
    QString text = brokerUp ? up + info : info;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        text += QStringLiteral("# TYPE %1 gauge\n").arg(it.key()) + it.value();
    }
    return text.toUtf8();
}

QByteArray PanelMetricsText(const PanelFigures& figures) {
    QByteArray text =
        "# HELP tolvik_panel_broker_up 1 while the panel is connected to the broker.\n"
        "# TYPE tolvik_panel_broker_up gauge\n"
        "tolvik_panel_broker_up " +
        QByteArray(figures.brokerUp ? "1" : "0") +
        "\n# HELP tolvik_panel_refused_total What the panel turned away to stay bounded, by "
        "reason.\n# TYPE tolvik_panel_refused_total counter\n";
    for (std::size_t i = 0; i < kRefusalCount; ++i) {
        const auto reason = static_cast<Refusal>(i);
        text += "tolvik_panel_refused_total{reason=\"" + RefusalName(reason).toLatin1() + "\"} " +
                QByteArray::number(figures.refusals ? figures.refusals->Count(reason) : 0) + '\n';
    }
    text += "# HELP tolvik_panel_connections Open HTTP connections.\n"
            "# TYPE tolvik_panel_connections gauge\n"
            "tolvik_panel_connections " +
            QByteArray::number(figures.connections) +
            "\n# HELP tolvik_panel_event_clients Pages following the live events.\n"
            "# TYPE tolvik_panel_event_clients gauge\n"
            "tolvik_panel_event_clients " +
            QByteArray::number(figures.eventClients) + '\n';
    return text;
}

} // namespace panel
