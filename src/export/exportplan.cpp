#include "export/exportplan.h"

#include "export/remuxer.h"

#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

QString nameOf(const QString& path)
{
    return path.section(u'/', -1);
}

// Where the clock went back during a recording: its name's end (the clock's reading after) and its
// real span, from its header.
struct ClockBack
{
    QString path;
    QDateTime nameEnd;
    RecordingSpan span;
    qint64 backMs = 0;
};

// The recording's real span when its name's end is before its start and its header says the clock
// went back (by up to three hours) rather than that it ran past midnight.
std::optional<ClockBack> clockBack(const QString& path, const RecordingSpan& named,
                                   const HeaderLength& length)
{
    const QDateTime sameDayEnd = named.end.addDays(-1);
    if (named.end.date() == named.start.date() || sameDayEnd >= named.start) {
        return std::nullopt;
    }
    const std::optional<qint64> ms = length(path);
    if (!ms || *ms <= 0) {
        return std::nullopt;
    }
    const QDateTime realEnd = named.start.addMSecs(*ms);
    const qint64 back = sameDayEnd.msecsTo(realEnd);
    constexpr qint64 MostBackMs = qint64(3) * 3600 * 1000;
    if (back <= 0 || back > MostBackMs) {
        return std::nullopt;
    }
    return ClockBack{path, sameDayEnd, RecordingSpan{named.start, realEnd}, back};
}

// The names' spans, with those recorded after a clock went back moved on by as much: then time
// order is the order they were recorded in.
QList<ExportPiece> timedPieces(const QStringList& paths, const HeaderLength& length)
{
    QList<ExportPiece> pieces;
    QList<ClockBack> backs;
    for (const QString& path : paths) {
        if (const std::optional<RecordingSpan> span = recordingSpan(path)) {
            const std::optional<ClockBack> back = clockBack(path, *span, length);
            pieces.append(ExportPiece{path, back ? back->span : *span, 0, std::nullopt});
            if (back) {
                backs.append(*back);
            }
        }
    }
    for (const ClockBack& back : std::as_const(backs)) {
        // Those that run up to it, one after the other, were recorded before the clock went back.
        QDateTime chain = back.span.start;
        QStringList before;
        for (bool found = true; found;) {
            found = false;
            for (const ExportPiece& p : std::as_const(pieces)) {
                if (p.path != back.path && p.span.end == chain && !before.contains(p.path)) {
                    before.append(p.path);
                    chain = p.span.start;
                    found = true;
                }
            }
        }
        for (ExportPiece& p : pieces) {
            if (p.path != back.path && !before.contains(p.path) && p.span.start >= back.nameEnd &&
                p.span.start.date() == back.nameEnd.date()) {
                p.span.start = p.span.start.addMSecs(back.backMs);
                p.span.end = p.span.end.addMSecs(back.backMs);
            }
        }
    }
    return pieces;
}

} // namespace

ExportPlan planExport(const QStringList& paths, const QDateTime& from, const QDateTime& to,
                      const HeaderLength& headerLength)
{
    const HeaderLength length =
        headerLength ? headerLength : [](const QString& path) -> std::optional<qint64> {
        try {
            return readStreams(path).headerMs;
        } catch (const ExportError&) {
            return std::nullopt;
        }
    };
    QList<ExportPiece> candidates;
    for (const ExportPiece& piece : timedPieces(paths, length)) {
        if (overlaps(piece.span, from, to)) {
            candidates.append(piece);
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const ExportPiece& a, const ExportPiece& b) {
        return a.span.start != b.span.start ? a.span.start < b.span.start : nameOf(a.path) < nameOf(b.path);
    });

    ExportPlan plan;
    QDateTime reached; // the end of what the pieces so far cover
    for (ExportPiece piece : candidates) {
        if (!plan.pieces.isEmpty()) {
            if (piece.span.start < reached && piece.span.end <= reached) {
                plan.covered.append(nameOf(piece.path));
                continue;
            }
            if (reached < piece.span.start) {
                plan.gaps.append(ExportGap{nameOf(plan.pieces.constLast().path), nameOf(piece.path),
                                           reached.secsTo(piece.span.start)});
            }
        }
        QDateTime begin = std::max(piece.span.start, from);
        if (!plan.pieces.isEmpty()) {
            begin = std::max(begin, reached);
        }
        piece.fromMs = piece.span.start.msecsTo(begin);
        if (to < piece.span.end) {
            piece.toMs = piece.span.start.msecsTo(to);
        }
        reached = plan.pieces.isEmpty() ? piece.span.end : std::max(reached, piece.span.end);
        plan.pieces.append(piece);
    }
    return plan;
}

QString clockText(qint64 seconds)
{
    return u"%1:%2:%3"_s.arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

std::optional<Container> containerOfName(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"mp4" || suffix == u"m4v") {
        return Container::Mp4;
    }
    if (suffix == u"mkv") {
        return Container::Matroska;
    }
    return std::nullopt;
}

QString containerRefusal(Container container, const QStringList& codecs)
{
    if (container == Container::Matroska) {
        return {};
    }
    static const QStringList InMp4 = {u"h264"_s, u"hevc"_s, u"aac"_s, u"mp3"_s};
    for (const QString& codec : codecs) {
        if (!InMp4.contains(codec)) {
            const QString what = codec == u"mjpeg" ? u"motion-JPEG video (mjpeg)"_s : codec;
            return u"MP4 does not hold %1 without re-encoding: name the file .mkv"_s.arg(what);
        }
    }
    return {};
}

} // namespace camsd
