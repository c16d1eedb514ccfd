// Draws the button faces and pictures of both programs at build time.
//
//   facegen OUTDIR NAME|WIDTH|HEIGHT|STYLE|LABEL ...
//
// Each entry becomes OUTDIR/NAME.png: the label on a plain vertical
// gradient. STYLE "up" is a light face, "down" the same face darker and
// pressed in by a pixel, "picture" a banner-like picture, "icon" the light
// face with its label filling most of it, legible from 16 pixels up. Only the
// names, sizes and up/down pairing matter to the programs; the pixels are ours.
#include "ExitStatus.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace {

struct FaceEntry {
    QString name;
    int width = 0;
    int height = 0;
    QString style;
    QString label;
};

bool parseEntry(const QString& text, FaceEntry& out) {
    const QStringList parts = text.split('|');
    if (parts.size() != 5) {
        return false;
    }
    bool okW = false;
    bool okH = false;
    out = {parts[0], parts[1].toInt(&okW), parts[2].toInt(&okH), parts[3], parts[4]};
    return okW && okH && out.width > 0 && out.height > 0 && !out.name.isEmpty();
}

QImage drawFace(const FaceEntry& face) {
    QImage image(face.width, face.height, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const bool down = face.style == "down";
    const bool picture = face.style == "picture";
    QColor top = picture ? QColor(18, 38, 72) : QColor(86, 110, 150);
    QColor bottom = picture ? QColor(4, 10, 24) : QColor(28, 40, 64);
    if (down) {
        top = top.darker(150);
        bottom = bottom.darker(130);
    }
    QLinearGradient gradient(0, 0, 0, face.height);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(image.rect(), gradient);

    painter.setPen(QColor(255, 255, 255, down ? 60 : 110));
    painter.drawRect(QRect(0, 0, face.width - 1, face.height - 1));

    const bool icon = face.style == "icon";
    QFont font("Liberation Sans");
    font.setPixelSize(icon ? std::max(10, face.height * 2 / 3)
                           : std::max(10, std::min(face.height / 3, 28)));
    font.setBold(!picture);
    painter.setFont(font);
    painter.setPen(down ? QColor(210, 220, 235) : QColor(255, 255, 255));
    const QRect textRect = image.rect().translated(down ? 1 : 0, down ? 1 : 0);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, face.label);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: facegen OUTDIR NAME|WIDTH|HEIGHT|STYLE|LABEL ...\n");
        return cmdline::kExitUsage;
    }
    const QDir outDir(args[1]);
    if (!QDir().mkpath(outDir.path())) {
        std::fprintf(stderr, "facegen: cannot create %s\n", qPrintable(outDir.path()));
        return cmdline::kExitFailed;
    }
    for (int i = 2; i < args.size(); ++i) {
        FaceEntry face;
        if (!parseEntry(args[i], face)) {
            std::fprintf(stderr, "facegen: bad entry '%s'\n", qPrintable(args[i]));
            return cmdline::kExitUsage;
        }
        const QString file = outDir.filePath(face.name + ".png");
        if (!drawFace(face).save(file, "PNG")) {
            std::fprintf(stderr, "facegen: cannot write %s\n", qPrintable(file));
            return cmdline::kExitFailed;
        }
    }
    return cmdline::kExitDone;
}
