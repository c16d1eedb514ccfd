#include "JsonLines.h"

#include <QJsonDocument>

namespace updater::cli {

std::string JsonText(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

void PrintJson(std::FILE* out, const QJsonObject& object) {
    std::fprintf(out, "%s\n", JsonText(object).c_str());
    std::fflush(out);
}

QString Hex(std::uint32_t value, int digits) {
    return QString::asprintf("0x%0*X", digits, value);
}

QJsonObject LoaderJson(const hid::HidInterface& loader) {
    return {{QStringLiteral("node"), QString::fromStdString(loader.path)},
            {QStringLiteral("serial"), QString::fromStdString(loader.serial)}};
}

QJsonObject ProgressJson(const hid::HidInterface& loader, int percent) {
    QJsonObject object = LoaderJson(loader);
    object.insert(QStringLiteral("event"), QStringLiteral("progress"));
    object.insert(QStringLiteral("percent"), percent);
    return object;
}

QJsonObject ResultJson(const batch::UnitResult& result, const ImageSummary& image) {
    QJsonObject object = LoaderJson(result.loader);
    object.insert(QStringLiteral("event"), QStringLiteral("result"));
    object.insert(QStringLiteral("result"),
                  result.passed ? QStringLiteral("PASS") : QStringLiteral("Fail"));
    if (!result.passed) {
        object.insert(QStringLiteral("reason"), QString::fromStdString(result.reason));
    }
    if (result.deviceId != 0) {
        object.insert(QStringLiteral("device_id"), Hex(result.deviceId, 8));
    }
    if (result.deviceChecksum) {
        object.insert(QStringLiteral("device_checksum"), Hex(*result.deviceChecksum, 4));
    }
    object.insert(QStringLiteral("image"), QString::fromStdString(image.file));
    object.insert(QStringLiteral("image_checksum"), Hex(image.checksum, 4));
    object.insert(QStringLiteral("seconds"), result.took.count());
    return object;
}

QJsonObject EarlyFailureJson(const std::string& reason, const std::string& imageFile,
                             std::optional<std::uint16_t> imageChecksum) {
    QJsonObject object{{QStringLiteral("event"), QStringLiteral("result")},
                       {QStringLiteral("result"), QStringLiteral("Fail")},
                       {QStringLiteral("reason"), QString::fromStdString(reason)},
                       {QStringLiteral("image"), QString::fromStdString(imageFile)}};
    if (imageChecksum) {
        object.insert(QStringLiteral("image_checksum"), Hex(*imageChecksum, 4));
    }
    return object;
}

} // namespace updater::cli
