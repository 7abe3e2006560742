// The daily auto-save of the window: about a second after it is armed, yesterday's recordings
// are listed, all ticked and handed to the batch download into their day folder.
#include "app/mainwindow.h"

#include "automation/daysave.h"
#include "automation/runlog.h"
#include "camera/address.h"
#include "common/paths.h"
#include "platform/busycursor.h"
#include "settings/folders.h"
#include "transfer/batch.h"
#include "transfer/webcopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace camsd {

void MainWindow::setUpAutoSave()
{
    bindHandler(m_autoSaveTimer, &QTimer::timeout, &MainWindow::onAutoSaveTimer);
    bindHandler(m_autoSaveButton, &QPushButton::clicked, &MainWindow::runAutoSave);
}

void MainWindow::onAutoSaveTimer()
{
    m_yesterdayKey = yesterdayKey(*m_clock);
    if (m_yesterdayKey < todayKey(*m_clock)) {
        // One arming gives at most one run.
        m_autoSaveTimer->stop();
        runAutoSave();
    }
}

void MainWindow::logAutoSave(const QString& line)
{
    const QString stamp = m_clock->now().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    const QString error = appendToLog(m_folders.state + u"camsd.log"_s, {stamp + u"  "_s + line});
    if (!error.isEmpty()) {
        // No one may be there to read it, but the window is the only place left.
        setListNote(error);
    }
}

// The end of an auto-save run that handed no batch over (or whose batch ended): the tally, and
// the exit status that tells a scheduler whether the day was saved.
void MainWindow::endAutoSave(const QString& why)
{
    if (!why.isEmpty()) {
        logAutoSave(why);
    }
    logAutoSave(u"auto-save of %1 ended: saved %2, failed %3"_s.arg(m_autoSaveDay)
                    .arg(m_autoSaved)
                    .arg(m_autoFailed));
    if (m_autoFailed > 0 || !why.isEmpty()) {
        m_exitStatus = 1;
    }
}

void MainWindow::runAutoSave()
{
    BusyCursor cursor;
    // Until the batch is handed over, an end of the run (early return or error) must not leave
    // the auto-close rule armed for a later download.
    bool handedOver = false;
    struct EndOfRun
    {
        MainWindow* form;
        const bool& handedOver;
        ~EndOfRun()
        {
            if (!handedOver) {
                form->m_autoRunActive = false;
            }
        }
    } endOfRun{this, handedOver};

    m_autoSaveDay = m_yesterdayKey;
    m_autoSaved = 0;
    m_autoFailed = 0;
    logAutoSave(u"auto-save started for the day %1 from %2"_s.arg(m_autoSaveDay, m_addressField->text()));

    const DaySave save = prepareDaySave(*m_engine, cameraRequest(), m_addressField->text(),
                                        m_folderField->text(), m_autoSaveDay, m_folders.cache);
    // Only yesterday's recordings are saved: without yesterday's index the rows in the list belong
    // to another day, and a copy that was not fetched now may be an older one.
    if (!save.index.fetch.ok) {
        const QString why = u"cannot fetch the index of %1: %2"_s.arg(m_autoSaveDay, save.index.fetch.error);
        // The rows stay as they were (they are not the day's), with the reason under them.
        setListNote(tr("Auto save: %1").arg(why));
        endAutoSave(why);
        return;
    }
    showEntries(save.index.entries);
    m_autoRunActive = true;

    const QString directory = withTrailingSeparator(m_folderField->text());
    m_folderField->setText(directory);
    const QString& dayFolder = save.dayFolder;
    // A folder text that is not an absolute path would put the day folder wherever the process
    // happens to be: it is refused like a folder that cannot be made, also when such a day
    // folder happens to be there (the Download refuses it as well).
    // The default folder is the program's own and is made on first use; a folder the user named
    // must be there (a share that is not mounted is not replaced by a local folder).
    const bool ownFolder = directory == defaultDownloadFolder(m_folders.config);
    if (save.folderUsable && QFileInfo(dayFolder).isDir()) {
        cursor.restore();
        if (!m_messages->question(
                this, tr("The folder %1 exists already; start the download all the same?").arg(dayFolder))) {
            logAutoSave(u"the day folder %1 exists; not saving into it, as answered"_s.arg(dayFolder));
            endAutoSave({});
            return;
        }
    } else if (!save.folderUsable || !(ownFolder ? QDir().mkpath(dayFolder) : QDir().mkdir(dayFolder))) {
        endAutoSave(u"cannot create the day folder %1"_s.arg(dayFolder));
        throw std::runtime_error(QString(u"Cannot create \""_s + dayFolder + u"\" !"_s).toStdString());
    }
    QCoreApplication::processEvents();

    m_selection->setChecked(0, true);
    onRowChecked(0);
    startDownload(save.batch, save.index.entries);
    // A day without recordings gives a batch without items, whose end no completion reports.
    handedOver = !save.batch.items.isEmpty();
    if (!handedOver) {
        endAutoSave({});
    }
}

} // namespace camsd
