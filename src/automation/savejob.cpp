#include "automation/savejob.h"

#include "automation/camerasession.h"
#include "catalogue/growth.h"
#include "transfer/batch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <map>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace camsd {

QList<SaveItem> saveItems(const CameraProfile& profile, const QStringList& entries, const SaveSource& source)
{
    const Batch batch = downloadBatch(profile.address, profile.folder, entries, source.day);
    std::map<QString, GrowthRule> growth; // by day
    QList<SaveItem> items;
    for (qsizetype i = 0; i < batch.items.size(); ++i) {
        const BatchItem& b = batch.items[i];
        const GrowthRule& rule =
            growth.try_emplace(b.day, b.day, source.newestDay, source.listed, source.cameraNow).first->second;
        SaveItem item{batch.entries.value(i), b.item, b.refusal};
        // A recording that may still grow is asked about again by a later sync.
        item.item.provisional = rule.mayStillGrow(item.entry);
        items.append(item);
    }
    return items;
}

SaveJob::SaveJob(CameraSession& session, const SaveRequest& request)
    : EngineJob(session), m_transfer(transferRequest(session.profile())), m_folder(session.profile().folder),
      m_makeFolder(session.profile().makeDownloadFolder), m_request(request)
{
    m_report.items = request.items;
}

void SaveJob::start()
{
    if (const QString why = makeDayFolders(); !why.isEmpty() && m_request.needDayFolders) {
        m_report.folderError = why;
        end();
        return;
    }
    TransferRequest request = m_transfer;
    if (m_request.connections > 0) {
        request.connections = m_request.connections;
    }
    for (const SaveItem& item : std::as_const(m_request.items)) {
        request.items.append(item.item);
    }
    // So that a later sync trusts these files without asking the camera.
    request.recordSaved = true;
    // Also without items: whoever shows the run sees it start and end.
    run(request, [this](const TransferJob& job, bool cancelled) { onRun(job, cancelled); });
}

QString SaveJob::makeDayFolders()
{
    QString first;
    for (const SaveItem& s : std::as_const(m_request.items)) {
        const QString& folder = s.item.folder;
        if (isRejected(s.item) || QFileInfo(folder).isDir()) {
            continue;
        }
        QString why;
        if (m_makeFolder && !QDir().mkpath(m_folder)) {
            why = u"cannot create the folder %1"_s.arg(m_folder);
        } else if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
            // One level: a download folder that is not there is not made by the way.
            why = QString::fromLocal8Bit(std::strerror(errno));
        } else {
            m_created.append(folder);
        }
        if (!why.isEmpty() && first.isEmpty()) {
            first = u"cannot create the folder %1: %2"_s.arg(folder, why);
        }
    }
    return first;
}

void SaveJob::onRun(const TransferJob& run, bool cancelled)
{
    m_report.cancelled = cancelled;
    m_report.results = run.results();
    for (qsizetype i = 0; i < m_report.results.size(); ++i) {
        const bool ok = m_report.results[i].ok;
        ++(ok ? m_report.saved : m_report.failed);
        if (ok) {
            const WebCopyItem& item = m_report.items[i].item;
            m_report.bytesSaved += QFileInfo(item.folder + u'/' + item.fileName).size();
        }
    }
    end();
}

void SaveJob::end()
{
    // A day folder made for a save that left nothing in it would pass for a day already saved, or
    // a day without recordings; rmdir leaves one that holds anything.
    for (const QString& folder : std::as_const(m_created)) {
        QDir().rmdir(folder);
    }
    finish([this] { Q_EMIT finished(m_report); });
}

} // namespace camsd
