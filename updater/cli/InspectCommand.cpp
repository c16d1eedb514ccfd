#include "InspectCommand.h"

#include "ConsoleReport.h"
#include "ImageFile.h"
#include "ImageSlots.h"
#include "JsonLines.h"
#include "UnitOptions.h"

#include <QFile>
#include <filesystem>

namespace updater::cli {

namespace {

void AddInspectArguments(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Firmware image: Intel HEX when its extension is "
                                                ".hex in any case, raw binary otherwise."));
    AddJsonOption(parser, false);
}

int RunInspect(const CommandContext& context) {
    if (context.arguments.size() != 1) {
        return BadUsage(context.err, kInspectCommand, "give exactly one FILE");
    }
    std::string problem;
    const auto options = ReadUnitOptions(context.parser, {false, true, false}, problem);
    if (!options) {
        return BadUsage(context.err, kInspectCommand, problem);
    }
    const QString file = context.arguments.front();
    const QByteArray name = QFile::encodeName(file);
    const std::filesystem::path path(name.toStdString());

    ImageSlot image;
    ConsoleReport report(context.err, "palvorn inspect");
    const ImageLoadResult result = LoadImageFile(path, image, kApromBinaryStart, report);
    QJsonObject object{{QStringLiteral("file"), file}};
    if (!result) {
        std::string reason = report.LastMessage();
        if (report.MessagesShown() == 0) {
            reason = ErrorSentence(result, name.toStdString());
            std::fprintf(context.err, "palvorn inspect: %s\n", reason.c_str());
        }
        if (options->json) {
            object.insert(QStringLiteral("result"), QStringLiteral("Fail"));
            object.insert(QStringLiteral("reason"), QString::fromStdString(reason));
            PrintJson(context.out, object);
        }
        return kExitFailed;
    }
    const ImageRecord& record = image.record;
    if (options->json) {
        object.insert(QStringLiteral("start"), Hex(record.startAddress, 8));
        object.insert(QStringLiteral("size"), static_cast<qint64>(record.size));
        object.insert(QStringLiteral("checksum"), Hex(record.checksum, 4));
        object.insert(QStringLiteral("result"), QStringLiteral("PASS"));
        PrintJson(context.out, object);
        return kExitDone;
    }
    std::fprintf(context.out, "start=0x%08X size=%u checksum=0x%04X\n", record.startAddress,
                 record.size, static_cast<unsigned>(record.checksum));
    return kExitDone;
}

} // namespace

const Subcommand kInspectCommand{
    "inspect",
    "FILE",
    "Load FILE as the window's Open File does; print its start, size and checksum.",
    "Prints start=0x%08X size=%u checksum=0x%04X on one line (with --json an\n"
    "object with file, start, size, checksum and result). Exit 0 when FILE\n"
    "loads, 1 when it does not (the reason on stderr), 2 on bad usage.",
    AddInspectArguments,
    RunInspect,
};

} // namespace updater::cli
