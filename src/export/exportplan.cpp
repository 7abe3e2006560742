#include "export/exportplan.h"

#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

QString nameOf(const QString& path)
{
    return path.section(u'/', -1);
}

} // namespace

ExportPlan planExport(const QStringList& paths, const QDateTime& from, const QDateTime& to)
{
    QList<ExportPiece> candidates;
    for (const QString& path : paths) {
        const std::optional<RecordingSpan> span = recordingSpan(path);
        if (span && overlaps(*span, from, to)) {
            candidates.append(ExportPiece{path, *span, 0, std::nullopt});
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
