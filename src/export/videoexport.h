#pragma once
// One video file from the saved recordings of a time window: found in the download folder, joined
// by the remuxer into a temporary file beside the target, which takes the target's name only once
// it is whole.
#include "export/exportplan.h"
#include "export/remuxer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace camsd {

// The recordings (P*.avi) in the day folders of folder that may hold a recording of [from, to): a
// recording lies in the folder of the day it starts on and may run into the next day.
QStringList savedRecordings(const QString& folder, const QDateTime& from, const QDateTime& to);

struct ExportProgress
{
    int piece = 0; // 1-based
    int pieces = 0;
    QString name; // of the recording being read
    qint64 done = 0;
    qint64 size = -1; // of its file; -1: unknown
};

// A recording of the plan that is not joined: it is not whole, or not an AVI with video.
struct LeftOutPart
{
    QString name;
    QString reason;
};

struct ExportHooks
{
    std::function<void(const ExportProgress&)> progress;
    std::function<bool()> stop; // asked now and then; true ends the export with nothing written
    std::function<void(const LeftOutPart&)> leftOut; // as each is found, before anything is written
};

struct ExportResult : RemuxTotals
{
    QList<LeftOutPart> leftOut;
    SoundPlan sound;
};

// "sound converted from pcm_mulaw to pcm_s16le" when the sound was converted; empty when it was
// copied or there was none.
QString conversionNote(const SoundPlan& sound);

// Writes the plan's pieces as one video into target, whose extension names the container
// (containerOfName). Each piece is checked first as verify checks it, and one that fails is left
// out. An existing target is never replaced; on any error, and when the pieces give no frame,
// nothing is left under its name, nor the temporary file. Throws ExportError.
ExportResult exportVideo(const ExportPlan& plan, const QString& target, const ExportHooks& hooks = {});

// Removes the temporary files of exports into folder that were killed: a live export holds a lock
// on its own.
void removeAbandonedExports(const QString& folder);

} // namespace camsd
