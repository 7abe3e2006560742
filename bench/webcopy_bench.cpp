// The download engine against the curl command line, on the same loopback server: one large file,
// and many small files in one run. Each fetch runs as a child process of its own (the engine
// through this program's --fetch mode), so both pay the same start-up and their peak memory is
// the child's own. The runs of the two alternate, so drift of the machine hits both alike.
//
//   webcopy_bench [--runs N] [--large-mib N] [--small-count N] [--small-kib N]
//
// It writes a card below /tmp, serves it with fakecam, prints a Markdown table of the medians
// and removes the card again.
#include "transfer/webcopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared here so posix_spawnp can hand each child this process's environment, including the PATH
// it searches for curl.
extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

// --fetch LISTFILE DIR: the engine fetches every URL of the list into DIR in one run.
int fetch(const QString& listFile, const QString& dir)
{
    // Returns 2 when the list cannot be opened and 1 when any item fails. The parent's runChild
    // treats both as a failed run.
    QFile list(listFile);
    if (!list.open(QIODevice::ReadOnly)) {
        return 2;
    }
    camsd::WebCopy engine;
    camsd::TransferRequest request;
    // The parent ends every URL with a newline, so the split leaves an empty last piece. Empty
    // lines are skipped, so that piece adds no item. Each item pairs a URL with the target folder.
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (!line.isEmpty()) {
            request.items.append({QString::fromUtf8(line), dir, {}});
        }
    }
    // Counts the items whose result is not ok and prints each error to stderr, so a failed run
    // shows its cause before the parent stops.
    int failed = 0;
    camsd::TransferJob* job = engine.start(request);
    QObject::connect(job, &camsd::TransferJob::itemDone, job, [&](int, const camsd::WebCopyFileResult& r) {
        if (!r.ok) {
            ++failed;
            std::fprintf(stderr, "%s\n", qPrintable(r.error));
        }
    });
    // The finished signal quits the event loop, so exec returns and the exit status reflects the
    // count of failed items.
    QObject::connect(job, &camsd::TransferJob::finished, job, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    return failed == 0 ? 0 : 1;
}

// One child's figures: wall time from the steady clock, and processor time and peak resident size
// from the child's own rusage (ru_maxrss, which Linux gives in KiB).
struct Measure
{
    double seconds = 0;
    double cpuSeconds = 0; // user and system
    long peakKiB = 0;
};

Measure runChild(const std::vector<std::string>& args)
{
    // The pointers point into the caller's strings, which outlive the spawn. posix_spawnp takes
    // non-const pointers but does not write through them.
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    // The clock spans spawn to reaping, so process start-up and exit count in the wall time, alike
    // for the engine and curl.
    const auto start = SteadyClock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    // Blocks until this child exits and fills usage with that child's resources alone, so peak
    // memory is not this program's.
    wait4(pid, &status, 0, &usage);
    const auto end = SteadyClock::now();
    // A child killed by a signal or exiting nonzero ends the whole bench, so no failed run enters
    // a median.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    const auto cpu = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {std::chrono::duration<double>(end - start).count(), cpu(usage.ru_utime) + cpu(usage.ru_stime),
            usage.ru_maxrss};
}

// Sorts a copy. An odd count takes the middle value; an even count averages the two middle ones,
// e.g. {1, 2, 3, 4} gives 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Repeats one 1 MiB patterned block and shortens the last write. For example, 1.5 MiB is written
// as 1 MiB and then 0.5 MiB.
void writeFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    QByteArray block(1024 * 1024, '\0');
    for (qsizetype i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>((i * 2654435761U) >> 13);
    }
    for (qint64 left = size; left > 0; left -= block.size()) {
        f.write(block.constData(), std::min<qint64>(left, block.size()));
    }
}

struct Scenario
{
    QString name;
    QStringList paths; // below the card root, served below /sd/
    // The total byte count expected across all paths, compared whole by checkFetched.
    qint64 bytes = 0;
};

// Looks each file up by the last part of its path, the name both the engine and curl save under. A
// missing file counts as size 0, so the total falls short.
void checkFetched(const QString& dir, const Scenario& s)
{
    qint64 total = 0;
    for (const QString& p : s.paths) {
        total += QFileInfo(dir + u'/' + QFileInfo(p).fileName()).size();
    }
    if (total != s.bytes) {
        std::fprintf(stderr, "%s: fetched %lld of %lld bytes\n", qPrintable(s.name), total, s.bytes);
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child mode takes exactly the program, --fetch, a list file and a folder. Any other command
    // line runs the bench itself.
    if (args.size() == 4 && args[1] == u"--fetch") {
        return fetch(args[2], args[3]);
    }
    int runs = 5;
    qint64 largeMiB = 1024;
    int smallCount = 500;
    qint64 smallKiB = 256;
    // Options are read in pairs. An unknown name is skipped together with its value, and a last
    // option with no value is ignored.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--runs") {
            runs = args[i + 1].toInt();
        } else if (args[i] == u"--large-mib") {
            largeMiB = args[i + 1].toLongLong();
        } else if (args[i] == u"--small-count") {
            smallCount = args[i + 1].toInt();
        } else if (args[i] == u"--small-kib") {
            smallKiB = args[i + 1].toLongLong();
        }
    }

    // The card and the output folder live in this temporary folder, which is removed when main
    // returns.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/camsd-bench-XXXXXX"));
    const QString card = work.path() + QStringLiteral("/card");
    const QString out = work.path() + QStringLiteral("/out");

    Scenario large{QStringLiteral("1 file of %1 MiB").arg(largeMiB), {}, largeMiB * 1024 * 1024};
    large.paths << QStringLiteral("20260101/record000/P260101_000000_010000.avi");
    Scenario small{QStringLiteral("%1 files of %2 KiB").arg(smallCount).arg(smallKiB), {}, 0};
    for (int i = 0; i < smallCount; ++i) {
        // The index is padded to six digits: i = 7 gives P260102_000007_000100.avi. The defaults
        // total 500 × 256 KiB.
        small.paths
            << QStringLiteral("20260102/record000/P260102_%1_000100.avi").arg(i, 6, 10, QLatin1Char('0'));
        small.bytes += smallKiB * 1024;
    }
    std::fprintf(stderr, "writing the card in %s\n", qPrintable(card));
    writeFile(card + u'/' + large.paths[0], large.bytes);
    for (const QString& p : small.paths) {
        writeFile(card + u'/' + p, smallKiB * 1024);
    }

    QProcess fakecam;
    fakecam.start(QStringLiteral(CAMSD_FAKECAM), {QStringLiteral("--root"), card});
    // Waits up to 30 s for fakecam's first line, which carries its address.
    if (!fakecam.waitForReadyRead(30000)) {
        std::fprintf(stderr, "fakecam did not start\n");
        return 1;
    }
    const QString server =
        QStringLiteral("http://") + QString::fromUtf8(fakecam.readLine()).trimmed().section(u' ', -1);

    std::printf(
        "| case | engine s | curl s | engine / curl | engine CPU s | curl CPU s | engine peak RSS MiB | "
        "curl peak RSS MiB |\n|---|---|---|---|---|---|---|---|\n");
    // Each scenario rewrites both files with the same URLs: a plain list for the engine and url
    // lines for curl's -K config.
    for (const Scenario* s : {&large, &small}) {
        const QString listFile = work.path() + QStringLiteral("/urls.txt");
        const QString configFile = work.path() + QStringLiteral("/curl.config");
        QFile list(listFile);
        QFile config(configFile);
        if (!list.open(QIODevice::WriteOnly) || !config.open(QIODevice::WriteOnly)) {
            return 1;
        }
        for (const QString& p : s->paths) {
            const QByteArray url = (server + QStringLiteral("/sd/") + p).toUtf8();
            list.write(url + '\n');
            config.write("url = \"" + url + "\"\n");
        }
        list.close();
        config.close();

        const std::string outDir = out.toStdString();
        const std::vector<std::string> engineArgs = {QCoreApplication::applicationFilePath().toStdString(),
                                                     "--fetch", listFile.toStdString(), outDir};
        // -f makes HTTP errors exit nonzero. --remote-name-all with --output-dir saves each URL
        // under its last path part in outDir, where checkFetched looks.
        const std::vector<std::string> curlArgs = {"curl",
                                                   "-s",
                                                   "-S",
                                                   "-f",
                                                   "--remote-name-all",
                                                   "--output-dir",
                                                   outDir,
                                                   "-K",
                                                   configFile.toStdString()};

        std::vector<double> engineTimes;
        std::vector<double> curlTimes;
        std::vector<double> engineCpu;
        std::vector<double> curlCpu;
        long enginePeak = 0;
        long curlPeak = 0;
        for (int run = -1; run < runs; ++run) { // run -1 warms caches and the server, and is not counted
            for (const bool engine : {true, false}) {
                // Each run starts from an empty folder, so neither tool finds files left by the
                // other and the check sees only this run's files.
                std::filesystem::remove_all(outDir);
                std::filesystem::create_directories(outDir);
                ::sync(); // the last run's write-back must not fall into this one
                const Measure m = runChild(engine ? engineArgs : curlArgs);
                // Checked on the warm-up run too, so a broken fetch stops the bench before any
                // figure is kept.
                checkFetched(out, *s);
                if (run < 0) {
                    continue;
                }
                (engine ? engineTimes : curlTimes).push_back(m.seconds);
                (engine ? engineCpu : curlCpu).push_back(m.cpuSeconds);
                // Peak memory is the maximum over the counted runs, not a median.
                long& peak = engine ? enginePeak : curlPeak;
                peak = std::max(peak, m.peakKiB);
                std::fprintf(stderr, "%s run %d %s: %.3f s, CPU %.3f s, %ld KiB\n", qPrintable(s->name),
                             run + 1, engine ? "engine" : "curl", m.seconds, m.cpuSeconds, m.peakKiB);
            }
        }
        std::filesystem::remove_all(outDir);
        // Below 1 in the ratio means the engine was faster, e.g. 2.0 s against 2.5 s gives 0.800.
        const double e = median(engineTimes);
        const double c = median(curlTimes);
        std::printf("| %s | %.3f | %.3f | %.3f | %.3f | %.3f | %.1f | %.1f |\n", qPrintable(s->name), e, c,
                    e / c, median(engineCpu), median(curlCpu), static_cast<double>(enginePeak) / 1024.0,
                    static_cast<double>(curlPeak) / 1024.0);
        // Each row appears as soon as its scenario ends, even when stdout is a pipe.
        std::fflush(stdout);
    }
    // Stops the server only after both scenarios, waiting up to 30 s for it to exit.
    fakecam.terminate();
    fakecam.waitForFinished(30000);
    return 0;
}
