// What a power cut may leave of a save: the engine runs under a seam that records its writes, syncs
// and renames, in order. Each file's bytes are synced before its rename, the folder after the
// renames, and the record of saved files is written (and synced) only after all of that, at the
// run's end and after each batch of files while it goes on.
#include "common/fileops.h"

#include "support/card.h"
#include "support/fakecam.h"
#include "support/jobs.h"
#include "transfer/manifest.h"
#include "transfer/partialfile.h"
#include "transfer/webcopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

// The record's temporary file carries the process and a counter: one name for all of them.
QString shortName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.startsWith(ManifestName + u'.') && name.endsWith(u".tmp"_s) ? ManifestName + u".tmp"_s : name;
}

QString nameOf(int fd)
{
    return shortName(QFile::symLinkTarget(u"/proc/self/fd/%1"_s.arg(fd)));
}

// Records "write NAME" (once for a run of writes to one file), "syncData NAME", "sync NAME",
// "rename FROM TO" and "syncFolder DIR"; the data sync of failName fails with EIO.
class RecordingOps : public FileOps
{
public:
    explicit RecordingOps(QString failName = {}) : m_failName(std::move(failName)) {}

    ssize_t write(int fd, const char* data, size_t size) override
    {
        const QString event = u"write "_s + nameOf(fd);
        std::lock_guard lock(m_mutex);
        if (m_events.isEmpty() || m_events.last() != event) {
            m_events.append(event);
        }
        return FileOps::write(fd, data, size);
    }
    int syncData(int fd) override
    {
        const QString name = nameOf(fd);
        note(u"syncData "_s + name);
        if (name == m_failName) {
            errno = EIO;
            return -1;
        }
        return FileOps::syncData(fd);
    }
    int sync(int fd) override
    {
        note(u"sync "_s + nameOf(fd));
        return FileOps::sync(fd);
    }
    int rename(const QByteArray& from, const QByteArray& to) override
    {
        note(u"rename %1 %2"_s.arg(shortName(QFile::decodeName(from)), shortName(QFile::decodeName(to))));
        return FileOps::rename(from, to);
    }
    int syncFolder(const QString& dir) override
    {
        note(u"syncFolder "_s + QFileInfo(dir).fileName());
        return FileOps::syncFolder(dir);
    }

    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    void note(const QString& event)
    {
        std::lock_guard lock(m_mutex);
        m_events.append(event);
    }

    QString m_failName;
    mutable std::mutex m_mutex;
    QStringList m_events;
};

TEST(DurableSave, EachFileIsSyncedBeforeItsRenameAndTheRecordComesLast)
{
    TestCard card;
    const QStringList paths = card.addDay(u"20261211"_s, {300000, 1000});
    ASSERT_EQ(paths.size(), 2);
    const QString a = QFileInfo(paths[0]).fileName();
    const QString b = QFileInfo(paths[1]).fileName();
    FakeCam cam(card.root());

    const QStringList savedWhole = {
        u"write .%1.part"_s.arg(a),     u"syncData .%1.part"_s.arg(a),
        u"rename .%1.part %1"_s.arg(a), u"write .%1.part"_s.arg(b),
        u"syncData .%1.part"_s.arg(b),  u"rename .%1.part %1"_s.arg(b),
        u"syncFolder 20261211"_s,       u"write .camsd-saved.tmp"_s,
        u"sync .camsd-saved.tmp"_s,     u"rename .camsd-saved.tmp .camsd-saved"_s,
        u"syncFolder 20261211"_s,
    };
    // A sync that fails is a file that may not be on disk: no rename, no record of it.
    const QStringList secondUnsynced = {
        u"write .%1.part"_s.arg(a),  u"syncData .%1.part"_s.arg(a), u"rename .%1.part %1"_s.arg(a),
        u"write .%1.part"_s.arg(b),  u"syncData .%1.part"_s.arg(b), u"syncFolder 20261211"_s,
        u"write .camsd-saved.tmp"_s, u"sync .camsd-saved.tmp"_s,    u"rename .camsd-saved.tmp .camsd-saved"_s,
        u"syncFolder 20261211"_s,
    };
    // A run that outlasts the record's batch: each batch is made lasting, then recorded, as the
    // run's end is, so that a kill keeps the record of the files before it.
    const auto batch = [](const QString& name) {
        return QStringList{
            u"write .%1.part"_s.arg(name),
            u"syncData .%1.part"_s.arg(name),
            u"rename .%1.part %1"_s.arg(name),
            u"syncFolder 20261211"_s,
            u"write .camsd-saved.tmp"_s,
            u"sync .camsd-saved.tmp"_s,
            u"rename .camsd-saved.tmp .camsd-saved"_s,
            u"syncFolder 20261211"_s,
        };
    };
    struct Case
    {
        const char* name;
        QString failSync;
        QStringList events;
        bool secondSaved;
        std::chrono::milliseconds recordEvery = std::chrono::hours(1); // longer than the run
    };
    const Case cases[] = {
        {"all synced", {}, savedWhole, true},
        {"the second file's sync fails", u".%1.part"_s.arg(b), secondUnsynced, false},
        {"a record after every file", {}, batch(a) + batch(b), true, std::chrono::milliseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString dir = home.filePath(u"20261211"_s);
        auto ops = std::make_shared<RecordingOps>(c.failSync);
        WebCopy engine;
        TransferRequest request;
        request.recordSaved = true;
        request.fileOps = ops;
        request.recordEvery = c.recordEvery;
        for (const QString& path : paths) {
            request.items.append({cam.url(path), dir, {}});
        }
        const QList<WebCopyFileResult> results = runAndWait(engine, request);

        EXPECT_EQ(ops->events(), c.events);
        ASSERT_EQ(results.size(), 2);
        EXPECT_TRUE(results[0].ok);
        EXPECT_EQ(results[1].ok, c.secondSaved);
        if (!c.secondSaved) {
            EXPECT_EQ(results[1].error, u"cannot write the file: Input/output error"_s);
        }
        const SavedFiles record(dir);
        EXPECT_EQ(record.state(a), SavedState::Complete);
        EXPECT_EQ(record.state(b), c.secondSaved ? SavedState::Complete : SavedState::Unknown);
        EXPECT_EQ(QFileInfo::exists(dir + u'/' + b), c.secondSaved);
    }
}

} // namespace
} // namespace camsd
