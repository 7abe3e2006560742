#pragma once
// What a controller works with, without a window: a camera session on fakecam, the list's rows, a
// shell, camsd.log in a program folder of its own, and the fake view.
#include "app/fakes.h"
#include "app/fakeview.h"
#include "app/windowlog.h"
#include "automation/camerasession.h"
#include "catalogue/selection.h"
#include "support/card.h"
#include "support/clock.h"
#include "support/fakecam.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace camsd::fake {

inline const QString Yesterday = QStringLiteral("20261211"); // of DefaultNow

class ControllerRig : public ::testing::Test
{
protected:
    TestCard card;
    QStringList recordings = card.addDay(Yesterday, {1000, 2000, 3000});
    QTemporaryDir home;
    QTemporaryDir downloads;
    std::optional<FakeCam> cam;
    FixedClock clock{DefaultNow};
    View view;
    Shell shell;
    SelectionModel rows;
    CameraSession session{{}};
    WindowLog log{clock, home.path() + u'/', [this](const QString& error) { view.notes.append(error); }};

    QString cache() const { return home.path() + QStringLiteral("/cache/"); }
    QString dayFolder() const { return downloads.path() + u'/' + Yesterday; }
    QString logText() const
    {
        QFile file(home.filePath(QStringLiteral("camsd.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Starts the camera and points the session at it and at the download folder.
    void startCamera(const QStringList& extra = {})
    {
        ASSERT_TRUE(home.isValid() && downloads.isValid());
        ASSERT_TRUE(QDir().mkpath(cache()));
        cam.emplace(card.root(), QStringList{QStringLiteral("--user"), QStringLiteral("admin"),
                                             QStringLiteral("--password"), QStringLiteral("pw")} +
                                     extra);
        CameraProfile p;
        p.address = cam->address();
        p.user = QStringLiteral("admin");
        p.password = QStringLiteral("pw");
        p.folder = downloads.path() + u'/';
        p.workDir = cache();
        // Retries without the pauses a real link needs.
        p.limits.firstPause = std::chrono::milliseconds(10);
        session.setProfile(p);
    }
    void list(const QStringList& entries, const QList<int>& ticked = {})
    {
        rows.reset();
        for (const QString& entry : entries) {
            rows.addRow(entry);
        }
        for (const int row : ticked) {
            rows.setChecked(row, true);
        }
    }
};

} // namespace camsd::fake
