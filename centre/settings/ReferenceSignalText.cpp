#include "ReferenceSignalText.h"

namespace centre {

QString ReferenceSignalText(const ReferenceRecord& record) {
    const int width = record[0] | record[1] << 8;
    const int height = record[2] | record[3] << 8;
    const int rate = record[4];
    const int hundredths = record[5];
    if (width == 0 || height == 0) {
        return QStringLiteral("-  NO SIGNAL  -");
    }
    const char* suffix = record[6] == 1 ? "i" : "p";
    const QByteArray size = QString::asprintf("%dx%d", width, height).toLatin1();
    if (rate < 100) {
        return QString::asprintf("%s %3d.%02d%s", size.constData(), rate, hundredths, suffix);
    }
    return QString::asprintf("%s %4d.0%s", size.constData(), rate, suffix);
}

} // namespace centre
