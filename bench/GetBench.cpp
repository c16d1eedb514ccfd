// `tessivar get` of every key on the simulated box, run as a shell runs it
// (state file and call log set): the wall time from start to exit over a
// number of runs, and whether the SDK calls are exactly the pages' load
// reads, each once. Prints its figures; the goal is under 150 ms.
//
//   tessivar_get_bench [RUNS]        (default 30)

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// The reads of the pages' loads: information, video setting (both
// sub-pages), genlock, audio, proc amp and setting, each (id, index,
// length) once; then the opening and the identification.
const std::vector<std::string> kLoadReads = {
    "TRELDA_OPEN",
    "TRELDA_GET_MORVIBOX_PROPERTY id=254 index=0 len=20",
    "TRELDA_GET_MORVIBOX_PROPERTY id=2 index=0 len=30",
    "TRELDA_GET_MORVIBOX_PROPERTY id=0 index=0 len=30",
    "TRELDA_GET_MORVIBOX_PROPERTY id=3 index=0 len=2",
    "TRELDA_GET_MORVIBOX_PROPERTY id=12 index=0 len=30",
    "TRELDA_GET_MORVIBOX_PROPERTY id=25 index=0 len=30",
    "TRELDA_GET_MORVIBOX_PROPERTY id=26 index=0 len=3",
    "TRELDA_GET_MORVIBOX_PROPERTY id=38 index=0 len=2",
    "TRELDA_GET_MORVIBOX_PROPERTY id=4 index=0 len=2",
    "TRELDA_GET_MORVIBOX_PROPERTY id=13 index=0 len=2",
    "TRELDA_GET_MORVIBOX_PROPERTY id=53 index=0 len=2",
    "TRELDA_GET_MORVIBOX_PROPERTY id=29 index=0 len=2",
    "TRELDA_GET_MORVIBOX_PROPERTY id=15 index=0 len=2",
    "TRELDA_GET_MORVIBOX_PROPERTY id=46 index=0 len=2",
    "TRELDA_GET_MORVIBOX_PROPERTY id=26 index=0 len=4",
    "TRELDA_GET_MORVIBOX_PROPERTY id=27 index=0 len=4",
    "TRELDA_GET_MORVIBOX_PROPERTY id=10 index=0 len=2",
    "TRELDA_GET_MORVIBOX_PROPERTY id=9 index=0 len=2",
    "TRELDA_GET_MORVIBOX_PROPERTY id=32 index=0 len=2",
    "TRELDA_GET_MORVIBOX_PROC_AMP",
    "TRELDA_GET_MORVIBOX_PROPERTY id=51 index=0 len=2",
    "TRELDA_GET_MORVIBOX_PROPERTY id=21 index=0 len=2",
};

// A log line without its handle, data and result: "NAME id= index= len=".
std::string CallOf(const std::string& line) {
    std::string call = line.substr(0, line.find(' '));
    const auto id = line.find(" id=");
    if (id != std::string::npos) {
        call += line.substr(id, line.find(" data=") - id);
    }
    return call;
}

std::vector<std::string> ReadCalls(const std::string& path) {
    std::vector<std::string> calls;
    std::ifstream log(path);
    for (std::string line; std::getline(log, line);) {
        calls.push_back(CallOf(line));
    }
    return calls;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    QTemporaryDir folder;
    const QString state = folder.filePath(QStringLiteral("box.ini"));
    const QString log = folder.filePath(QStringLiteral("sdk.log"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("TRELDA_SIM_STATE"), state);
    env.insert(QStringLiteral("TRELDA_SIM_LOG"), log);

    std::vector<double> times;
    bool callsMatch = true;
    std::size_t calls = 0;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(log);
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        process.start(QStringLiteral(TESSIVAR_PROGRAM), {QStringLiteral("get")});
        if (!process.waitForFinished(10000) || process.exitCode() != 0) {
            std::fprintf(stderr, "tessivar get failed: %s\n",
                         process.readAllStandardError().constData());
            return 1;
        }
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        const std::vector<std::string> made = ReadCalls(log.toStdString());
        calls = made.size();
        callsMatch = callsMatch && made == kLoadReads;
        if (made != kLoadReads && run == 0) {
            for (const std::string& call : made) {
                std::fprintf(stderr, "  %s\n", call.c_str());
            }
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("tessivar get, every key, %d runs on the simulated box (state file and log)\n",
                runs);
    std::printf("  wall time start to exit: min %.1f ms, median %.1f ms, max %.1f ms "
                "(goal: under 150 ms)\n",
                times.front(), times[times.size() / 2], times.back());
    std::printf("  SDK calls per run: %zu; exactly the pages' load reads, each once: %s\n", calls,
                callsMatch ? "yes" : "NO");
    return callsMatch ? 0 : 1;
}
