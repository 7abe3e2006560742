// The export without a window: the ticked recordings saved in the download folder are joined into
// the file the view's question gives, and every other end is said through the view.
#include "app/exportcontroller.h"

#include "app/controllerrig.h"
#include "support/files.h"
#include "support/printers.h"
#include "support/videos.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

constexpr int Bound = 60000; // ms

class ExportControllerTest : public fake::ControllerRig
{
protected:
    ExportController exporter{view, session};
    QTemporaryDir made;
    QStringList demo;

    void SetUp() override
    {
        ASSERT_TRUE(made.isValid());
        demo = demoRecordings(made.filePath(u"card"_s));
        ASSERT_GE(demo.size(), 2);
        startCamera();
    }
    // The camera's path of a demo recording, as the list names it.
    QString entry(int i) const
    {
        return u"/sd/"_s + QDir(made.filePath(u"card"_s)).relativeFilePath(demo[i]);
    }
    // Saves a demo recording in its day folder below the download folder, as a download would.
    void save(int i)
    {
        writeFile(downloads.filePath(entry(i).mid(4, 8) + u'/' + QFileInfo(demo[i]).fileName()),
                  readFile(demo[i]));
    }
    bool ended() const { return !view.infos.isEmpty() || !view.errors.isEmpty() || !view.notes.isEmpty(); }
};

TEST_F(ExportControllerTest, TickedSavedRecordingsBecomeTheChosenFile)
{
    save(0);
    save(1);
    view.ticked = {entry(0), entry(1), u"/sd/20261211/images000/a.jpg"_s};
    QTemporaryDir out;
    view.exportFile = out.filePath(u"joined.mkv"_s);
    ASSERT_TRUE(exporter.allowed());
    exporter.exportTicked();
    ASSERT_EQ(view.questions.size(), 1);
    EXPECT_EQ(QFileInfo(view.questions[0]).fileName(), entry(0).mid(4, 8) + u".mkv"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(); }, Bound));
    EXPECT_EQ(view.errors, QStringList());
    ASSERT_EQ(view.infos.size(), 1);
    EXPECT_TRUE(view.infos[0].contains(view.exportFile)) << view.infos[0].toStdString();
    EXPECT_EQ(view.progressShown, 1);
    EXPECT_EQ(view.progressHidden, 1);
    EXPECT_EQ(filesBelow(out.path()), QStringList{u"joined.mkv"_s});
}

TEST_F(ExportControllerTest, WhatCannotBeExportedIsSaidAndAsksNothing)
{
    save(0);
    struct Case
    {
        const char* what;
        QStringList ticked;
        bool busy;
        bool allowed;
        QStringList infos;
    };
    const Case cases[] = {
        {"nothing ticked", {}, false, false, {}},
        {"only pictures", {u"/sd/20261211/images000/a.jpg"_s}, false, false, {}},
        {"a run has the camera", {entry(0)}, true, false, {}},
        {"one not saved yet",
         {entry(0), entry(1)},
         false,
         true,
         {u"Not saved in the download folder yet: 1 of the ticked recordings. Download them first, then export."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.infos.clear();
        view.questions.clear();
        view.ticked = c.ticked;
        view.busy = c.busy;
        EXPECT_EQ(exporter.allowed(), c.allowed);
        exporter.exportTicked();
        EXPECT_EQ(view.infos, c.infos);
        EXPECT_EQ(view.questions, QStringList());
    }
}

} // namespace
