#pragma once
// A window on fakes with the real engine against fakecam, for the download and preview tests.
#include "app/fakes.h"
#include "automation/folderlock.h"

#include "platform/progressdialog.h"
#include "platform/shell.h"
#include "support/card.h"
#include "support/fakecam.h"
#include "support/files.h"
#include "support/jobs.h"
#include "support/printers.h"
#include "transfer/manifest.h"
#include "transfer/webcopy.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace camsd::transfertest {

using namespace Qt::StringLiterals;

inline const QString Day = u"20261211"_s;
inline const QString OtherDay = u"20261210"_s;
inline const QString Credit = u"file:///camsd/README.md"_s;
inline constexpr int Bound = 60000; // ms; generous, for a loaded machine

inline QString fileName(const QString& serverPath)
{
    return serverPath.mid(serverPath.lastIndexOf(u'/') + 1);
}

// The files below dir as filesBelow gives them, without the folders' records of saved files and
// the download folder's lock file, after checking that each folder's record vouches for every file in it:
// what the window saved is trusted by a later sync (the last recording of a day that may still be
// recorded only provisionally, which the sync asks about again).
inline QStringList savedBelow(const QString& dir)
{
    QStringList files;
    for (const QString& path : filesBelow(dir)) {
        const QFileInfo file(dir + u'/' + path);
        if (file.fileName() == ManifestName || path == QLatin1StringView(FolderLock::FileName)) {
            continue;
        }
        EXPECT_NE(SavedFiles(file.absolutePath()).state(file.fileName()), SavedState::Unknown)
            << path.toStdString();
        files << path;
    }
    return files;
}

// What the engine told the window, as the window saw it.
struct EngineEvents
{
    QObject context;    // the connections end with the record
    QStringList events; // "started N shown|hidden", "done I ok|failed", "cancel", "finished|cancelled"
    QList<int> done;
    QList<int> succeeded;

    EngineEvents(WebCopy& engine, const ProgressDialog& dialog)
    {
        forEveryJob(engine, &context, [this, &dialog](TransferJob& job) {
            QObject::connect(&job, &TransferJob::started, &context, [this, &dialog](int items) {
                events << u"started %1 %2"_s.arg(items).arg(dialog.isVisible() ? u"shown"_s : u"hidden"_s);
            });
            QObject::connect(&job, &TransferJob::itemDone, &context,
                             [this](int index, const WebCopyFileResult& r) {
                                 events << u"done %1 %2"_s.arg(index).arg(r.ok ? u"ok"_s : u"failed"_s);
                                 done << index;
                                 if (r.ok) {
                                     succeeded << index;
                                 }
                             });
            QObject::connect(&job, &TransferJob::finished, &context, [this, &dialog](bool cancelled) {
                events << (cancelled ? u"cancelled "_s : u"finished "_s) +
                              (dialog.isVisible() ? u"shown"_s : u"hidden"_s);
            });
        });
        QObject::connect(&dialog, &ProgressDialog::copyCancel, &context, [this] { events << u"cancel"_s; });
    }
};

// Counts the close events the window gets.
class CloseCounter : public QObject
{
public:
    int closes = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            ++closes;
        }
        return false;
    }
};

class TransferTest : public ::testing::Test
{
protected:
    TestCard card;
    QStringList day = card.addDay(Day, {1000, 70000, 5, 4096, 123456});
    QTemporaryDir home;
    QTemporaryDir downloads;
    std::unique_ptr<FakeCam> cam;
    fake::Window w;

    // Starts the camera with the given faults and opens the window on it.
    void open(const QStringList& camArgs = {}, std::unique_ptr<Shell> shell = nullptr)
    {
        ASSERT_TRUE(home.isValid() && downloads.isValid());
        cam = std::make_unique<FakeCam>(card.root(), camArgs);
        w = fake::openWindow(home.path(), fake::DefaultNow, Credit, std::move(shell));
        w.addressField->setText(cam->address());
        w.folderField->setText(downloads.path());
    }

    // The dialog of the runs a test makes: a download's, or a preview's own.
    QString dialogName = u"ProgressDialog"_s;
    ProgressDialog& dialog() const { return *w->findChild<ProgressDialog*>(dialogName); }
    QPushButton* cancelButton() const { return dialog().findChild<QPushButton*>(u"close"_s); }

    // The list holds these entries; the given rows are ticked as by the user.
    void list(const QStringList& entries, const QList<int>& ticked)
    {
        w.selection->reset();
        for (const QString& entry : entries) {
            w.selection->addRow(entry);
        }
        for (const int row : ticked) {
            w.selection->setChecked(row, true);
            w->onRowChecked(row);
        }
    }

    // Until what the last click started has ended: a run starts on a later turn than its click.
    bool waitUntilIdle() const
    {
        return QTest::qWaitFor([this] { return w->idle(); }, Bound);
    }

    // The paths the camera served or refused, in order; login challenges left out.
    QStringList fetched() const
    {
        QStringList paths;
        for (const LoggedRequest& r : cam->loggedRequests()) {
            if (r.status != 401) {
                paths << r.path;
            }
        }
        return paths;
    }

    // Presses the dialog's Cancel once the engine has received bytes of the named file.
    void cancelAt(const QString& name, qint64 bytes)
    {
        auto armed = std::make_shared<bool>(true);
        forEveryJob(w.engine(), &w.engine(), [this, name, bytes, armed](TransferJob& job) {
            QObject::connect(&job, &TransferJob::progress, &job,
                             [this, name, bytes, armed](const TransferProgress& p) {
                                 if (*armed && p.fileName == name && p.received >= bytes) {
                                     *armed = false;
                                     QTimer::singleShot(0, cancelButton(), &QPushButton::click);
                                 }
                             });
        });
    }

    QString preview() const { return w->folders().cache + u"Tarvonex.avi"_s; }
};

} // namespace camsd::transfertest
