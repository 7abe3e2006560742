/*
 * Checks how a camera address, a download folder text and ticked card entries become a batch of
 * copy items, each with its URL, day folder and file name, together with the list of day folders
 * to create. Entries that break a rule become rejected items whose refusal names the rule, and
 * each refusal costs only its own item. A repeated path collapses to one item, while a second path
 * with the same file name on the same day is refused. Two tests run the WebCopy engine against a
 * FakeCam serving a TestCard to show rejected items fail with no request and no file; the last
 * checks how a preview item is chosen.
 */
#include "transfer/batch.h"

#include "common/filenames.h"
#include "support/card.h"
#include "support/fakecam.h"
#include "support/files.h"
#include "support/jobs.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

// The URL and day folder that one ticked entry should yield.
struct Expected
{
    QString url;
    QString targetDir;
};

// One call of downloadBatch: the address and folder text as typed, the entries, and the normalised
// folder, items and day folders expected.
struct BatchCase
{
    const char* name;
    QString address;
    QString folderText;
    QStringList entries;
    QString folder;
    QList<Expected> items;
    QStringList dayFolders;
};

TEST(DownloadBatch, ItemsAndDayFoldersFromTickedEntries)
{
    const QString day = u"/sd/20261211/record000/"_s;
    const BatchCase cases[] = {
        {"ticked entries become items in row order",
         u"cam:81"_s,
         u"/dl/"_s,
         {day + u"b.avi"_s, u"/sd/20261212/record000/e.avi"_s},
         u"/dl/"_s,
         {{u"http://cam:81"_s + day + u"b.avi"_s, u"/dl/20261211"_s},
          {u"http://cam:81/sd/20261212/record000/e.avi"_s, u"/dl/20261212"_s}},
         {u"/dl/20261211"_s, u"/dl/20261212"_s}},
        {"address without scheme, entry of day key and a.avi",
         u"192.168.1.20"_s,
         u"/dl/"_s,
         {u"/sd/20261211/a.avi"_s},
         u"/dl/"_s,
         {{u"http://192.168.1.20/sd/20261211/a.avi"_s, u"/dl/20261211"_s}},
         {u"/dl/20261211"_s}},
        {"address with http:// is used unchanged",
         u"http://cam"_s,
         u"/dl/"_s,
         {u"/sd/20261211/a.avi"_s},
         u"/dl/"_s,
         {{u"http://cam/sd/20261211/a.avi"_s, u"/dl/20261211"_s}},
         {u"/dl/20261211"_s}},
        {"HTTP:// in capitals is the scheme, and a trailing slash is not doubled",
         u"HTTP://cam/"_s,
         u"/dl/"_s,
         {u"/sd/20261211/a.avi"_s},
         u"/dl/"_s,
         {{u"http://cam/sd/20261211/a.avi"_s, u"/dl/20261211"_s}},
         {u"/dl/20261211"_s}},
        {"folder text gets its trailing separator",
         u"cam"_s,
         u"/home/u/dl"_s,
         {u"/sd/20261211/a.avi"_s},
         u"/home/u/dl/"_s,
         {{u"http://cam/sd/20261211/a.avi"_s, u"/home/u/dl/20261211"_s}},
         {u"/home/u/dl/20261211"_s}},
        {"two entries of one day make the day folder once",
         u"cam"_s,
         u"/dl/"_s,
         {day + u"a.avi"_s, day + u"b.avi"_s},
         u"/dl/"_s,
         {{u"http://cam"_s + day + u"a.avi"_s, u"/dl/20261211"_s},
          {u"http://cam"_s + day + u"b.avi"_s, u"/dl/20261211"_s}},
         {u"/dl/20261211"_s}},
        {"no ticked entry", u"cam"_s, u"/dl"_s, {}, u"/dl/"_s, {}, {}},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Batch batch = downloadBatch(c.address, c.folderText, c.entries);
        EXPECT_EQ(batch.folder, c.folder);
        ASSERT_EQ(batch.items.size(), c.items.size());
        for (qsizetype i = 0; i < c.items.size(); ++i) {
            const WebCopyItem& item = batch.items[i].item;
            EXPECT_FALSE(isRejected(item));
            EXPECT_EQ(item.url, c.items[i].url);
            EXPECT_EQ(item.folder, c.items[i].targetDir);
            // The saved name is the URL's last segment, which holds for these entries because none
            // of them needs percent-encoding.
            EXPECT_EQ(item.fileName, c.items[i].url.section(u'/', -1));
            EXPECT_TRUE(batch.items[i].refusal.isEmpty());
        }
        // Each day folder is listed once, in the order it was first met.
        EXPECT_EQ(batch.dayFolders, c.dayFolders);
    }
}

TEST(DownloadBatch, DayFolderIsCharactersFiveToTwelveOfTheEntry)
{
    // The day key is the eight characters after the four-character card prefix: a full entry gives
    // all eight, a short one whatever is there, and an entry of four characters nothing.
    const Batch batch =
        downloadBatch(u"cam"_s, u"/dl/"_s, {u"/sd/20261211/record000/a.avi"_s, u"/sd/2026"_s, u"/a.a"_s});
    ASSERT_EQ(batch.items.size(), 3);
    EXPECT_EQ(batch.items[0].day, u"20261211"_s);
    EXPECT_EQ(batch.items[1].day, u"2026"_s);
    EXPECT_EQ(batch.items[2].day, QString());
}

TEST(DownloadBatch, EntriesThatBreakARuleAreRejectedNamingTheRule)
{
    struct Rejection
    {
        const char* name;
        QString entry;
        QString onlyDay;
        QString reason; // a part of the refusal
    };
    const QString notDigits = u"is not eight digits"_s;
    const QString leaves = u"would leave the camera"_s;
    // Refusals cover the day part (eight digits, no separator, no control character), the file
    // name (no leading dot, no separator, not empty), anything that changes host or port, any dot
    // segment, paths outside the card folder in its exact case, control characters anywhere, and
    // replacement characters left by bad UTF-8.
    const Rejection cases[] = {
        {"day folder ..", u"/sd/.."_s, {}, notDigits},
        {"day folder .", u"/sd/."_s, {}, notDigits},
        {"day folder with a separator", u"/sd/../../etc/x"_s, {}, notDigits},
        {"day folder with a separator inside", u"/sd/2026/121/a.avi"_s, {}, notDigits},
        {"shorter than 12 characters", u"/sd/2026"_s, {}, notDigits},
        {"shorter than 5 characters", u"/abc"_s, {}, notDigits},
        {"a folder of the card that is no day", u"/sd/Pictures/notes.txt"_s, {}, u"\"Pictures\""_s},
        {"a day part with a letter", u"/sd/2026121x/a.avi"_s, {}, notDigits},
        {"another day than the one being saved", u"/sd/20261210/a.avi"_s, u"20261211"_s,
         u"the day 20261210, not to 20261211"_s},
        {"file name ..", u"/sd/20261211/.."_s, {}, u"begins with \".\""_s},
        {"file name .", u"/sd/20261211/."_s, {}, u"begins with \".\""_s},
        {"a marker file", u"/sd/20261211/.keep"_s, {}, u"begins with \".\""_s},
        {"empty file name", u"/sd/20261211/"_s, {}, u"names no file"_s},
        {"file name with a backslash", u"/sd/20261211/a\\b.avi"_s, {}, u"separator"_s},
        {"user information moves the host", u"@ev/20261211/a.avi"_s, {}, leaves},
        {"network-path reference", u"//e/20261211/a.avi"_s, {}, leaves},
        {"another port", u":81/20261211/a.avi"_s, {}, leaves},
        {"dot segments climbing out of the card",
         u"/sd/20261211/record000/../../../cgi-bin/x.cgi"_s,
         {},
         u"\"..\" segment"_s},
        {"a dot segment", u"/sd/20261211/./a.avi"_s, {}, u"\"..\" segment"_s},
        {"another folder of the server", u"/cg/20261211/x.cgi"_s, {}, u"not lie in the card folder /sd/"_s},
        {"the card folder's name in other letters", u"/SD/20261211/a.avi"_s, {}, u"card folder /sd/"_s},
        {"ESC in the file name",
         u"/sd/20261211/a\x1b[2J.avi"_s,
         {},
         u"its file name holds the control character \\x1b"_s},
        {"CR in the file name", u"/sd/20261211/a\rb.avi"_s, {}, u"control character \\x0d"_s},
        {"LF in the file name",
         u"/sd/20261211/a\nsaved 99, failed 0.avi"_s,
         {},
         u"control character \\x0a"_s},
        {"DEL in the file name", u"/sd/20261211/a\x7f.avi"_s, {}, u"control character \\x7f"_s},
        {"a control character in a folder of the path",
         u"/sd/20261211/images\x1b/a.jpg"_s,
         {},
         u"its path holds the control character \\x1b"_s},
        {"bytes that were no UTF-8", u"/sd/20261211/caf\ufffd.jpg"_s, {}, u"no UTF-8 text"_s},
        {"a control character in the day part", u"/sd/2026121\n/a.avi"_s, {}, u"\"2026121\\x0a\""_s},
    };
    for (const Rejection& c : cases) {
        SCOPED_TRACE(c.name);
        // A good entry on either side shows that a rejection costs only its own item.
        const QStringList entries{u"/sd/20261211/a1.avi"_s, c.entry, u"/sd/20261211/b.avi"_s};
        // onlyDay, when set, refuses entries of any other day.
        const Batch batch = downloadBatch(u"cam"_s, u"/dl/"_s, entries, c.onlyDay);
        ASSERT_EQ(batch.items.size(), 3);
        const BatchItem& rejected = batch.items[1];
        EXPECT_TRUE(isRejected(rejected.item));
        // A rejected item carries no folder and no file name.
        EXPECT_TRUE(rejected.item.folder.isEmpty());
        EXPECT_TRUE(rejected.item.fileName.isEmpty());
        EXPECT_TRUE(rejected.refusal.contains(c.reason)) << rejected.refusal.toStdString();
        // The entry as it may be printed: nothing from the camera reaches a terminal raw.
        const QString message = refusalMessage(c.entry, rejected.refusal);
        EXPECT_EQ(message, u"refused "_s + printableText(c.entry) + u": "_s + rejected.refusal);
        // No C0 control, DEL or C1 control may remain in the printed message, whatever the entry
        // held.
        EXPECT_TRUE(std::none_of(message.cbegin(), message.cend(), [](QChar ch) {
            return ch.unicode() < 0x20 || (ch.unicode() >= 0x7f && ch.unicode() <= 0x9f);
        })) << message.toStdString();
        EXPECT_FALSE(isRejected(batch.items[0].item));
        EXPECT_FALSE(isRejected(batch.items[2].item));
        // Only the good neighbours name a day folder.
        EXPECT_EQ(batch.dayFolders, (QStringList{u"/dl/20261211"_s}));
    }
}

// An index that names one recording twice names one file: a day that failed on it failed on every
// run. Another path with the same file name is another file, which would overwrite the first.
TEST(DownloadBatch, ARepeatedEntryIsOneItemAndAnotherPathOfTheSameNameIsRefused)
{
    const QString a0 = u"/sd/20261211/record000/a.avi"_s;
    const QString a1 = u"/sd/20261211/record001/a.avi"_s;
    const QString b0 = u"/sd/20261211/record000/b.avi"_s;
    const QString nextDay = u"/sd/20261212/record000/a.avi"_s;
    struct Case
    {
        const char* name;
        QStringList entries;
        QStringList items;   // the entries that get an item, in order
        QList<bool> refused; // of each item
    };
    const Case cases[] = {
        {"the same path twice", {a0, a0}, {a0}, {false}},
        {"the same path three times around another", {a0, b0, a0, a0}, {a0, b0}, {false, false}},
        {"the same path twice, refused once",
         {u"/sd/2026121x/a.avi"_s, u"/sd/2026121x/a.avi"_s},
         {u"/sd/2026121x/a.avi"_s},
         {true}},
        {"another folder of the day, same file name", {a0, a1}, {a0, a1}, {false, true}},
        {"a repeat after a refused namesake", {a0, a1, a1, a0}, {a0, a1}, {false, true}},
        {"another day's folder holds it apart", {a0, nextDay}, {a0, nextDay}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Batch batch = downloadBatch(u"cam"_s, u"/dl/"_s, c.entries);
        // batch.entries lists the entries that got an item, one per distinct path, in first-seen
        // order.
        EXPECT_EQ(batch.entries, c.items);
        ASSERT_EQ(batch.items.size(), c.refused.size());
        for (qsizetype i = 0; i < c.refused.size(); ++i) {
            EXPECT_EQ(isRejected(batch.items[i].item), c.refused[i]) << i;
            // The namesake text is checked only for refusals on the valid day, since the entry
            // with a letter in its day part is refused for that instead.
            if (c.refused[i] && batch.items[i].day == u"20261211"_s) {
                EXPECT_TRUE(batch.items[i].refusal.contains(
                    u"an earlier entry of the batch has its file name \"a.avi\""_s));
            }
        }
    }
}

TEST(DownloadBatch, ANameWithBlanksIsFetchedPercentEncodedAndSavedAsNamed)
{
    const Batch batch = downloadBatch(u"cam"_s, u"/dl/"_s, {u"/sd/20261211/record000/a b#1%.avi"_s});
    ASSERT_EQ(batch.items.size(), 1);
    const WebCopyItem& item = batch.items[0].item;
    EXPECT_FALSE(isRejected(item)) << batch.items[0].refusal.toStdString();
    // Blank, # and % are percent-encoded in the URL as %20, %23 and %25, while the saved name
    // keeps them as typed.
    EXPECT_EQ(item.url, u"http://cam/sd/20261211/record000/a%20b%231%25.avi"_s);
    EXPECT_EQ(item.fileName, u"a b#1%.avi"_s);
}

// Files below a folder text that is not an absolute path would land wherever the process happens
// to be, so no entry is taken and no day folder is named.
TEST(DownloadBatch, AFolderTextThatIsNotAnAbsolutePathRejectsEveryEntry)
{
    // Empty, plain relative, dot-relative, tilde-led and colon-led texts all count as unusable.
    for (const QString& folderText :
         {QString(), u"dl"_s, u"dl/"_s, u"./dl"_s, u"../dl"_s, u"~/dl"_s, u":dl"_s}) {
        SCOPED_TRACE(folderText.toStdString());
        EXPECT_FALSE(isUsableDownloadFolder(folderText));
        // Every entry is refused and no day folder is offered, even though both entries are well
        // formed.
        const Batch batch =
            downloadBatch(u"cam"_s, folderText, {u"/sd/20261211/a.avi"_s, u"/sd/20261212/b.avi"_s});
        ASSERT_EQ(batch.items.size(), 2);
        for (const BatchItem& b : batch.items) {
            EXPECT_TRUE(isRejected(b.item));
            EXPECT_TRUE(b.item.folder.isEmpty());
        }
        EXPECT_TRUE(batch.dayFolders.isEmpty());
    }
    for (const QString& folderText : {u"/"_s, u"/dl"_s, u"/home/u/dl/"_s}) {
        SCOPED_TRACE(folderText.toStdString());
        EXPECT_TRUE(isUsableDownloadFolder(folderText));
    }
}

// The whole road through the engine: rejected entries fail like any failed file, without a
// request and without a byte written, while their neighbours arrive in their day folders.
TEST(DownloadBatch, RejectedEntriesFailInTheEngineWithoutRequestOrFile)
{
    TestCard card;
    // addRecording returns the card path of the recording it made, which is then used as a ticked
    // entry.
    const QString first = card.addRecording(u"20261211"_s, u"080000"_s, u"081000"_s, 3000);
    const QString second = card.addRecording(u"20261212"_s, u"090000"_s, u"091000"_s, 2000);
    FakeCam cam(card.root());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());

    // Three bad entries, each broken in a different way, between two good ones.
    const QStringList entries{first, u"/sd/../../x.avi"_s, u"/sd/20261211/.."_s, u"@ev/20261211/x.avi"_s,
                              second};
    // The folder text is an absolute path inside the temporary home, given without a trailing
    // separator.
    const Batch batch = downloadBatch(cam.address(), home.filePath(u"dl"_s), entries);
    // The test creates the listed day folders itself before the engine runs.
    for (const QString& folder : batch.dayFolders) {
        QDir().mkdir(folder);
    }
    WebCopy engine;
    TransferRequest request;
    for (const BatchItem& b : batch.items) {
        request.items.append(b.item);
    }
    QList<std::pair<int, bool>> done;
    // Each job's itemDone is recorded as index and success, so both order and outcome can be
    // compared.
    forEveryJob(engine, &engine, [&](TransferJob& job) {
        QObject::connect(&job, &TransferJob::itemDone, &job, [&](int index, const WebCopyFileResult& r) {
            done.append({index, r.ok});
        });
    });
    runAndWait(engine, request);

    // Items keep their batch index, and only the first and last succeed.
    EXPECT_EQ(done, (QList<std::pair<int, bool>>{{0, true}, {1, false}, {2, false}, {3, false}, {4, true}}));
    ASSERT_TRUE(cam.waitForRequests(2));
    QStringList paths;
    for (const LoggedRequest& r : cam.loggedRequests()) {
        paths.append(r.path);
    }
    // Only the two good entries reached the camera, in batch order.
    EXPECT_EQ(paths, (QStringList{first, second}));
    const QString firstName = first.mid(first.lastIndexOf(u'/') + 1);
    const QString secondName = second.mid(second.lastIndexOf(u'/') + 1);
    // Nothing exists below home but the download folder, its two day folders and their files, so
    // no rejected item left a file.
    EXPECT_EQ(entriesBelow(home.path()),
              (QStringList{u"dl"_s, u"dl/20261211"_s, u"dl/20261211/"_s + firstName, u"dl/20261212"_s,
                           u"dl/20261212/"_s + secondName}));
    QFile got(home.filePath(u"dl/20261211/"_s + firstName));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    // The saved bytes equal those on the card.
    EXPECT_EQ(got.readAll(), card.contents(first));
}

// The current folder of the process, changed for one test and restored on every way out.
class CurrentFolder
{
public:
    // Switches the process's current folder on construction and back in the destructor; copying is
    // deleted so the restore runs exactly once.
    explicit CurrentFolder(const QString& path) : m_previous(QDir::currentPath()) { QDir::setCurrent(path); }
    ~CurrentFolder() { QDir::setCurrent(m_previous); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString m_previous;
};

TEST(DownloadBatch, ARelativeFolderPutsNothingInTheCurrentFolder)
{
    TestCard card;
    const QString entry = card.addRecording(u"20261211"_s, u"080000"_s, u"081000"_s, 3000);
    const QString other = card.addRecording(u"20261211"_s, u"081000"_s, u"082000"_s, 3000);
    FakeCam cam(card.root());
    QTemporaryDir current;
    ASSERT_TRUE(current.isValid());
    // From here on, a relative path resolves inside the empty temporary folder.
    const CurrentFolder inside(current.path());

    // A relative folder text refuses both entries and offers no day folder.
    const Batch batch = downloadBatch(cam.address(), u"dl"_s, {entry, other});
    EXPECT_TRUE(batch.dayFolders.isEmpty());
    WebCopy engine;
    TransferRequest request;
    for (const BatchItem& b : batch.items) {
        request.items.append(b.item);
    }
    QList<std::pair<int, bool>> done;
    forEveryJob(engine, &engine, [&](TransferJob& job) {
        QObject::connect(&job, &TransferJob::itemDone, &job, [&](int index, const WebCopyFileResult& r) {
            done.append({index, r.ok});
        });
    });
    runAndWait(engine, request);

    EXPECT_EQ(done, (QList<std::pair<int, bool>>{{0, false}, {1, false}}));
    // The current folder stays empty and the camera saw no request.
    EXPECT_TRUE(entriesBelow(current.path()).isEmpty());
    EXPECT_TRUE(cam.requests().isEmpty());
}

TEST(PreviewItem, FixedFileInTheWorkFolderChosenByTheMode)
{
    struct PreviewCase
    {
        const char* name;
        QString address;
        QString entry;
        bool snapshotMode;
        WebCopyItem expected;
    };
    // Video mode gives the work file a fixed name ending in .avi and snapshot mode one ending in
    // .jpg, whatever the entry's own name; an entry that leaves the camera or the card gives an
    // empty, rejected item.
    const PreviewCase cases[] = {
        {"video",
         u"cam:81"_s,
         u"/sd/20261211/record000/a.avi"_s,
         false,
         {u"http://cam:81/sd/20261211/record000/a.avi"_s, u"/work/"_s, u"Tarvonex.avi"_s}},
        {"snapshot",
         u"http://cam"_s,
         u"/sd/20261211/images000/p.jpg"_s,
         true,
         {u"http://cam/sd/20261211/images000/p.jpg"_s, u"/work/"_s, u"Tarvonex.jpg"_s}},
        {"address leaving the camera", u"cam"_s, u"@evil.example/sd/x.jpg"_s, true, {}},
        {"dot segments leaving the card",
         u"cam"_s,
         u"/sd/20261211/images000/../../../cgi-bin/x.jpg"_s,
         true,
         {}},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WebCopyItem item = previewItem(c.address, c.entry, u"/work/"_s, c.snapshotMode);
        EXPECT_EQ(item.url, c.expected.url);
        EXPECT_EQ(item.folder, c.expected.folder);
        EXPECT_EQ(item.fileName, c.expected.fileName);
        // A row is expected to be rejected exactly when its expected URL is empty.
        EXPECT_EQ(isRejected(item), c.expected.url.isEmpty());
    }
}

} // namespace
} // namespace camsd
