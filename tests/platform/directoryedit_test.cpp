// The folder field's picker: it asks without a loop of its own, so that the window's timers and
// runs go on while it is open, and only a chosen folder changes the field.
#include "platform/directoryedit.h"

#include "support/eventloop.h"
#include "support/printers.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

class DirectoryEditTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    DirectoryEdit field;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        field.setText(home.path());
        field.show();
    }
    // The browse button's click, as the user gives it; the picker is open once it returns.
    QFileDialog* browse()
    {
        field.findChild<QAction*>(u"browse"_s)->trigger();
        return field.picker();
    }
};

TEST_F(DirectoryEditTest, AChosenFolderSetsTheFieldAndTheWindowGoesOnMeanwhile)
{
    ASSERT_TRUE(QDir(home.path()).mkdir(u"videos"_s));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);

    QFileDialog* picker = browse();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
    EXPECT_EQ(QDir(picker->directory()).canonicalPath(), QDir(home.path()).canonicalPath());
    // Events run while the picker is open: the timer of an auto-save would tick.
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(field.text(), home.path());

    // A second click shows the picker already open.
    EXPECT_EQ(browse(), picker);

    const QString chosen = home.filePath(u"videos"_s);
    picker->setDirectory(chosen);
    // As its Choose button does; QFileDialog hides accept() behind QDialog's.
    static_cast<QDialog*>(picker)->accept();
    EXPECT_EQ(QDir(field.text()).canonicalPath(), QDir(chosen).canonicalPath());
    ASSERT_TRUE(waitUntil([&] { return field.picker() == nullptr; }));
}

TEST_F(DirectoryEditTest, CancelledKeepsTheField)
{
    QFileDialog* picker = browse();
    ASSERT_NE(picker, nullptr);
    picker->reject();
    EXPECT_EQ(field.text(), home.path());
    // Closed, it goes; the next click opens a new one.
    ASSERT_TRUE(waitUntil([&] { return field.picker() == nullptr; }));
    QFileDialog* next = browse();
    ASSERT_NE(next, nullptr);
    next->reject();
}

} // namespace
