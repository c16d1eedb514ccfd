#pragma once
// Runs a palvorn subcommand's own code inside this process, as the program
// would after reading its command line, with what it prints on stdout and
// stderr caught. The command must run here rather than as a program of its
// own when its devices are emulated by this process, or when its time is
// a manual clock's.

#include "CommonOptions.h"
#include "IspClock.h"
#include "SimulateOption.h"
#include "Subcommand.h"
#include "Subcommands.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace updater::test {

struct CommandRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// What one FILE stream took, once it is closed.
class CaughtStream {
public:
    CaughtStream() : m_file(::open_memstream(&m_text, &m_size)) {}
    ~CaughtStream() {
        Close();
        std::free(m_text);
    }
    CaughtStream(const CaughtStream&) = delete;
    CaughtStream& operator=(const CaughtStream&) = delete;

    std::FILE* File() const { return m_file; }
    std::string Close() {
        if (m_file != nullptr) {
            std::fclose(m_file);
            m_file = nullptr;
        }
        return std::string(m_text, m_size);
    }

private:
    char* m_text = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file;
};

// `arguments` as typed after "palvorn": the subcommand's name first. The
// command waits on `clock`, or on real time when it is null.
inline CommandRun RunPalvornCommand(QStringList arguments, IspClock* clock = nullptr) {
    arguments.prepend(QStringLiteral("palvorn"));
    arguments = cli::WithOptionalValuesFilled(arguments);
    const cli::Subcommand* command = cli::FindSubcommand(arguments.value(1));
    if (command == nullptr) {
        return {cli::kExitUsage, {}, "unknown command"};
    }
    QCommandLineParser parser;
    cli::AddCommonOptions(parser);
    parser.addPositionalArgument(QLatin1String(command->name), QLatin1String(command->summary));
    if (command->addArguments != nullptr) {
        command->addArguments(parser);
    }
    if (!parser.parse(arguments)) {
        return {cli::kExitUsage, {}, parser.errorText().toStdString()};
    }
    CaughtStream out;
    CaughtStream err;
    CommandRun run;
    run.exitCode = command->run(
        {parser, parser.positionalArguments().mid(1), out.File(), err.File(), clock});
    run.out = out.Close();
    run.err = err.Close();
    return run;
}

} // namespace updater::test
