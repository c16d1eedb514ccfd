#include "InspectCommand.h"

#include "ConsoleReport.h"
#include "ImageFile.h"
#include "UpdaterData.h"

#include <QFile>
#include <filesystem>

namespace updater::cli {

namespace {

void AddInspectArguments(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Firmware image: Intel HEX when its extension is "
                                                ".hex in any case, raw binary otherwise."));
}

int RunInspect(const CommandContext& context) {
    if (context.arguments.size() != 1) {
        return BadUsage(context.err, kInspectCommand, "give exactly one FILE");
    }
    const QByteArray name = QFile::encodeName(context.arguments.front());
    const std::filesystem::path path(name.toStdString());

    UpdaterData data;
    ConsoleReport report(context.err, "palvorn inspect");
    const ImageLoadResult result = LoadImageFile(path, ImageTarget::Aprom, data, report);
    if (!result) {
        if (report.MessagesShown() == 0) {
            std::fprintf(context.err, "palvorn inspect: %s\n",
                         ErrorSentence(result, name.toStdString()).c_str());
        }
        return 1;
    }
    const ImageRecord& record = data.apromRecord;
    std::fprintf(context.out, "start=0x%08X size=%u checksum=0x%04X\n", record.startAddress,
                 record.size, static_cast<unsigned>(record.checksum));
    return 0;
}

} // namespace

const Subcommand kInspectCommand{
    "inspect",
    "FILE",
    "Load FILE as the window's Open File does and print its start address, size and checksum.",
    "Prints start=0x%08X size=%u checksum=0x%04X on one line. Exit 0 when FILE\n"
    "loads, 1 when it does not (the reason on stderr), 2 on bad usage.",
    AddInspectArguments,
    RunInspect,
};

} // namespace updater::cli
