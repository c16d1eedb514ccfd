/*
 * Writes an error report as compact JSON and reads one back. Reading insists only on the size
 * bound, a JSON object and a textual topic; other fields fall back to defaults.
 */
#include "ErrorReport.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace agent {
namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::string ErrorReportJson(const ErrorReport& report) {
    const QJsonObject object{{QStringLiteral("topic"), Text(report.topic)},
                             {QStringLiteral("payload"), Text(report.payload)},
                             {QStringLiteral("error"), Text(report.error)},
                             {QStringLiteral("reason"), Text(ReasonWord(report.reason))}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<ErrorReport> ReadErrorReport(std::string_view payload) {
    if (payload.size() > kMaxErrorReport) {
        return std::nullopt;
    }
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
    // For a payload that is not an object this gives an empty one, so the lookup of topic is
    // harmless before the isObject check.
    const QJsonObject object = document.object();
    const QJsonValue topic = object.value(QStringLiteral("topic"));
    if (!document.isObject() || !topic.isString()) {
        return std::nullopt;
    }
    const auto reason =
        ReasonOfWord(object.value(QStringLiteral("reason")).toString().toStdString());
    // A missing or non-text payload or error becomes empty. A missing, unknown or done reason
    // becomes Invalid, so a report read here never claims success.
    return ErrorReport{topic.toString().toStdString(),
                       object.value(QStringLiteral("payload")).toString().toStdString(),
                       object.value(QStringLiteral("error")).toString().toStdString(),
                       reason && *reason != Reason::Done ? *reason : Reason::Invalid};
}

} // namespace agent
