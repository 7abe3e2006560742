/*
 * Drives "export ticked as one video". allowed gates the action on a ticked video and an idle
 * camera. exportTicked requires every ticked video to be saved locally already, then asks the view
 * for a target. start checks everything again once the answer comes, plans over the recordings'
 * combined time, takes the download folder's lock and launches an ExportJob whose progress reaches
 * the view. onFinished ends the job through stop and reports the outcome. m_job is a QPointer, so
 * it reads null once the job object is deleted, and allowed refuses a second export while it is
 * set.
 */
#include "app/exportcontroller.h"

#include "automation/camerasession.h"
#include "catalogue/recordingspan.h"
#include "export/exportjob.h"
#include "export/exportplan.h"
#include "transfer/batch.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

bool isVideo(const QString& entry)
{
    // Only names ending ".avi", in any case, count: "0101.AVI" does, "0101.jpg" does not.
    return entry.endsWith(u".avi"_s, Qt::CaseInsensitive);
}

} // namespace

ExportController::ExportController(ExportView& view, const CameraSession& session, QObject* parent)
    : QObject(parent), m_view(view), m_session(session)
{
}

ExportController::~ExportController() = default;

bool ExportController::allowed() const
{
    if (m_view.cameraBusy() || m_job) {
        return false;
    }
    const QStringList ticked = m_view.tickedEntries();
    return std::any_of(ticked.begin(), ticked.end(), isVideo);
}

ExportController::TickedVideos ExportController::tickedVideos() const
{
    QStringList entries = m_view.tickedEntries();
    // downloadBatch then gives the local folder and the file name under which each remaining video
    // would be saved.
    entries.removeIf([](const QString& entry) { return !isVideo(entry); });
    TickedVideos ticked;
    const CameraProfile& profile = m_session.profile();
    const Batch batch = downloadBatch(profile.address, profile.folder, entries);
    for (const BatchItem& b : batch.items) {
        // An item without a file name of its own falls back to the last segment of its URL, e.g.
        // ".../sd/0101.avi" gives "0101.avi".
        const QString name = b.item.fileName.isEmpty() ? b.item.url.section(u'/', -1) : b.item.fileName;
        const QString path = QDir(b.item.folder).filePath(name);
        // A rejected item or a missing file counts as unsaved; a single one then blocks the whole
        // export.
        if (!isRejected(b.item) && QFileInfo(path).isFile()) {
            ticked.saved.append(path);
            if (ticked.day.isEmpty()) {
                ticked.day = b.day;
            }
        } else {
            ++ticked.unsaved;
        }
    }
    return ticked;
}

void ExportController::exportTicked()
{
    if (!allowed()) {
        return;
    }
    const TickedVideos ticked = tickedVideos();
    if (ticked.unsaved > 0) {
        m_view.showInfo(tr("Not saved in the download folder yet: %n of the ticked recordings. "
                           "Download them first, then export.",
                           nullptr, ticked.unsaved));
        return;
    }
    // The suggestion sits in the download folder and is named after the first saved recording's
    // day, as DAY.mkv.
    m_view.askExportFile(QDir(m_session.profile().folder).filePath(ticked.day + u".mkv"_s),
                         [this](const QString& file) { start(file); });
}

void ExportController::start(const QString& file)
{
    // The ticks, the folder or a run may have changed while the question was open.
    if (!allowed()) {
        return;
    }
    const TickedVideos ticked = tickedVideos();
    if (ticked.unsaved > 0 || ticked.saved.isEmpty()) {
        return;
    }
    // The same planner as a time window's export, over the ticked recordings' whole time.
    QDateTime from, to;
    // from and to widen to the earliest start and latest end among recordings whose span can be
    // read; if none can, both stay invalid.
    for (const QString& path : ticked.saved) {
        if (const std::optional<RecordingSpan> span = recordingSpan(path)) {
            from = from.isValid() ? std::min(from, span->start) : span->start;
            to = to.isValid() ? std::max(to, span->end) : span->end;
        }
    }
    const ExportPlan plan = planExport(ticked.saved, from, to);
    if (plan.pieces.isEmpty()) {
        m_view.showError(tr("No ticked recording tells its time in its name: nothing to export."));
        return;
    }
    // Held to the end, as the command line's export holds it: a clear must not take a recording
    // being read.
    const QString folder = m_session.profile().folder;
    FolderLock lock(folder);
    // The lock is tried only when the folder exists. On refusal the lock's own message is
    // preferred, with a generic busy one when it gives none.
    if (QFileInfo(folder).isDir() && lock.tryLock() != LockState::Held) {
        m_view.showError(lock.errorString().isEmpty()
                             ? tr("Another run is saving into %1: export once it is done.")
                                   .arg(QDir::toNativeSeparators(folder))
                             : lock.errorString());
        return;
    }
    const QString target = QFileInfo(file).absoluteFilePath();
    // The lock moves into the job, so it stays held for the export's whole run.
    m_job = ExportJob::start(plan, target, this, std::move(lock));
    // The Cancel handler holds its own copy of the pointer, so a press after the job is gone does
    // nothing.
    m_view.showExportProgress([job = m_job] {
        if (job) {
            job->cancel();
        }
    });
    connect(m_job, &ExportJob::progress, this,
            [this](const ExportProgress& p) { m_view.exportProgress(exportPermille(p), p.name); });
    connect(m_job, &ExportJob::finished, this,
            [this, plan, target](const ExportOutcome& outcome) { onFinished(plan, target, outcome); });
}

void ExportController::stop()
{
    if (ExportJob* job = m_job.data()) {
        // Nothing more reaches the view; the job ends on its own once its thread has.
        job->disconnect(this);
        // Connections to this controller were dropped first, so the wait brings no late progress
        // or finished call into the view.
        job->cancelAndWait();
        m_job.clear();
    }
    m_view.hideExportProgress();
}

void ExportController::onFinished(const ExportPlan& plan, const QString& target, const ExportOutcome& outcome)
{
    // stop clears m_job and hides the progress before any message appears, so allowed passes
    // again.
    stop();
    if (outcome.error.kind == Error::Kind::Cancelled) {
        m_view.setListNote(tr("Export cancelled: nothing written"));
        return;
    }
    if (outcome.error.failed()) {
        m_view.showError(tr("The export failed, nothing was written: %1").arg(outcome.error.detail));
        return;
    }
    QStringList lines{tr("Wrote %1").arg(QDir::toNativeSeparators(target)),
                      tr("%n recording(s), %1 s, %2 frames", nullptr, int(plan.pieces.size()))
                          .arg(double(outcome.totals.durationMs) / 1000.0, 0, 'f', 1)
                          .arg(outcome.totals.frames)};
    if (outcome.totals.sound.way == SoundPlan::Way::Convert) {
        lines.append(tr("Sound converted from %1 to %2")
                         .arg(outcome.totals.sound.from.join(u", "_s), outcome.totals.sound.to));
    }
    for (const ExportGap& gap : plan.gaps) {
        lines.append(tr("Gap of %1 between %2 and %3").arg(clockText(gap.seconds), gap.before, gap.after));
    }
    for (const QString& name : plan.covered) {
        lines.append(tr("Left out %1: the recording before it covers its time").arg(name));
    }
    for (const LeftOutPart& part : outcome.totals.leftOut) {
        lines.append(tr("Left out %1: %2").arg(part.name, part.reason));
    }
    // Parts the check left out are a fault of the video: said as an error.
    if (!outcome.totals.leftOut.isEmpty()) {
        m_view.showError(lines.join(u'\n'));
        return;
    }
    m_view.showInfo(lines.join(u'\n'));
}

} // namespace camsd
