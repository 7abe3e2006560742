/*
 * Draws a synthetic yard scene for a given day and time, stamps that time into it and encodes it
 * as JPEG, then writes three days of motion-JPEG AVI clips and JPEG snapshots below a card folder.
 * fillDemoCard builds each file name from its day and times and hands writeIfMissing a lambda, so
 * a scene is rendered and encoded only for files that do not exist yet. A clip is FramesPerVideo
 * scenes a quarter second apart, packed by mjpegAvi into RIFF chunks whose begin results are
 * handed back to end in nested order.
 */
#include "demo.h"

#include "riff.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTime>

#include <array>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace camsd::fakecam {

namespace fs = std::filesystem;

namespace {

// Every picture and every AVI header uses this size; the headers also state FramesPerSecond, so a
// clip of 8 frames plays for 2 seconds.
constexpr int Width = 320;
constexpr int Height = 240;
constexpr int FramesPerSecond = 4;
constexpr int FramesPerVideo = 8;

// The camera stamps the time into its pictures; seven-segment digits need no fonts.
void drawDigit(QPainter& p, int x, int y, int digit)
{
    // Bit s of a digit's entry says whether rects[s] is lit; digit must be 0 to 9, as it indexes
    // this table directly.
    static constexpr std::array<int, 10> Segments = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                     0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    constexpr int W = 10;
    constexpr int H = 18;
    constexpr int T = 2;
    // Seven bars of a W by H cell with stroke T, in the order the bits of Segments pick them; each
    // vertical bar spans half the height.
    const std::array<QRect, 7> rects = {
        QRect(x, y, W, T),
        QRect(x + W - T, y, T, H / 2),
        QRect(x + W - T, y + H / 2, T, H / 2),
        QRect(x, y + H - T, W, T),
        QRect(x, y + H / 2, T, H / 2),
        QRect(x, y, T, H / 2),
        QRect(x, y + H / 2 - T / 2, W, T),
    };
    for (std::size_t s = 0; s < rects.size(); ++s) {
        if ((Segments[static_cast<std::size_t>(digit)] >> s) & 1) {
            p.fillRect(rects[s], Qt::white);
        }
    }
}

void drawStamp(QPainter& p, const QDate& day, const QTime& time)
{
    const QString text = day.toString(QStringLiteral("yyyyMMdd")) + time.toString(QStringLiteral("HHmmss"));
    // The translucent box fits the fourteen digits: 14 * 14 + 20 = 216 pixels wide.
    p.fillRect(QRect(4, 4, 14 * static_cast<int>(text.size()) + 20, 26), QColor(0, 0, 0, 150));
    int x = 10;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // After the eighth digit the yyyyMMdd part ends and HHmmss begins.
        if (i == 8) {
            x += 10; // between date and time
        }
        drawDigit(p, x, 8, text.at(i).digitValue());
        x += 14;
    }
}

QImage scene(const QDate& day, const QTime& time)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // light peaks at 1.0 at 13:00 and drops 1/9 per hour away from it, floored at 0.15: 08:30
    // gives 0.5, and anything before about 05:21 or after 20:39 sits at the floor.
    const double hour = time.msecsSinceStartOfDay() / 3600000.0;
    const double light = std::max(0.15, 1.0 - std::abs(hour - 13.0) / 9.0);
    QLinearGradient sky(0, 0, 0, Height * 0.65);
    sky.setColorAt(0, QColor::fromRgbF(0.2f * static_cast<float>(light), 0.45f * static_cast<float>(light),
                                       static_cast<float>(light)));
    sky.setColorAt(1, QColor::fromRgbF(0.7f * static_cast<float>(light), 0.8f * static_cast<float>(light),
                                       static_cast<float>(light)));
    p.fillRect(QRectF(0, 0, Width, Height * 0.65), sky);
    // across runs from 0 at 05:00 to 1 at 21:00; the sun's sine arc is highest at 13:00, centre at
    // y = 240 * 0.15 = 36, and outside those hours it lies off the picture.
    const double across = (hour - 5.0) / 16.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 90));
    p.drawEllipse(QPointF(Width * across, Height * (0.5 - 0.35 * std::sin(across * 3.14159))), 14, 14);
    p.fillRect(QRectF(0, Height * 0.65, Width, Height * 0.35),
               QColor::fromRgbF(0.2f, 0.5f * static_cast<float>(light), 0.2f));
    // A car crosses the yard, a few pixels per second.
    const double carX = std::fmod(time.msecsSinceStartOfDay() / 40.0, Width + 80.0) - 60.0;
    // carX grows 25 pixels a second and wraps every 400 pixels (16 seconds), from -60, off the
    // left edge, to 340, past the right one.
    p.setBrush(QColor(180, 30, 30));
    p.drawRoundedRect(QRectF(carX, Height * 0.72, 60, 22), 5, 5);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(carX + 14, Height * 0.72 + 22), 6, 6);
    p.drawEllipse(QPointF(carX + 46, Height * 0.72 + 22), 6, 6);
    // Drawn last, so no part of the scene covers the stamp.
    drawStamp(p, day, time);
    return image;
}

QByteArray jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 70)) {
        throw std::runtime_error("cannot encode a JPEG picture (Qt's jpeg image format plugin is missing)");
    }
    return bytes;
}

// A motion-JPEG AVI: what the camera records, small enough for a demo.
QByteArray mjpegAvi(const std::vector<QByteArray>& frames)
{
    // The biggest encoded frame stands for the suggested buffer size and, times the frame rate,
    // for the top byte rate.
    quint32 largest = 0;
    for (const QByteArray& f : frames) {
        largest = std::max(largest, static_cast<quint32>(f.size()));
    }
    const auto count = static_cast<quint32>(frames.size());
    Riff r;
    const qsizetype riff = r.begin("RIFF");
    r.fourcc("AVI ");
    const qsizetype hdrl = r.begin("LIST");
    r.fourcc("hdrl");
    const qsizetype avih = r.begin("avih");
    // Main header: 250000 microseconds per frame, byte rate, padding, flags, frame count, initial
    // frames, one stream, buffer size, picture size, four reserved words.
    r.u32(1000000 / FramesPerSecond);
    r.u32(largest * FramesPerSecond);
    r.u32(0);
    r.u32(0x10); // has an index
    r.u32(count);
    r.u32(0);
    r.u32(1);
    r.u32(largest);
    r.u32(Width);
    r.u32(Height);
    for (int i = 0; i < 4; ++i) {
        r.u32(0);
    }
    r.end(avih);
    const qsizetype strl = r.begin("LIST");
    r.fourcc("strl");
    const qsizetype strh = r.begin("strh");
    r.fourcc("vids");
    r.fourcc("MJPG");
    r.u32(0);
    r.u16(0);
    r.u16(0);
    r.u32(0);
    // Scale 1 and rate FramesPerSecond give 4 frames a second; the stream length is the frame
    // count.
    r.u32(1);
    r.u32(FramesPerSecond);
    r.u32(0);
    r.u32(count);
    r.u32(largest);
    r.u32(0xFFFFFFFF);
    r.u32(0);
    r.u16(0);
    r.u16(0);
    r.u16(Width);
    r.u16(Height);
    r.end(strh);
    const qsizetype strf = r.begin("strf");
    r.u32(40);
    r.u32(Width);
    r.u32(Height);
    r.u16(1);
    r.u16(24);
    r.fourcc("MJPG");
    r.u32(Width * Height * 3);
    for (int i = 0; i < 4; ++i) {
        r.u32(0);
    }
    r.end(strf);
    r.end(strl);
    r.end(hdrl);

    const qsizetype movi = r.begin("LIST");
    // Index offsets count from the movi tag: the first 00dc chunk lies 4 bytes in, right after the
    // tag.
    const qsizetype moviId = r.size();
    r.fourcc("movi");
    std::vector<std::pair<quint32, quint32>> index;
    for (const QByteArray& f : frames) {
        index.emplace_back(static_cast<quint32>(r.size() - moviId), static_cast<quint32>(f.size()));
        const qsizetype chunk = r.begin("00dc");
        r.raw(f);
        r.end(chunk);
    }
    r.end(movi);
    // One entry per frame, in the order the frames were written, each flagged as a key frame since
    // every JPEG frame stands alone.
    const qsizetype idx1 = r.begin("idx1");
    for (const auto& [offset, size] : index) {
        r.fourcc("00dc");
        r.u32(0x10); // key frame
        r.u32(offset);
        r.u32(size);
    }
    r.end(idx1);
    r.end(riff);
    return r.bytes();
}

void writeIfMissing(const fs::path& file, const auto& makeBytes)
{
    std::error_code ec;
    // An existing file is kept whatever it holds; an error from exists counts as missing.
    if (fs::exists(file, ec)) {
        return;
    }
    fs::create_directories(file.parent_path(), ec);
    if (ec) {
        throw std::runtime_error("cannot create the folder " + file.parent_path().native() + ": " +
                                 ec.message());
    }
    // makeBytes runs only once the folder exists and the file is missing; its exceptions pass
    // through to the caller.
    const QByteArray bytes = makeBytes();
    // Written aside and renamed, so that an interrupted fill leaves no half file to reuse.
    const fs::path part = file.native() + ".part";
    {
        // A leftover .part from an earlier run is truncated and rewritten, never renamed as it
        // was.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.constData(), bytes.size());
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + part.native());
        }
    }
    fs::rename(part, file, ec);
    if (ec) {
        throw std::runtime_error("cannot write " + file.native() + ": " + ec.message());
    }
}

struct Clip
{
    QTime start;
    int minutes;
};

} // namespace

void fillDemoCard(const fs::path& dir, const QDate& lastDay)
{
    // The clip and snapshot times of a day; each day uses the first three or four of each table.
    static const std::array<Clip, 4> Clips = {Clip{QTime(6, 30, 12), 5}, Clip{QTime(9, 15, 44), 8},
                                              Clip{QTime(12, 40, 3), 3}, Clip{QTime(17, 5, 21), 12}};
    static const std::array<QTime, 4> Shots = {QTime(7, 15, 0), QTime(10, 30, 22), QTime(14, 10, 5),
                                               QTime(18, 33, 47)};
    // i = 0, 1, 2 gives the two days before lastDay and lastDay itself, each in its own yyyyMMdd
    // folder.
    for (int i = 0; i < 3; ++i) {
        const QDate day = lastDay.addDays(i - 2);
        const fs::path dayDir = dir / day.toString(QStringLiteral("yyyyMMdd")).toStdString();
        const std::string yymmdd = day.toString(QStringLiteral("yyMMdd")).toStdString();
        // The middle day gets four clips and three shots, the other two days three clips and four
        // shots.
        const std::size_t clips = i == 1 ? 4 : 3;
        for (std::size_t c = 0; c < clips; ++c) {
            const QTime start = Clips[c].start;
            const QTime end = start.addSecs(Clips[c].minutes * 60);
            // Clips[0] starts 06:30:12 and lasts 5 minutes, giving P<yymmdd>_063012_063512.avi.
            const std::string name = "P" + yymmdd + "_" +
                                     start.toString(QStringLiteral("HHmmss")).toStdString() + "_" +
                                     end.toString(QStringLiteral("HHmmss")).toStdString() + ".avi";
            writeIfMissing(dayDir / "record000" / name, [&] {
                std::vector<QByteArray> frames;
                for (int f = 0; f < FramesPerVideo; ++f) {
                    // Frame f shows the scene f * 250 ms after start, so a clip pictures only its
                    // first 1.75 seconds.
                    frames.push_back(jpeg(scene(day, start.addMSecs(f * 1000 / FramesPerSecond))));
                }
                return mjpegAvi(frames);
            });
        }
        const std::size_t shots = i == 1 ? 3 : 4;
        for (std::size_t s = 0; s < shots; ++s) {
            const std::string name =
                "P" + yymmdd + "_" + Shots[s].toString(QStringLiteral("HHmmss")).toStdString() + ".jpg";
            writeIfMissing(dayDir / "images000" / name, [&] { return jpeg(scene(day, Shots[s])); });
        }
    }
}

} // namespace camsd::fakecam
