// Reading a large day index: a camera that records around the clock in short pieces writes
// hundreds of thousands of records a day. Figures go to docs/performance.md ("Day index").
#include "catalogue/dayindex.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr qsizetype RecordSize = 144;
constexpr int Records = 116'508; // the largest index that is read: 16 MiB, less a part of a record

QString indexPath;

// Records shaped as the camera writes them: start time and length, the recording's path, then
// zero bytes.
bool writeIndex(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(Records) * RecordSize);
    for (int i = 0; i < Records; ++i) {
        const int day = 1 + (i / 20'000) % 28;
        const int second = (i % 20'000) * 4;
        const QByteArray date = QByteArray("202612") + QByteArray::number(day).rightJustified(2, '0');
        const QByteArray start = QByteArray::number(second / 3600).rightJustified(2, '0') +
                                 QByteArray::number(second / 60 % 60).rightJustified(2, '0') +
                                 QByteArray::number(second % 60).rightJustified(2, '0');
        const QByteArray record = date + start + "0004" + "/sd/" + date + "/record000/P" + date.mid(2) + '_' +
                                  start + '_' + start + ".avi";
        bytes += record;
        bytes += QByteArray(RecordSize - record.size(), '\0');
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

void BM_ReadDayIndex(benchmark::State& state)
{
    const qint64 size = QFile(indexPath).size();
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto entries = camsd::readDayIndex(indexPath);
        rows = entries ? entries->size() : 0;
        benchmark::DoNotOptimize(entries);
    }
    if (rows != Records) {
        state.SkipWithError("the index did not give one row per record");
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ReadDayIndex)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// For comparison: one system call per record, the way the blocks are described.
void BM_ReadDayIndexBlockByBlock(benchmark::State& state)
{
    const auto expected = camsd::readDayIndex(indexPath);
    QStringList entries;
    for (auto _ : state) {
        entries.clear();
        QFile file(indexPath);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            state.SkipWithError("cannot open the index");
            return;
        }
        char block[RecordSize];
        qint64 n = 0;
        do {
            n = file.read(block, RecordSize);
            QString entry = camsd::dayIndexEntry(QByteArrayView(block, qMax(n, qint64(0))));
            if (!entry.isEmpty()) {
                entries.append(std::move(entry));
            }
        } while (n > 0);
        benchmark::DoNotOptimize(entries);
    }
    if (!expected || entries != *expected) {
        state.SkipWithError("block by block gave other rows than readDayIndex");
    }
    state.SetBytesProcessed(state.iterations() * QFile(indexPath).size());
    state.SetItemsProcessed(state.iterations() * entries.size());
}
BENCHMARK(BM_ReadDayIndexBlockByBlock)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    indexPath = dir.filePath(QStringLiteral("recdata.db"));
    if (!dir.isValid() || !writeIndex(indexPath)) {
        std::fputs("cannot write the day index in a temporary folder\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
