// Checking a large saved recording: verify reads every chunk header of an AVI and follows every
// idx1 entry, through a small block; a JPG it reads through to its end marker. Figures go to
// docs/performance.md ("Checked recordings").
#include "catalogue/recordingcheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <sys/resource.h>

namespace {

// About the size of a ten-minute recording of a camera at 720p: 6,000 frames of 35 KB.
constexpr int Frames = 6000;
constexpr qsizetype FrameSize = 35'000;

QString aviPath;
QString jpgPath;

// About a camera's snapshot at 12 megapixels.
constexpr qsizetype ImageDataSize = 5'000'000;
constexpr qsizetype RestartInterval = 64 * 1024;

void put32(QByteArray& bytes, quint32 v)
{
    for (int i = 0; i < 4; ++i) {
        bytes.append(char((v >> (8 * i)) & 0xff));
    }
}

void set32(QByteArray& bytes, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = char((v >> (8 * i)) & 0xff);
    }
}

// A motion-JPEG AVI as a camera writes one: header list, movi list of frames, idx1 index. The
// frames' bytes only begin and end as JPEG pictures: the check reads no picture data.
bool writeAvi(const QString& path)
{
    QByteArray head("RIFF");
    put32(head, 0);
    head += "AVI LIST";
    put32(head, 4 + 8 + 56 + 8 + 4 + 8 + 56);
    head += "hdrlavih";
    put32(head, 56);
    for (int i = 0; i < 14; ++i) {
        put32(head, i == 3 ? 0x10 : i == 4 ? Frames : 0);
    }
    head += "LIST";
    put32(head, 4 + 8 + 56);
    head += "strlstrh";
    put32(head, 56);
    head += "vidsMJPG";
    head += QByteArray(48, '\0');
    head += "LIST";
    const qsizetype moviSize = head.size();
    put32(head, 0);
    const qsizetype moviName = head.size();
    head += "movi";

    QByteArray frame("\xff\xd8\xff\xe0", 4);
    frame += QByteArray(FrameSize - 6, 'j');
    frame += "\xff\xd9";
    QByteArray index("idx1");
    put32(index, quint32(16 * Frames));
    qint64 at = head.size();
    for (int i = 0; i < Frames; ++i) {
        index += "00dc";
        put32(index, 0x10);
        put32(index, quint32(at - moviName));
        put32(index, quint32(FrameSize));
        at += 8 + FrameSize;
    }
    set32(head, moviSize, quint32(at - moviName));
    set32(head, 4, quint32(at + index.size() - 8));

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size()) {
        return false;
    }
    QByteArray chunk("00dc");
    put32(chunk, quint32(FrameSize));
    chunk += frame;
    for (int i = 0; i < Frames; ++i) {
        if (file.write(chunk) != chunk.size()) {
            return false;
        }
    }
    return file.write(index) == index.size() && file.flush();
}

void segment(QByteArray& bytes, char marker, qsizetype length)
{
    bytes += char(0xff);
    bytes += marker;
    bytes += char((length + 2) >> 8);
    bytes += char((length + 2) & 0xff);
    bytes += QByteArray(length, '\x01');
}

// A JPG's header segments, then image data as an encoder leaves it (every FF byte followed by 00,
// a restart marker now and then), its end marker and metadata appended after it.
bool writeJpg(const QString& path)
{
    QByteArray bytes("\xff\xd8", 2);
    segment(bytes, '\xe0', 14);  // JFIF
    segment(bytes, '\xdb', 130); // two quantisation tables
    segment(bytes, '\xc0', 15);  // frame
    segment(bytes, '\xc4', 400); // Huffman tables
    segment(bytes, '\xda', 10);  // start of scan
    std::mt19937 random(1);
    int restart = 0;
    while (bytes.size() < ImageDataSize) {
        const char b = char(random() & 0xff);
        bytes += b;
        if (b == '\xff') {
            bytes += '\0';
        }
        if (bytes.size() % RestartInterval == 0) {
            bytes += char(0xff);
            bytes += char(0xd0 + restart++ % 8);
        }
    }
    bytes += "\xff\xd9";
    bytes += QByteArray(4096, 'x'); // an XMP packet, say
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

long peakKiB()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_CheckRecording(benchmark::State& state, const QString* path)
{
    const long before = peakKiB();
    bool whole = true;
    for (auto _ : state) {
        const camsd::RecordingCheck check = camsd::checkRecording(*path);
        whole = whole && check.whole();
        benchmark::DoNotOptimize(check);
    }
    if (!whole) {
        state.SkipWithError("the recording was not found whole");
    }
    state.SetBytesProcessed(state.iterations() * QFile(*path).size());
    state.counters["peak_growth_KiB"] = double(peakKiB() - before);
}
BENCHMARK_CAPTURE(BM_CheckRecording, avi, &aviPath)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_CheckRecording, jpg, &jpgPath)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// For comparison: reading the whole file once, in blocks of 1 MiB.
void BM_ReadWholeFile(benchmark::State& state, const QString* path)
{
    QByteArray block(1 << 20, '\0');
    for (auto _ : state) {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            state.SkipWithError("cannot open the recording");
            return;
        }
        while (file.read(block.data(), block.size()) > 0) {
        }
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(state.iterations() * QFile(*path).size());
}
BENCHMARK_CAPTURE(BM_ReadWholeFile, avi, &aviPath)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ReadWholeFile, jpg, &jpgPath)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    aviPath = dir.filePath(QStringLiteral("P261211_080000_081000.avi"));
    jpgPath = dir.filePath(QStringLiteral("P261211_080000.jpg"));
    if (!dir.isValid() || !writeAvi(aviPath) || !writeJpg(jpgPath)) {
        std::fputs("cannot write the recording in a temporary folder\n", stderr);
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
