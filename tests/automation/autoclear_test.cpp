/*
 * Tests autoClear, which empties and removes day folders named by an eight-digit date once they
 * are at or before a cut-off, and AutoClearJob, which runs it and reports through its finished
 * signal. Each test builds a tree under a temporary folder, snapshots it with tree(), clears, then
 * compares the report's removed, kept, trashed and failure fields and the tree afterwards. A dry
 * run must decide the same as a real run. The record read back by clearedThrough only moves
 * forward. Unusable folders surface as a thrown AutoClearError or, from the job, as an error
 * value. Links throughout check that nothing outside the download folder is touched.
 */
#include "automation/autoclear.h"

#include "common/paths.h"
#include "support/eventloop.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

// A download folder "downloads" and, beside it, a folder "outside" that links may point to.
class AutoClearTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both folders must exist before any test; outside sits beside downloads so links can
        // point out of the download folder.
        ASSERT_TRUE(m_tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(root()));
        ASSERT_TRUE(QDir().mkpath(outside()));
    }

    QString root() const { return m_tmp.path() + u"/downloads"_s; }
    QString outside() const { return m_tmp.path() + u"/outside"_s; }
    QString at(const QString& rel) const { return root() + u'/' + rel; }

    void dir(const QString& rel) const { ASSERT_TRUE(QDir().mkpath(at(rel))); }

    void file(const QString& path) const
    {
        // Absolute paths, such as those under outside(), are used as they are; any other path is
        // taken relative to the download folder.
        QFile f(path.startsWith(u'/') ? path : at(path));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(f).path()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write("data"), 4);
    }

    // QFile::link takes the target first and the new link's path second; on this platform the link
    // is made even when the target does not exist, which the dangling cases rely on.
    void link(const QString& rel, const QString& target) const { ASSERT_TRUE(QFile::link(target, at(rel))); }

    // Every entry below the temporary folder, links not followed: "/" marks folders, "@" links.
    QStringList tree() const
    {
        QStringList entries;
        QDirIterator it(m_tmp.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const QString rel = QDir(m_tmp.path()).relativeFilePath(info.filePath());
            // isSymLink is tested before isDir, so a link to a folder shows as "@" and its
            // target's contents are not listed. Sorting makes the list independent of iteration
            // order.
            entries.append(rel + (info.isSymLink() ? u"@"_s : info.isDir() ? u"/"_s : QString()));
        }
        entries.sort();
        return entries;
    }

    // Old and recent days around the cut-off of 2026-03-15 with 10 days kept (2026-03-04), and
    // names that look like days but are not day folders.
    void buildMixedTree() const
    {
        // With 10 days kept, 20251231, 20260107 and 20260304 go. 20260103 stays for its subfolder
        // and 20260106 for its .keep. Every name that is a link, a plain file, a year, hidden or
        // not exactly eight digits stays as it is.
        file(u"20260315/record000.avi"_s); // today
        file(u"20260305/record000.avi"_s); // the day after the cut-off
        file(u"20260304/record000.avi"_s); // the cut-off day
        file(u"20260304/.hidden"_s);
        dir(u"20260107"_s); // old and already empty
        file(u"20251231/a.avi"_s);
        file(u"20251231/.camsd-saved"_s); // the record of files saved whole goes with them
        file(u"20251231/.b.avi.part"_s);  // and so does a partial kept for resuming
        file(u"20251231/.b.avi.part.meta"_s);
        file(outside() + u"/clip.avi"_s);
        link(u"20251231/clip.avi"_s, outside() + u"/clip.avi"_s);
        link(u"20251231/dangling.avi"_s, outside() + u"/gone.avi"_s);
        file(u"20260103/index.db"_s); // old, with a subfolder
        file(u"20260103/record000/a.avi"_s);
        file(u"20260106/.keep"_s); // protected by the user
        file(u"20260106/a.avi"_s);
        file(outside() + u"/day/precious.avi"_s);
        link(u"20260102"_s, outside() + u"/day"_s); // a link named as an old day
        file(u"20260101.avi"_s);                    // a file named as an old day
        file(u"2019/old.avi"_s);                    // a year, not a day
        file(u".20200101/a.avi"_s);                 // hidden
        file(u"2026010a/a.avi"_s);
        file(u"2026010/a.avi"_s);
        file(u"202601011/a.avi"_s);
    }

    QTemporaryDir m_tmp;
};

// A fixed today makes the cut-off independent of the real date.
const QDate Today(2026, 3, 15);

} // namespace

TEST_F(AutoClearTest, ExactlyTheOldRealDayFoldersAreEmptiedAndRemoved)
{
    buildMixedTree();
    const QStringList before = tree();
    const QString cwd = QDir::currentPath();

    const AutoClearReport report = autoClear(root(), 10, Today);

    EXPECT_EQ(report.directory, root() + u'/');
    // Both lists come back sorted by path; 20260103 is kept but still loses index.db, as the gone
    // list below shows.
    EXPECT_EQ(report.removed, (QStringList{at(u"20251231"_s), at(u"20260107"_s), at(u"20260304"_s)}));
    EXPECT_EQ(report.kept, (QStringList{at(u"20260103"_s), at(u"20260106"_s)}));
    QStringList expected = before;
    const QStringList gone = {u"downloads/20251231"_s, u"downloads/20260107"_s, u"downloads/20260304"_s,
                              u"downloads/20260103/index.db"_s};
    // Prefix matching drops each gone day and everything below it from the snapshot taken before
    // the clear; the link targets under outside stay in the expected tree.
    expected.removeIf([&](const QString& entry) {
        return std::any_of(gone.begin(), gone.end(), [&](const QString& g) { return entry.startsWith(g); });
    });
    expected.append(u"downloads/.camsd-cleared"_s); // the record of what clear removed
    expected.sort();
    EXPECT_EQ(tree(), expected);
    // The clear must leave the process's working directory where it was.
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST_F(AutoClearTest, TheWindowsWayMovesOldDaysToTheTrashWholeAndFollowsNoLink)
{
    buildMixedTree();
    // The desktop's trash of this user, on the same volume as the download folder.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // XDG_DATA_HOME decides where the desktop trash lives, here data/Trash inside the temporary
    // folder; the old value is put back right after the call.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_tmp.path() + u"/data"_s));
    ASSERT_TRUE(QDir().mkpath(m_tmp.path() + u"/data"_s));

    const AutoClearReport report = autoClear(root(), 10, Today, false, ClearWay::Trash);

    qputenv("XDG_DATA_HOME", dataHome);
    EXPECT_EQ(report.removed, (QStringList{at(u"20251231"_s), at(u"20260107"_s), at(u"20260304"_s)}));
    // Every removed day went to the trash; none was deleted outright.
    EXPECT_EQ(report.trashed, report.removed);
    EXPECT_EQ(report.kept, (QStringList{at(u"20260103"_s), at(u"20260106"_s)}));
    const QStringList now = tree();
    const QString trash = u"data/Trash/files/"_s;
    // Each day comes back whole, its links as links.
    for (const QString& entry : {u"20251231/a.avi"_s, u"20251231/.camsd-saved"_s, u"20251231/clip.avi@"_s,
                                 u"20251231/dangling.avi@"_s, u"20260107/"_s, u"20260304/record000.avi"_s}) {
        // Entries under Trash/files keep their day names, which shows each day was moved as one
        // folder.
        EXPECT_TRUE(now.contains(trash + entry)) << entry.toStdString();
    }
    // A day the rules keep for its subfolder loses its files to the trash one by one.
    EXPECT_TRUE(now.contains(trash + u"index.db"_s));
    EXPECT_TRUE(now.contains(u"downloads/20260103/record000/a.avi"_s));
    EXPECT_FALSE(now.contains(u"downloads/20260103/index.db"_s));
    // What links point to stays where it is.
    EXPECT_TRUE(now.contains(u"outside/clip.avi"_s));
    EXPECT_TRUE(now.contains(u"outside/day/precious.avi"_s));
    // 20260106, protected by .keep, keeps its file in this way of clearing too.
    EXPECT_TRUE(now.contains(u"downloads/20260106/a.avi"_s));
}

// What verify set aside is camsd's own, not a folder the user made: it goes with its day, unless
// something in it is the user's folder.
TEST_F(AutoClearTest, TheSetAsideCopiesGoWithTheirDay)
{
    // Expected: 20251230 and 20251227 go whole, the link in 20251227 with them but not its target.
    // 20251229 and 20251228 are kept but lose the set-aside files, while mine/b.avi and record000
    // stay.
    file(u"20251230/a.avi"_s);
    file(u"20251230/.camsd-saved"_s);
    file(u"20251230/.camsd-set-aside/a.avi"_s);
    file(u"20251230/.camsd-set-aside/a~2.avi"_s);
    file(outside() + u"/clip.avi"_s);
    link(u"20251230/.camsd-set-aside/link.avi"_s, outside() + u"/clip.avi"_s);
    file(u"20251229/.camsd-set-aside/a.avi"_s); // with a folder of the user's inside
    file(u"20251229/.camsd-set-aside/mine/b.avi"_s);
    file(u"20251228/.camsd-set-aside/a.avi"_s); // beside another subfolder
    file(u"20251228/record000/a.avi"_s);
    file(outside() + u"/elsewhere/c.avi"_s); // a link in the set-aside folder's place
    dir(u"20251227"_s);
    link(u"20251227/.camsd-set-aside"_s, outside() + u"/elsewhere"_s);
    const QStringList before = tree();

    // The dry run must report the same decisions as the real run below and leave the tree as it
    // was.
    const AutoClearReport dry = autoClear(root(), 10, Today, true);
    EXPECT_EQ(dry.removed, (QStringList{at(u"20251227"_s), at(u"20251230"_s)}));
    EXPECT_EQ(dry.kept, (QStringList{at(u"20251228"_s), at(u"20251229"_s)}));
    EXPECT_EQ(tree(), before);

    const AutoClearReport report = autoClear(root(), 10, Today);
    EXPECT_EQ(report.removed, dry.removed);
    EXPECT_EQ(report.kept, dry.kept);
    EXPECT_TRUE(report.failed.isEmpty());
    // The whole tree is listed, so any leftover set-aside file or any change under outside shows
    // up.
    EXPECT_EQ(tree(),
              (QStringList{u"downloads/"_s, u"downloads/.camsd-cleared"_s, u"downloads/20251228/"_s,
                           u"downloads/20251228/record000/"_s, u"downloads/20251228/record000/a.avi"_s,
                           u"downloads/20251229/"_s, u"downloads/20251229/.camsd-set-aside/"_s,
                           u"downloads/20251229/.camsd-set-aside/mine/"_s,
                           u"downloads/20251229/.camsd-set-aside/mine/b.avi"_s, u"outside/"_s,
                           u"outside/clip.avi"_s, u"outside/elsewhere/"_s, u"outside/elsewhere/c.avi"_s}));
}

TEST_F(AutoClearTest, WithoutTheUsersDataFolderTheWindowsWayDeletesAndWritesNothingElsewhere)
{
    file(u"20251231/a.avi"_s);
    const QString cwd = QDir::currentPath();
    // The working directory is moved to outside, so anything written relative to it would appear
    // in the tree.
    ASSERT_TRUE(QDir::setCurrent(outside()));
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // A data home that does not exist leaves no trash to use: the clear must delete instead and
    // must not create that folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_tmp.path() + u"/missing"_s));

    const AutoClearReport report = autoClear(root(), 10, Today, false, ClearWay::Trash);

    qputenv("XDG_DATA_HOME", dataHome);
    ASSERT_TRUE(QDir::setCurrent(cwd));
    EXPECT_EQ(report.removed, QStringList{at(u"20251231"_s)});
    EXPECT_TRUE(report.trashed.isEmpty());
    // Only the record is new: no missing folder, no trash, nothing in outside.
    EXPECT_EQ(tree(), (QStringList{u"downloads/"_s, u"downloads/.camsd-cleared"_s, u"outside/"_s}));
}

TEST_F(AutoClearTest, TheCutOffDayIsClearedAndTheNextDayKept)
{
    struct Case
    {
        QDate today;
        int days;
        QString cleared;
        QString kept;
    };
    // The cut-off is today minus days plus one. 2026-03-15 with 10 keeps 03-05 and clears 03-04.
    // 2024-03-01 with 1 keeps the leap day and clears 02-28. 2025-01-01 with 1 crosses the year.
    // With 0 only today is kept.
    const Case cases[] = {
        {Today, 10, u"20260304"_s, u"20260305"_s},
        {QDate(2024, 3, 1), 1, u"20240228"_s, u"20240229"_s},
        {QDate(2025, 1, 1), 1, u"20241230"_s, u"20241231"_s},
        {Today, 0, u"20260314"_s, u"20260315"_s},
    };
    for (const auto& c : cases) {
        file(c.cleared + u"/a.avi"_s);
        file(c.kept + u"/a.avi"_s);

        const AutoClearReport report = autoClear(root(), c.days, c.today);

        EXPECT_EQ(report.removed, QStringList{at(c.cleared)}) << c.cleared.toStdString();
        EXPECT_FALSE(QFileInfo::exists(at(c.cleared))) << c.cleared.toStdString();
        EXPECT_TRUE(QFileInfo::exists(at(c.kept + u"/a.avi"_s))) << c.kept.toStdString();
        // The kept day is removed by hand so the next case starts without it; the cleared one is
        // already gone.
        ASSERT_TRUE(QDir(at(c.kept)).removeRecursively());
    }
}

TEST_F(AutoClearTest, ADryRunDecidesTheSameAndTouchesNothing)
{
    buildMixedTree();
    const QStringList before = tree();

    const AutoClearReport dry = autoClear(root(), 10, Today, true);
    EXPECT_EQ(tree(), before);

    const AutoClearReport real = autoClear(root(), 10, Today);
    // Comparing with a real run afterwards shows the dry run's lists are the ones a clear acts on.
    EXPECT_EQ(dry.removed, real.removed);
    EXPECT_EQ(dry.kept, real.kept);
    EXPECT_EQ(dry.directory, real.directory);
}

TEST_F(AutoClearTest, AFolderThatCannotBeUsedIsAClearError)
{
    // plain.txt serves both as a file used as a folder and as a path through a file; 20200101 is
    // an old day that must survive every failing call.
    file(u"plain.txt"_s);
    dir(u"20200101"_s);
    struct Case
    {
        QString text;
        int days;
        QString message;
    };
    const Case cases[] = {
        {QString(), 10, u"no download folder is set"_s},
        {u"  "_s, 10, u"no download folder is set"_s},
        {at(u"missing"_s), 10, u"the folder \"%1/\" does not exist"_s.arg(at(u"missing"_s))},
        {at(u"plain.txt/below"_s), 10, u"the folder \"%1/\" does not exist"_s.arg(at(u"plain.txt/below"_s))},
        {at(u"plain.txt"_s), 10, u"\"%1/\" is not a folder"_s.arg(at(u"plain.txt"_s))},
        {root(), -1, u"must not be negative"_s},
    };
    for (const auto& c : cases) {
        // Each case must throw; ADD_FAILURE marks a call that returned instead, and the message
        // only has to contain the expected text.
        try {
            autoClear(c.text, c.days, Today);
            ADD_FAILURE() << "no error for \"" << c.text.toStdString() << "\"";
        } catch (const AutoClearError& e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(c.message))
                << e.what() << " lacks " << c.message.toStdString();
        }
    }
    // The negative-days case names the real folder, so a surviving day shows that check comes
    // before any removal.
    EXPECT_TRUE(QFileInfo::exists(at(u"20200101"_s)));
}

TEST_F(AutoClearTest, AnUnreadableFolderIsAClearError)
{
    // Permission checks do not apply to the root user, so the folder would be readable and no
    // error could occur.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    dir(u"locked"_s);
    // Write permission only, with no read or search bit, so the folder cannot be listed.
    ASSERT_TRUE(QFile::setPermissions(at(u"locked"_s), QFileDevice::WriteOwner));

    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the exception
    // type.
    EXPECT_THROW(
        {
            try {
                autoClear(at(u"locked"_s), 10, Today);
            } catch (const AutoClearError& e) {
                EXPECT_TRUE(QString::fromStdString(e.what()).contains(u"cannot be read"_s)) << e.what();
                throw;
            }
        },
        AutoClearError);
    // Permissions are restored so the temporary folder can be deleted afterwards.
    QFile::setPermissions(at(u"locked"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(AutoClearTest, TheFolderTextIsCompletedOnce)
{
    // With or without a final slash, both the report and withTrailingSeparator give exactly one.
    for (const QString& text : {root(), QString(root() + u'/')}) {
        EXPECT_EQ(autoClear(text, 10, Today).directory, root() + u'/');
        EXPECT_EQ(withTrailingSeparator(text), root() + u'/');
    }
}

TEST_F(AutoClearTest, TheRecordKeepsTheNewestDayClearedAndADryRunWritesNone)
{
    // Before any clear there is no record, and a dry run must not create one.
    EXPECT_EQ(clearedThrough(root()), QString());
    autoClear(root(), 10, Today, true);
    EXPECT_FALSE(QFileInfo::exists(at(ClearedRecordName)));

    struct Step
    {
        int days;
        QString through; // the record after the clear
    };
    // Keeping more days later does not bring back what a clear removed before.
    const Step steps[] = {{10, u"20260304"_s}, {5, u"20260309"_s}, {30, u"20260309"_s}, {0, u"20260314"_s}};
    // Days 10 cut at 20260304 and days 5 at 20260309. Days 30 would cut at 20260212, older than
    // the record, so the record stays at 20260309. Days 0 moves it to 20260314.
    for (const Step& step : steps) {
        const AutoClearReport report = autoClear(root(), step.days, Today);
        EXPECT_TRUE(report.recordFailure.isEmpty()) << report.recordFailure.toStdString();
        EXPECT_EQ(clearedThrough(root()), step.through) << step.days;
        // The record is found whether or not the folder text ends in a slash.
        EXPECT_EQ(clearedThrough(root() + u'/'), step.through) << step.days;
    }
}

TEST_F(AutoClearTest, ARecordThatHoldsNoDayIsNone)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString through;
    };
    // Only a file holding exactly one day, optionally ended by LF or CRLF, counts; leading spaces,
    // a second line, other text or an 8 MiB tail all make it no record.
    const Case cases[] = {
        {"a day", "20260301\n", u"20260301"_s},
        {"no line end", "20260301", u"20260301"_s},
        {"empty", "", {}},
        {"not a day", "yesterday\n", {}},
        {"two days", "20260301\n20260302\n", {}},
        {"a day in a long text", QByteArray(100, ' ') + "20260301\n", {}},
        {"CRLF, as an editor on another system writes it", "20260301\r\n", u"20260301"_s},
        {"a huge file", "20260301\n" + QByteArray(8 << 20, 'x'), {}},
    };
    for (const Case& c : cases) {
        QFile f(at(ClearedRecordName));
        // Truncate drops the previous case's bytes, so each case reads only its own content.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(clearedThrough(root()), c.through) << c.name;
    }
    // A FIFO in its place is no record, and reading it does not wait for a writer.
    ASSERT_TRUE(QFile::remove(at(ClearedRecordName)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at(ClearedRecordName)).constData(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so this call returning at
    // all shows it is rejected without waiting.
    EXPECT_EQ(clearedThrough(root()), QString());
    // A link is never followed, also when it points at a record that holds a day.
    ASSERT_TRUE(QFile::remove(at(ClearedRecordName)));
    file(outside() + u"/record"_s);
    QFile target(outside() + u"/record"_s);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // file() wrote "data" first; the target now holds a valid day, so only the link decides the
    // outcome.
    target.write("20260301\n");
    target.close();
    link(ClearedRecordName, outside() + u"/record"_s);
    EXPECT_EQ(clearedThrough(root()), QString());
    // A clear replaces the link with a record of its own and leaves its target as it was.
    autoClear(root(), 10, Today);
    EXPECT_FALSE(QFileInfo(at(ClearedRecordName)).isSymLink());
    EXPECT_EQ(clearedThrough(root()), u"20260304"_s);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    // The target still holds its old day, so the clear wrote a new file rather than writing
    // through the link.
    EXPECT_EQ(target.readAll(), QByteArray("20260301\n"));
}

TEST_F(AutoClearTest, ARecordThatCannotBeWrittenIsSaid)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into a read-only folder";
    }
    file(u"20260101/a.avi"_s);
    // Without write permission on the download folder, the record file cannot be created there.
    ASSERT_TRUE(QFile::setPermissions(root(), QFile::ReadOwner | QFile::ExeOwner));
    const AutoClearReport report = autoClear(root(), 10, Today);
    // Permissions are restored before the check so the folder can be cleaned up even if the
    // expectation fails.
    QFile::setPermissions(root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(report.recordFailure.contains(ClearedRecordName)) << report.recordFailure.toStdString();
}

namespace {

// What a clear job said, and on which thread.
struct ClearJobRun
{
    // Counts emissions, so a second finished signal would show as 2.
    int finished = 0;
    ClearResult result;
    QThread* thread = nullptr;
    // QPointer becomes null once the job object is deleted, so job never dangles.
    QPointer<AutoClearJob> job;

    // The lambda captures this, so a ClearJobRun must stay where it was built for as long as the
    // job can emit; each test keeps it as a local.
    ClearJobRun(const ClearRequest& request, QObject* owner, std::optional<FolderLock> lock = std::nullopt)
    {
        job = AutoClearJob::clear(request, owner, std::move(lock));
        // With owner as context, the lambda runs in owner's thread and the connection is dropped
        // when owner is destroyed.
        QObject::connect(job, &AutoClearJob::finished, owner, [this](const ClearResult& r) {
            result = r;
            thread = QThread::currentThread();
            ++finished;
        });
    }
    bool waitEnd()
    {
        // Processes events until finished has fired; the result tells whether it did.
        return waitUntil([this] { return finished > 0; });
    }
};

} // namespace

TEST_F(AutoClearTest, AClearJobEndsOnItsCallersThreadWithItsErrorAsAValue)
{
    file(u"20251231/a.avi"_s);
    file(u"20260101/a.avi"_s);
    // A folder with the record's name makes writing the record fail after the day folders are
    // removed.
    dir(ClearedRecordName); // the record cannot take the record's name: the clear goes on without it
    struct Case
    {
        const char* name;
        QString folder;
        Error::Kind kind;
        QString detail; // what the error's detail holds
        QStringList removed;
    };
    // The first case shows a clear that removed folders but could not write its record ends as
    // ClearIncomplete with the folders still listed. The second gives the same text autoClear
    // throws, as a ClearFailed value.
    const Case cases[] = {
        {"the record fails after the folders went",
         root(),
         Error::Kind::ClearIncomplete,
         u"cannot write %1/%2"_s.arg(root(), ClearedRecordName),
         {at(u"20251231"_s), at(u"20260101"_s)}},
        {"a folder that is not there",
         at(u"missing"_s),
         Error::Kind::ClearFailed,
         u"the folder \"%1/\" does not exist"_s.arg(at(u"missing"_s)),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject owner;
        ClearJobRun run({c.folder, 10, Today}, &owner);
        // The signal is not emitted inside clear(), so connecting after it returns is early
        // enough.
        EXPECT_EQ(run.finished, 0); // not before the caller could connect
        ASSERT_TRUE(run.waitEnd());
        // The result arrives on the thread that started the job.
        EXPECT_EQ(run.thread, QThread::currentThread());
        EXPECT_EQ(run.result.error.kind, c.kind);
        EXPECT_TRUE(run.result.error.detail.contains(c.detail)) << run.result.error.detail.toStdString();
        EXPECT_EQ(run.result.report.removed, c.removed);
        // directory ends in a slash also when the folder does not exist.
        EXPECT_EQ(run.result.report.directory, c.folder + u'/');
    }
    // The folder standing in the record's place was neither removed nor replaced.
    EXPECT_TRUE(QFileInfo(at(ClearedRecordName)).isDir());
}

TEST_F(AutoClearTest, AClearJobHoldsTheLockItIsGivenUntilItFinishes)
{
    file(u"20251231/a.avi"_s);
    FolderLock lock(root());
    // The lock is taken here and moved into the job, which keeps it held, so a second FolderLock
    // on the same folder sees Busy.
    ASSERT_EQ(lock.tryLock(), LockState::Held);
    QObject owner;
    ClearJobRun run({root(), 10, Today}, &owner, std::move(lock));
    FolderLock other(root());
    EXPECT_EQ(other.tryLock(), LockState::Busy);
    ASSERT_TRUE(run.waitEnd());
    EXPECT_FALSE(run.result.error.failed()) << run.result.error.detail.toStdString();
    EXPECT_EQ(run.result.report.removed, QStringList{at(u"20251231"_s)});
    EXPECT_EQ(other.tryLock(), LockState::Held); // let go of before finished
}

TEST_F(AutoClearTest, ACancelledClearJobStopsBeforeTheNextDayFolderAndNotesNothing)
{
    file(u"20251231/a.avi"_s);
    file(u"20260101/a.avi"_s);
    QObject owner;
    ClearJobRun run({root(), 10, Today}, &owner);
    // cancel is called before the event loop runs, so the job has reached neither day.
    run.job->cancel(); // before its first day folder
    ASSERT_TRUE(run.waitEnd());
    EXPECT_EQ(run.result.error.kind, Error::Kind::Cancelled);
    EXPECT_TRUE(run.result.report.stopped);
    EXPECT_TRUE(run.result.report.removed.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(at(u"20251231/a.avi"_s)));
    // No record is written when the clear stopped.
    EXPECT_FALSE(QFileInfo::exists(at(ClearedRecordName)));
    // finished fires exactly once, also for a cancelled job.
    EXPECT_EQ(run.finished, 1);
}

TEST_F(AutoClearTest, AnOwnerGoneWhileTheJobRunsWaitsForItsWorkAndHearsNothing)
{
    for (int i = 1; i <= 20; ++i) {
        // Twenty old days, 20251201 to 20251220, give the worker more than one folder to work
        // through.
        file(u"202512%1/a.avi"_s.arg(i, 2, 10, QChar(u'0')));
    }
    int finished = 0;
    {
        QObject owner;
        auto* job = AutoClearJob::clear({root(), 10, Today}, &owner);
        // No context object is given, so this lambda lives as long as the job; finished staying at
        // 0 therefore shows the job itself does not emit once its owner is destroyed.
        QObject::connect(job, &AutoClearJob::finished, [&] { ++finished; });
        // Its worker is started: the owner goes while it may still run.
        QCoreApplication::sendPostedEvents(job, QEvent::MetaCall);
    }
    // Anything still queued is delivered here before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
}
