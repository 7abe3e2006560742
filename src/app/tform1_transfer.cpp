// The transfer handlers of the window: download, preview and the engine's events.
#include "app/tform1.h"

#include "common/paths.h"
#include "platform/busycursor.h"
#include "platform/progressdialog.h"
#include "transfer/batch.h"
#include "transfer/webcopy.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace camsd {

struct PreviewRun
{
    bool ended = false; // false: the wait was broken off because the program ends
    bool cancelled = false;
    bool ok = false; // the file arrived
    QString error;   // why it did not
};

namespace {

// Sleeps in the event loop until no run is queued or in progress. False when the loop was told
// to quit (the program ends) first.
bool waitUntilIdle(WebCopy& engine)
{
    while (engine.isBusy()) {
        QEventLoop loop;
        bool woken = false;
        QObject::connect(&engine, &WebCopy::runFinished, &loop, [&] {
            woken = true;
            loop.quit();
        });
        loop.exec();
        if (!woken) {
            return false;
        }
    }
    return true;
}

// Runs item as a run of its own and sleeps in the event loop until that run has ended. It is
// queued only once the engine is idle, so that the next run to finish is this one: a run started
// earlier (a download, a listing's index) neither ends this wait nor is disturbed by it.
PreviewRun runPreview(WebCopy& engine, TransferRequest request, const WebCopyItem& item)
{
    PreviewRun run;
    if (!waitUntilIdle(engine)) {
        return run;
    }
    QEventLoop loop;
    // The engine is idle: the next file-done is this run's.
    bool done = false;
    QObject::connect(&engine, &WebCopy::fileDone, &loop, [&](int, bool ok, int, const QString& error) {
        if (!done) {
            done = true;
            run.ok = ok;
            run.error = error;
        }
    });
    QObject::connect(&engine, &WebCopy::runFinished, &loop, [&](bool cancelled) {
        if (!run.ended) {
            run.ended = true;
            run.cancelled = cancelled;
            loop.quit();
        }
    });
    request.items = {item};
    engine.start(request);
    loop.exec();
    return run;
}

} // namespace

void TForm1::setUpTransfers()
{
    m_progress = new ProgressDialog(*WebCopy1, this);
    bindHandler(Download_AdvGlowButton, &QPushButton::clicked, &TForm1::Download_AdvGlowButtonClick);
    bindHandler(Play_AdvGlowButton, &QPushButton::clicked, &TForm1::Play_AdvGlowButtonClick);
    bindHandler(AdvGlowButton3, &QPushButton::clicked, &TForm1::AdvGlowButton3Click);
    bindHandler(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    bindHandler(WebCopy1, &WebCopy::copyCancel, &TForm1::WebCopy1CopyCancel);
    connect(WebCopy1, &WebCopy::fileDone, this, [this](int index, bool ok, int, const QString& error) {
        guarded([&] { WebCopy1FileDone(index, ok, error); });
    });
}

void TForm1::Download_AdvGlowButtonClick()
{
    const QString directory = withTrailingSeparator(AdvDirectoryEdit1->text());
    AdvDirectoryEdit1->setText(directory);
    QStringList entries;
    for (const int row : Selection->checkedRows()) {
        entries.append(Selection->text(row));
    }
    startDownload(downloadBatch(IPURL_AdvEdit->text(), directory, entries), entries);
}

void TForm1::startDownload(const Batch& batch, const QStringList& entries)
{
    TransferDone = false;
    TransferCancelled = false;
    m_runEntries = entries;
    m_runRefusals.clear();
    TransferRequest request = cameraRequest(true);
    for (const BatchItem& b : batch.items) {
        request.items.append(b.item);
        m_runRefusals.append(b.refusal);
        DayDir = b.dayFolder;
        // One level; should it fail, the engine makes the whole path when it writes the file.
        if (!isRejected(b.item) && !QFileInfo(b.item.TargetDir).isDir()) {
            QDir().mkdir(b.item.TargetDir);
        }
    }
    m_progress->setNextRunEntries(entries, m_runRefusals);
    // Also without items: the dialog of the empty run opens and closes.
    WebCopy1->start(request);
}

void TForm1::WebCopy1FileDone(int idx, bool ok, const QString& error)
{
    if (AutoRunActive) {
        const QString entry = m_runEntries.value(idx);
        if (ok) {
            ++m_autoSaved;
            logAutoSave(u"saved "_s + entry);
        } else {
            ++m_autoFailed;
            const QString refusal = m_runRefusals.value(idx);
            logAutoSave(refusal.isEmpty() ? u"failed %1: %2"_s.arg(entry, error)
                                          : refusalMessage(entry, refusal));
        }
    }
    // The last item of a run that holds every recording row ends an unattended run.
    if (AutoRunActive && Selection->rowCount() == idx + 2) {
        AutoRunActive = false;
        endAutoSave({});
        if (Close_CheckBox->isChecked()) {
            // The program ends: failures are in camsd.log and the exit status, not in a dialog
            // that would keep it running.
            m_progress->closeAtEnd();
            close();
        }
    }
    TransferDone = true;
}

void TForm1::WebCopy1CopyCancel()
{
    if (AutoRunActive) {
        endAutoSave(u"the auto-save was cancelled"_s);
    }
    AutoRunActive = false;
    TransferDone = true;
    TransferCancelled = true;
    // The hourglass of a preview or auto-save in progress turns to the arrow; its owner still
    // takes it back.
    if (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::changeOverrideCursor(Qt::ArrowCursor);
    }
    QCoreApplication::processEvents();
}

void TForm1::Play_AdvGlowButtonClick()
{
    TransferDone = false;
    TransferCancelled = false;

    for (int row = 1; row < Selection->rowCount(); ++row) {
        BusyCursor cursor;
        Selection->setClickIndex(row);
        if (!Selection->isChecked(row)) {
            continue;
        }
        const WebCopyItem item =
            previewItem(IPURL_AdvEdit->text(), Selection->text(row), WorkDir, AVIJPG_Checkbox->isChecked());
        const PreviewRun run = fetchPreview(item, Selection->text(row));
        if (!run.ended) {
            return;
        }
        TransferDone = false;
        // A cancelled transfer leaves an earlier preview in place, which is not what was asked for.
        if (run.cancelled || !run.ok) {
            return;
        }
        cursor.arrow();
        if (AVIJPG_Checkbox->isChecked()) {
            const QString picture = WorkDir + u"Tarvonex.jpg"_s;
            if (QFileInfo::exists(picture)) {
                ImageEnView1->loadFromFileJpeg(picture);
                ImageEnView1->setVisible(true);
                ImageEnView1->repaint();
            }
            return;
        }
        const QString video = WorkDir + u"Tarvonex.avi"_s;
        // One message for a Play without a player, not one for every ticked row.
        if (QFileInfo::exists(video) &&
            !shell_->openAndWait(video, QFileInfo(Selection->text(row)).fileName())) {
            return;
        }
    }
}

PreviewRun TForm1::fetchPreview(const WebCopyItem& item, const QString& entry)
{
    // An older preview must never be shown as this one: gone before the fetch, whatever its end.
    QFile::remove(WorkDir + u"Tarvonex.jpg"_s);
    QFile::remove(WorkDir + u"Tarvonex.avi"_s);
    PreviewRun run = runPreview(*WebCopy1, cameraRequest(true), item);
    if (run.ended && !run.ok) {
        // The file is gone, so this empties the view: it must not show the older picture either.
        ImageEnView1->loadFromFileJpeg(WorkDir + u"Tarvonex.jpg"_s);
        ImageEnView1->update();
    }
    if (run.ended && !run.cancelled && !run.ok) {
        const QString reason = isRejected(item) ? u"its address would leave the camera"_s : run.error;
        messages_->error(this, u"The preview of %1 could not be fetched: %2"_s.arg(entry, reason));
    }
    return run;
}

void TForm1::AdvGlowButton3Click()
{
    const int rows = Selection->rowCount();
    // Also when the list was rebuilt shorter since ClickIndex was set.
    const auto following = [rows](int row) { return row + 1 >= rows || row + 1 < 1 ? 1 : row + 1; };
    int row = following(Selection->clickIndex());
    BusyCursor cursor;
    bool found = false;
    for (int looked = 0; looked < rows - 1; ++looked) {
        if (Selection->isChecked(row)) {
            found = true;
            break;
        }
        row = following(row);
    }
    Selection->setClickIndex(row);
    if (!found) {
        return;
    }
    const WebCopyItem item =
        previewItem(IPURL_AdvEdit->text(), Selection->text(row), WorkDir, AVIJPG_Checkbox->isChecked());
    const PreviewRun run = fetchPreview(item, Selection->text(row));
    if (!run.ended || run.cancelled || !run.ok) {
        return;
    }
    // In video mode no picture arrived: the view is then empty rather than showing an older one.
    ImageEnView1->loadFromFileJpeg(WorkDir + u"Tarvonex.jpg"_s);
    ImageEnView1->setVisible(true);
    ImageEnView1->repaint();
}

void TForm1::Timer1Timer()
{
    Timer1->stop();
    TransferDone = true;
}

} // namespace camsd
