#include "InfoTexts.h"

#include <array>

namespace centre {

namespace {

QString ScanLetter(std::uint8_t scan) {
    switch (scan) {
    case 1:
        return QStringLiteral("p");
    case 2:
        return QStringLiteral("s");
    default:
        return QStringLiteral("i");
    }
}

// Sample structures 0-10 of an SDI signal; structure 7 has no text.
constexpr std::array<const char*, 11> kSdiStructures = {
    "YCbCr422", "YCbCr444", "RGB444",     "420",        "YCbCRA4224", "YCbCRA4444",
    "RGBA4444", nullptr,    "YCbCrD4224", "YCbCrD4444", "RGBD4444",
};

const char* SdiFamily(std::uint8_t type) {
    switch (type) {
    case 8:
    case 9:
        return "3GA";
    case 7:
    case 10:
        return "3GB";
    default:
        return "HD";
    }
}

} // namespace

QString FormatSignalText(const InputSignal& signal) {
    if (signal.width == 0 || signal.height == 0) {
        return QStringLiteral("-  NO SIGNAL  -");
    }
    const QString size = QString::asprintf("%dx%d", signal.width, signal.height);
    const QString letter = ScanLetter(signal.scan);
    if (signal.rate >= 100) {
        return QString::asprintf("%s %4d.0%s", qPrintable(size), signal.rate, qPrintable(letter));
    }
    return QString::asprintf("%s %3d.%02d%s", qPrintable(size), signal.rate, signal.hundredths,
                             qPrintable(letter));
}

QString VersionText(std::uint32_t version) {
    QString text = QString::asprintf("%X", (version >> 12) & 0xF);
    for (int shift : {8, 4, 0}) {
        text = QString::asprintf("%s.%X", qPrintable(text), (version >> shift) & 0xF);
    }
    return text;
}

QString FirmwareText(std::uint32_t firmware, std::uint32_t cpldVersion) {
    if (cpldVersion > 0x100) {
        return QString::asprintf("%s (CPLD:%s)", qPrintable(VersionText(firmware)),
                                 qPrintable(VersionText(cpldVersion)));
    }
    return VersionText(firmware);
}

std::optional<QString> HdmiColorText(std::uint8_t code) {
    switch (code) {
    case 0:
    case 4:
        return QStringLiteral("YUV422      ");
    case 1:
    case 5:
        return QStringLiteral("XVYCC422    ");
    case 2:
    case 6:
        return QStringLiteral("YUV444      ");
    case 3:
    case 7:
        return QStringLiteral("XVYCC444    ");
    case 8:
    case 10:
        return RgbColorText();
    case 13:
    case 15:
        return QStringLiteral("YUV420      ");
    default:
        return std::nullopt;
    }
}

std::optional<QString> SdiColorText(std::uint8_t type, std::uint8_t structure) {
    if (type == 1) {
        return QStringLiteral("YUV422 (SD)");
    }
    if (type == 11 || type == 12) {
        return QStringLiteral("YCbCr422 (Dual HD)");
    }
    if (structure >= kSdiStructures.size() || kSdiStructures[structure] == nullptr) {
        return std::nullopt;
    }
    return QString::asprintf("%s (%s)", kSdiStructures[structure], SdiFamily(type));
}

QString RgbColorText() {
    return QStringLiteral("RGB444      ");
}

} // namespace centre
