// What durable saves cost: a day of clips fetched from fakecam in one run, with the record of saved
// files, four ways, taking turns: without any sync (as before saves were durable); with the folders
// synced and the record written once, at the run's end (as before the record grew during a run); as
// the engine saves (each file's data synced before its rename, the folders synced and the record
// written every second); and with the folder synced after every rename as well. Each fetch is a child process
// of its own (this program's --fetch mode), so all pay the same start-up.
//
//   durable_bench [--runs N] [--clips N] [--clip-kib N] [--connections N] [--link-kib-per-s N]
//
// --link-kib-per-s serves each file at that rate, as a camera's link does (fakecam --slow).
//
// It writes a card below /tmp, serves it with fakecam, prints a Markdown table of the medians
// and removes the card again.
#include "common/fileops.h"
#include "transfer/webcopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

// The folder synced after each rename, not once a run.
class FolderEachFile : public camsd::FileOps
{
public:
    int rename(const QByteArray& from, const QByteArray& to) override
    {
        const int renamed = FileOps::rename(from, to);
        return renamed == 0 ? syncFolder(QFileInfo(QFile::decodeName(to)).absolutePath()) : renamed;
    }
};

const char* const Modes[] = {"none", "record-once", "engine", "folder-each"};

std::shared_ptr<camsd::FileOps> opsFor(const QString& mode)
{
    if (mode == u"none") {
        // As before: the same calls in the same order, none of the syncs.
        return std::shared_ptr<camsd::FileOps>(&camsd::FileOps::unsynced(), [](camsd::FileOps*) {});
    }
    if (mode == u"folder-each") {
        return std::make_shared<FolderEachFile>();
    }
    return nullptr;
}

// --fetch MODE CONNECTIONS LISTFILE DIR: the engine fetches every URL of the list into DIR in one run.
int fetch(const QString& mode, int connections, const QString& listFile, const QString& dir)
{
    QFile list(listFile);
    if (!list.open(QIODevice::ReadOnly)) {
        return 2;
    }
    camsd::WebCopy engine;
    camsd::TransferRequest request;
    request.recordSaved = true;
    request.connections = connections;
    request.fileOps = opsFor(mode);
    if (mode == u"record-once") {
        request.recordEvery = std::chrono::hours(24); // longer than any run: only the run's end
    }
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (!line.isEmpty()) {
            request.items.append({QString::fromUtf8(line), dir, {}});
        }
    }
    int failed = 0;
    camsd::TransferJob* job = engine.start(request);
    QObject::connect(job, &camsd::TransferJob::itemDone, job, [&](int, const camsd::WebCopyFileResult& r) {
        if (!r.ok) {
            ++failed;
            std::fprintf(stderr, "%s\n", qPrintable(r.error));
        }
    });
    QObject::connect(job, &camsd::TransferJob::finished, job, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    return failed == 0 ? 0 : 1;
}

// A child's wall time and the processor time it used (user and system), in seconds.
struct ChildTime
{
    double wall = 0;
    double cpu = 0;
};

ChildTime runChild(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = SteadyClock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage = {};
    wait4(pid, &status, 0, &usage);
    const auto end = SteadyClock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {std::chrono::duration<double>(end - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void writeFile(const QString& path, qint64 size, int seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(((i + seed) * 2654435761U) >> 13);
    }
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != size) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

void checkFetched(const QString& dir, const QStringList& paths, qint64 clipBytes)
{
    for (const QString& p : paths) {
        if (QFileInfo(dir + u'/' + QFileInfo(p).fileName()).size() != clipBytes) {
            std::fprintf(stderr, "%s was not fetched whole\n", qPrintable(p));
            std::exit(1);
        }
    }
    if (!QFileInfo::exists(dir + QStringLiteral("/.camsd-saved"))) {
        std::fprintf(stderr, "no record of saved files\n");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == u"--fetch") {
        return fetch(args[2], args[3].toInt(), args[4], args[5]);
    }
    int runs = 5;
    int clips = 1440;
    qint64 clipKiB = 1024;
    int connections = 1;
    qint64 linkKiBPerSecond = 0; // 0: as fast as loopback goes
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--runs") {
            runs = args[i + 1].toInt();
        } else if (args[i] == u"--clips") {
            clips = args[i + 1].toInt();
        } else if (args[i] == u"--clip-kib") {
            clipKiB = args[i + 1].toLongLong();
        } else if (args[i] == u"--connections") {
            connections = args[i + 1].toInt();
        } else if (args[i] == u"--link-kib-per-s") {
            linkKiBPerSecond = args[i + 1].toLongLong();
        }
    }

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/camsd-bench-XXXXXX"));
    const QString card = work.path() + QStringLiteral("/card");
    const QString out = work.path() + QStringLiteral("/out/20260102");
    QStringList paths;
    for (int i = 0; i < clips; ++i) {
        // One clip a minute, as a camera recording all day writes them.
        const QString minute =
            QStringLiteral("%1%2").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        paths << QStringLiteral("20260102/record000/P260102_") + minute + QStringLiteral("00_") + minute +
                     QStringLiteral("59.avi");
    }
    std::fprintf(stderr, "writing the card in %s\n", qPrintable(card));
    for (int i = 0; i < clips; ++i) {
        writeFile(card + u'/' + paths[i], clipKiB * 1024, i);
    }

    QProcess fakecam;
    QStringList fakecamArgs{QStringLiteral("--root"), card};
    if (linkKiBPerSecond > 0) {
        fakecamArgs << QStringLiteral("--slow") << QStringLiteral("/sd/*=%1").arg(linkKiBPerSecond * 1024);
    }
    fakecam.start(QStringLiteral(CAMSD_FAKECAM), fakecamArgs);
    if (!fakecam.waitForReadyRead(30000)) {
        std::fprintf(stderr, "fakecam did not start\n");
        return 1;
    }
    const QString server =
        QStringLiteral("http://") + QString::fromUtf8(fakecam.readLine()).trimmed().section(u' ', -1);
    const QString listFile = work.path() + QStringLiteral("/urls.txt");
    QFile list(listFile);
    if (!list.open(QIODevice::WriteOnly)) {
        return 1;
    }
    for (const QString& p : paths) {
        list.write((server + QStringLiteral("/sd/") + p).toUtf8() + '\n');
    }
    list.close();

    std::vector<double> times[std::size(Modes)];
    std::vector<double> cpu[std::size(Modes)];
    // The batched record against the record once a run, round by round: the two runs of a round
    // follow each other, so a load that comes and goes between rounds weighs on both alike.
    std::vector<double> batchedOverOnce;
    for (int run = -1; run < runs; ++run) { // run -1 warms caches and the server, and is not counted
        double round[std::size(Modes)] = {};
        for (size_t m = 0; m < std::size(Modes); ++m) {
            std::filesystem::remove_all(out.toStdString());
            std::filesystem::create_directories(out.toStdString());
            ::sync(); // the last run's write-back must not fall into this one
            const ChildTime t =
                runChild({QCoreApplication::applicationFilePath().toStdString(), "--fetch", Modes[m],
                          std::to_string(connections), listFile.toStdString(), out.toStdString()});
            checkFetched(out, paths, clipKiB * 1024);
            std::fprintf(stderr, "run %d %s: %.3f s, processor %.3f s\n", run + 1, Modes[m], t.wall, t.cpu);
            round[m] = t.wall;
            if (run >= 0) {
                times[m].push_back(t.wall);
                cpu[m].push_back(t.cpu);
            }
        }
        if (run >= 0) {
            batchedOverOnce.push_back(round[2] / round[1]);
        }
    }
    std::filesystem::remove_all(out.toStdString());
    const double unsynced = median(times[0]);
    std::printf("| %d clips of %lld KiB, %d connection(s) | no sync s | record once s | engine s | "
                "engine / record once, by round | processor s, record once / engine | folder each file s "
                "| folder each file / no sync |\n|---|---|---|---|---|---|---|---|\n",
                clips, clipKiB, connections);
    std::printf("| median of %d | %.3f | %.3f | %.3f | %.3f | %.3f / %.3f | %.3f | %.3f |\n", runs, unsynced,
                median(times[1]), median(times[2]), median(batchedOverOnce), median(cpu[1]), median(cpu[2]),
                median(times[3]), median(times[3]) / unsynced);
    fakecam.terminate();
    fakecam.waitForFinished(30000);
    return 0;
}
