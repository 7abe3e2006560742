#include "automation/daysave.h"

#include "automation/camerasession.h"
#include "catalogue/dayindex.h"
#include "common/daykey.h"
#include "common/paths.h"
#include "transfer/manifest.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

using End = DaySaveReport::End;

// What of the day is fetched, after what is known to be whole was left out.
struct Plan
{
    QList<SaveItem> items;
    int overwrites = 0;     // items whose local file is there and will be replaced
    ManifestWriter vouched; // files the camera confirmed once their day was over
};

// A local file is there under the item's name (a link or anything else counts: it would be replaced).
bool isThere(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

class DaySaveJob::Steps
{
public:
    Steps(DaySaveJob& job, CameraSession& session, const DaySaveRequest& rq, DaySaveHooks& hooks)
        : m_job(job), m_session(session), m_engine(session.engine()), m_profile(session.profile()), m_rq(rq),
          m_hooks(hooks)
    {
    }

    void start();
    void cancel();
    const DaySaveReport& report() const { return m_report; }

private:
    void listSnapshots();
    void onLists();
    void planNext();
    const SavedFiles& recordOf(const WebCopyItem& item);
    // Whether the record vouches for item's local file; false: the camera is asked first.
    bool knownWhole(const WebCopyItem& item, SavedState& state);
    // Asks the camera about item's size, then carries on with then.
    void askSize(const WebCopyItem& item, std::function<void(const SizeResult&)> then);
    void onSize(qint64 size, SavedState state);
    void onDamagedSize(const SizeResult& size, const CameraVersion& noted);
    void plan(const SaveItem& item, bool overwrite);
    void afterPlan();
    void onAnswer(bool overwrite);
    bool stopped() { return m_cancelled || m_hooks.stopRequested(); }
    void onBatch(const SaveReport& batch);
    void end(End how, const QString& why = {});
    // Carries on with then(job) once job has finished.
    void await(TransferJob* job, std::function<void(const TransferJob&)> then);

    DaySaveJob& m_job;
    CameraSession& m_session;
    WebCopy& m_engine;
    const CameraProfile m_profile; // as the run started
    const DaySaveRequest m_rq;
    DaySaveHooks& m_hooks;
    DaySaveReport m_report;
    QString m_folder;
    QList<SaveItem> m_items; // of the day's entries, those the request accepts
    qsizetype m_next = 0;    // the item to plan next
    Plan m_plan;
    std::map<QString, SavedFiles> m_records;
    bool m_cancelled = false;
    bool m_asking = false;       // an overwrite question is open
    QPointer<QObject> m_current; // the job the run waits for
};

void DaySaveJob::Steps::await(TransferJob* job, std::function<void(const TransferJob&)> then)
{
    m_current = job;
    QObject::connect(job, &TransferJob::finished, &m_job, [job, then = std::move(then)] { then(*job); });
}

void DaySaveJob::Steps::start()
{
    m_folder = withTrailingSeparator(m_profile.folder);
    m_report.dayFolder = m_folder + m_rq.day;
    if (!includesVideos(m_rq.media)) {
        listSnapshots();
        return;
    }
    DayListJob* index = m_session.listDay(m_rq.day);
    m_current = index;
    QObject::connect(index, &DayListJob::finished, &m_job, [this](const DayIndexFetch& fetched) {
        m_report.index = fetched;
        m_current.clear();
        if (includesSnapshots(m_rq.media) && !m_cancelled) {
            listSnapshots();
        } else {
            onLists();
        }
    });
}

void DaySaveJob::Steps::listSnapshots()
{
    DaySnapshotsJob* snapshots = m_session.listSnapshots(m_rq.day);
    m_current = snapshots;
    QObject::connect(snapshots, &DaySnapshotsJob::finished, &m_job, [this](const DaySnapshots& read) {
        m_report.snapshots = read;
        onLists();
    });
}

void DaySaveJob::Steps::cancel()
{
    m_cancelled = true;
    if (m_asking) {
        return; // the answer's arrival ends the run
    }
    if (auto* size = qobject_cast<TransferJob*>(m_current.data())) {
        size->cancel();
    } else if (auto* job = qobject_cast<SessionJob*>(m_current.data())) {
        job->cancel();
    }
}

void DaySaveJob::Steps::onLists()
{
    m_current.clear();
    const bool videos = includesVideos(m_rq.media);
    const bool snapshots = includesSnapshots(m_rq.media);
    const bool indexRead = videos && m_report.index.fetch.ok;
    const bool snapshotsRead = snapshots && m_report.snapshots.ok();
    if (m_cancelled && (indexRead != videos || snapshotsRead != snapshots)) {
        end(End::Cancelled);
        return;
    }
    if (!indexRead && !snapshotsRead) {
        end(End::NoIndex, videos ? m_report.index.error.detail : m_report.snapshots.error.detail);
        return;
    }
    QStringList dayEntries;
    if (indexRead) {
        m_hooks.indexFetched(m_report.index.entries);
        dayEntries = m_report.index.entries;
    }
    if (snapshotsRead) {
        dayEntries += m_report.snapshots.entries;
    }
    QStringList entries = dayEntries;
    if (m_rq.accepts) {
        entries.removeIf([&](const QString& entry) { return !m_rq.accepts(entry); });
    }
    if (!isUsableDownloadFolder(m_folder)) {
        // A folder text that is not an absolute path would put the day folder wherever the process
        // happens to be.
        m_report.failed = int(entries.size());
        end(End::NoFolder,
            u"cannot create the folder %1: the download folder \"%2\" is not an absolute path"_s.arg(
                m_report.dayFolder, m_profile.folder));
        return;
    }
    // The camera's clock from whichever list carried a Date (the newer, when both did): a listing
    // page without one (a small server's CGI) must not hide the index's.
    const QDateTime indexDate = indexRead ? m_report.index.fetch.serverDate : QDateTime();
    const QDateTime pageDate = snapshotsRead ? m_report.snapshots.fetch.serverDate : QDateTime();
    const QDateTime cameraNow =
        !pageDate.isValid() || (indexDate.isValid() && indexDate > pageDate) ? indexDate : pageDate;
    // An index may name a recording twice: one item, one entry.
    m_items = saveItems(m_profile, entries, {m_rq.day, dayEntries, m_rq.newestDay, cameraNow});
    planNext();
}

void DaySaveJob::Steps::planNext()
{
    for (; m_next < m_items.size(); ++m_next) {
        const SaveItem& next = m_items[m_next];
        const WebCopyItem& item = next.item;
        if (isRejected(item)) {
            ++m_report.failed;
            m_hooks.itemRefused(refusalMessage(next.entry, next.refusal));
            continue;
        }
        const QString path = item.folder + u'/' + item.fileName;
        SavedState state = SavedState::Unknown;
        const bool there = isThere(path);
        // A file damaged on the camera stays there until the camera has another version of it.
        const std::optional<CameraVersion> damaged =
            !there && m_rq.skipSaved ? recordOf(item).damagedOnCamera(item.fileName) : std::nullopt;
        if (!there && !damaged) {
            plan(next, false);
        } else if (there && !m_rq.skipSaved) {
            plan(next, true);
        } else if (damaged || !knownWhole(item, state)) {
            if (stopped()) {
                end(End::Cancelled);
                return;
            }
            if (damaged) {
                askSize(item,
                        [this, noted = *damaged](const SizeResult& size) { onDamagedSize(size, noted); });
            } else {
                askSize(item, [this, state](const SizeResult& size) { onSize(size.size, state); });
            }
            return;
        }
    }
    afterPlan();
}

void DaySaveJob::Steps::askSize(const WebCopyItem& item, std::function<void(const SizeResult&)> then)
{
    const TransferRequest t = transferRequest(m_profile);
    await(m_engine.checkSize(item.url, t.user, t.password, t.limits, t.tls),
          [this, then = std::move(then)](const TransferJob& job) {
              m_report.sizesUnknown = m_report.sizesUnknown || job.sizeResult().sizeUnknown;
              then(job.sizeResult());
          });
}

const SavedFiles& DaySaveJob::Steps::recordOf(const WebCopyItem& item)
{
    return m_records.try_emplace(item.folder, item.folder, item.url).first->second;
}

bool DaySaveJob::Steps::knownWhole(const WebCopyItem& item, SavedState& state)
{
    state = recordOf(item).state(item.fileName);
    // The record vouches without a request for a recording that has stopped growing; anything else
    // is asked about.
    if (state == SavedState::Complete && !m_rq.verify && !item.provisional) {
        ++m_report.skipped;
        return true;
    }
    return false;
}

void DaySaveJob::Steps::onSize(qint64 size, SavedState state)
{
    const WebCopyItem& item = m_items[m_next].item;
    const QFileInfo local(item.folder + u'/' + item.fileName);
    if (!local.isSymLink() && local.isFile() && size >= 0 && size == local.size()) {
        ++m_report.skipped;
        if (!item.provisional && state != SavedState::Complete) {
            m_plan.vouched.add(item.url, item.folder, item.fileName, local.size(),
                               local.lastModified().toMSecsSinceEpoch());
        }
    } else {
        plan(m_items[m_next], true);
    }
    ++m_next;
    planNext();
}

void DaySaveJob::Steps::onDamagedSize(const SizeResult& size, const CameraVersion& noted)
{
    if (size.size >= 0 && CameraVersion{size.size, size.validator} == noted) {
        ++m_report.damagedOnCamera;
    } else {
        plan(m_items[m_next], false);
    }
    ++m_next;
    planNext();
}

void DaySaveJob::Steps::plan(const SaveItem& item, bool overwrite)
{
    m_plan.items.append(item);
    if (overwrite) {
        ++m_plan.overwrites;
    }
}

void DaySaveJob::Steps::afterPlan()
{
    m_plan.vouched.flush();
    if (m_plan.items.isEmpty()) {
        end(End::Done);
        return;
    }
    if (m_plan.overwrites == 0) {
        onAnswer(true);
        return;
    }
    m_asking = true;
    // The job is gone when the session is: an answer that comes after that is no one's.
    m_hooks.confirmOverwrite(m_report.dayFolder, m_plan.overwrites,
                             [this, job = QPointer<DaySaveJob>(&m_job)](bool overwrite) {
                                 if (job && m_asking) {
                                     m_asking = false;
                                     onAnswer(overwrite);
                                 }
                             });
}

void DaySaveJob::Steps::onAnswer(bool overwrite)
{
    if (!overwrite) {
        end(End::Declined);
        return;
    }
    if (stopped()) {
        end(End::Cancelled);
        return;
    }
    SaveJob* save = m_session.save({m_plan.items, m_rq.connections, true});
    m_current = save;
    QObject::connect(save, &SaveJob::progress, &m_job,
                     [this](const TransferProgress& p) { m_hooks.progress(p); });
    QObject::connect(save, &SaveJob::connectionsReduced, &m_job,
                     [this](int fewer) { m_hooks.connectionsReduced(fewer); });
    QObject::connect(save, &SaveJob::finished, &m_job, [this](const SaveReport& report) { onBatch(report); });
    // Not before the day folder is there: a day that cannot have one shows no run.
    QObject::connect(save, &SaveJob::launching, &m_job, [this, save] {
        QStringList entries;
        for (const SaveItem& item : std::as_const(m_plan.items)) {
            entries.append(item.entry);
        }
        m_hooks.batchStarted(*save, entries);
    });
}

void DaySaveJob::Steps::onBatch(const SaveReport& batch)
{
    if (!batch.folderError.isEmpty()) {
        m_report.failed += int(m_plan.items.size());
        end(End::NoFolder, batch.folderError);
        return;
    }
    m_report.saved += batch.saved;
    m_report.failed += batch.failed;
    m_report.bytesSaved += batch.bytesSaved;
    for (qsizetype i = 0; i < batch.results.size(); ++i) {
        const WebCopyFileResult& r = batch.results[i];
        const QString& entry = m_plan.items[i].entry;
        if (r.ok) {
            m_report.validators[entry] = r.validator;
        }
        m_hooks.itemDone(entry, r.ok, r.error);
    }
    end(batch.results.size() < m_plan.items.size() ? End::Cancelled : End::Done);
}

void DaySaveJob::Steps::end(End how, const QString& why)
{
    m_report.end = how;
    m_report.why = why;
    m_current.clear();
    m_job.finish([this] { Q_EMIT m_job.finished(m_report); });
}

DaySaveJob::DaySaveJob(CameraSession& session, const DaySaveRequest& request, DaySaveHooks& hooks)
    : SessionJob(&session), m_steps(std::make_unique<Steps>(*this, session, request, hooks))
{
}

DaySaveJob::~DaySaveJob() = default;

void DaySaveJob::start()
{
    m_steps->start();
}

void DaySaveJob::cancel()
{
    if (!isFinished()) {
        m_steps->cancel();
    }
}

const DaySaveReport& DaySaveJob::result() const
{
    return m_steps->report();
}

} // namespace camsd
