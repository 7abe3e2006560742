// The camera simulator as the rest of the suite relies on it: page shapes, the day index, byte-exact
// files, ranges and validators, logins, the request log, reused connections, each fault on demand,
// and the demo card.
#include "support/card.h"
#include "support/fakecam.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

// The day folder most tests fill; its yyyyMMdd name is the first part of every card path, page
// link and index record built from it below, such as "/sd/20261211/record000/".
const QString Day = u"20261211"_s;

// Credentials for one request; an empty user sends no login at all, and scheme goes to
// CURLOPT_HTTPAUTH, so CURLAUTH_ANY lets curl answer whichever challenge the camera sends while
// CURLAUTH_BASIC forces Basic even against a Digest camera.
struct Login
{
    QString user;
    QString password;
    unsigned long scheme = CURLAUTH_ANY;
};

// What one transfer left behind, read after curl_easy_perform returns: the result code, the last
// status, every head curl received, the body or only its count, and facts about the connection
// used.
struct Reply
{
    // CURLE_OK only when the whole transfer completed; a cut, reset, timeout or refused write
    // shows up here while status may still be 200.
    CURLcode code = CURLE_OK;
    long status = 0;
    QByteArray body;
    // Raw header lines of every head curl received, including a 401 challenge answered on the way
    // to a login, each line still ending in CR LF.
    QByteArray headers;
    curl_off_t announced = -1; // Content-Length
    // Body bytes counted by the write callback, even when keepBody is false and body stays empty.
    curl_off_t received = 0;
    // The client side port of the connection, which the camera's request log records, so a test
    // can tie a log line to its request.
    long localPort = 0;
    // New connections curl had to open for this transfer; 0 means an earlier request's connection
    // was reused.
    long newConnections = 0;
    // Whole transfer time in seconds, used to see latency and throttling.
    double seconds = 0;

    // Finds the first line whose name matches case-insensitively and returns its trimmed value,
    // which also drops the trailing CR; for "Content-Type: text/html\r" and name "content-type" it
    // gives "text/html". With several heads the earliest match wins, and a missing header gives an
    // empty array.
    QByteArray header(const QByteArray& name) const
    {
        // Splitting on LF leaves the CR on each line; trimmed() removes it from the value.
        for (const QByteArray& line : headers.split('\n')) {
            if (line.toLower().startsWith(QByteArray(name.toLower() + ':'))) {
                // Skips the name and its colon, so the value starts right after "Name:".
                return line.mid(name.size() + 1).trimmed();
            }
        }
        return {};
    }
};

// One libcurl handle, so that requests reuse its connection as a downloading client does.
class Client
{
public:
    // The handle lives as long as the client, so every get() on it can reuse the connections curl
    // keeps open.
    Client() : m_h(curl_easy_init()) {}
    ~Client() { curl_easy_cleanup(m_h); }
    // Copies are deleted because two owners would both clean up the same handle.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // keepBody false: count the bytes only (large files).
    Reply get(const QString& url, const Login& login = {}, const std::function<void(CURL*)>& tune = {},
              bool keepBody = true)
    {
        // r is returned by value; the sinks below point into it only while perform runs.
        Reply r;
        // Body bytes go to r.body only when keepBody is set, but are always counted into
        // r.received.
        Sink body{&r.body, &r.received, keepBody};
        // Headers are always kept and never counted, so received is the body size alone.
        Sink head{&r.headers, nullptr, true};
        // The strings handed to curl are held in locals that live until this call returns, so
        // their pointers stay valid for the whole transfer.
        const QByteArray address = url.toUtf8();
        const QByteArray user = login.user.toUtf8();
        const QByteArray password = login.password.toUtf8();
        // Every option of the previous request is dropped here, so a tune (a range, HEAD, a custom
        // write function) never carries over into the next call.
        curl_easy_reset(m_h); // keeps the connection cache
        curl_easy_setopt(m_h, CURLOPT_URL, address.constData());
        // The same static write function serves body and headers; the Sink passed as its data
        // decides where bytes go.
        curl_easy_setopt(m_h, CURLOPT_WRITEFUNCTION, &Client::write);
        curl_easy_setopt(m_h, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(m_h, CURLOPT_HEADERFUNCTION, &Client::write);
        curl_easy_setopt(m_h, CURLOPT_HEADERDATA, &head);
        // Bounds that end a hung test: 20 s to connect, and giving up when fewer than 1 byte a
        // second arrives for 60 s; tests that need an earlier end set CURLOPT_TIMEOUT in their
        // tune.
        curl_easy_setopt(m_h, CURLOPT_CONNECTTIMEOUT, 20L);
        curl_easy_setopt(m_h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_h, CURLOPT_LOW_SPEED_TIME, 60L);
        // Without a user no login options are set, so the request goes out without credentials and
        // a camera with a login answers 401.
        if (!login.user.isEmpty()) {
            curl_easy_setopt(m_h, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(m_h, CURLOPT_PASSWORD, password.constData());
            curl_easy_setopt(m_h, CURLOPT_HTTPAUTH, login.scheme);
        }
        // The tune runs last so it can override any option set above, for example replacing the
        // write function and data so r.body stays empty.
        if (tune) {
            tune(m_h);
        }
        // The info below is read even when perform failed, so a transfer cut mid-body still
        // reports the 200 and Content-Length of its head.
        r.code = curl_easy_perform(m_h);
        curl_easy_getinfo(m_h, CURLINFO_RESPONSE_CODE, &r.status);
        // curl reports -1 when the answer carried no Content-Length, as with a chunked body.
        curl_easy_getinfo(m_h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &r.announced);
        curl_easy_getinfo(m_h, CURLINFO_LOCAL_PORT, &r.localPort);
        curl_easy_getinfo(m_h, CURLINFO_NUM_CONNECTS, &r.newConnections);
        curl_easy_getinfo(m_h, CURLINFO_TOTAL_TIME, &r.seconds);
        return r;
    }

private:
    // Where one stream of the transfer goes; count is null for headers, which are kept but not
    // counted.
    struct Sink
    {
        QByteArray* bytes;
        curl_off_t* count;
        bool keep;
    };
    // Called by curl for each piece of body or header; returning anything other than the full
    // length would make curl abort with CURLE_WRITE_ERROR, so it always returns size * n.
    static size_t write(char* data, size_t size, size_t n, void* userdata)
    {
        auto* sink = static_cast<Sink*>(userdata);
        const size_t length = size * n;
        if (sink->keep) {
            sink->bytes->append(data, static_cast<qsizetype>(length));
        }
        if (sink->count) {
            *sink->count += static_cast<curl_off_t>(length);
        }
        return length;
    }

    // Owned easy handle, freed by the destructor.
    CURL* m_h;
};

// A page's lines. Every line must end with CR LF; a lone CR or LF is reported.
QStringList crlfLines(const QByteArray& page)
{
    // The last line must end in CR LF too, which makes the final part after the split empty.
    EXPECT_TRUE(page.endsWith("\r\n"));
    QStringList lines;
    // Split on LF only, so a CR left inside a part shows a lone CR and a part without CR shows a
    // lone LF.
    const QList<QByteArray> parts = page.split('\n');
    // The bound i + 1 < size leaves out the last part, which is whatever follows the final LF and
    // is checked to be empty below.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        EXPECT_TRUE(parts[i].endsWith('\r')) << "line without CR LF: " << parts[i].toStdString();
        // The CR is chopped only when present, so a bad line is reported once and still returned
        // for the other checks.
        const QByteArray line = parts[i].chopped(parts[i].endsWith('\r') ? 1 : 0);
        EXPECT_FALSE(line.contains('\r')) << "lone CR in: " << line.toStdString();
        lines << QString::fromUtf8(line);
    }
    EXPECT_TRUE(parts.last().isEmpty());
    return lines;
}

// The targets of the page's links in page order; at most one link a line, absolute, double-quoted.
QStringList hrefs(const QStringList& lines)
{
    // Captures the target of a double-quoted href; a line with an unquoted one has no match and is
    // caught by the count check instead.
    static const QRegularExpression Link(u"href=\"([^\"]*)\""_s);
    QStringList out;
    for (const QString& line : lines) {
        // More than one href on a line fails here, since the regex below would return only the
        // first.
        EXPECT_LE(line.count(u"href="_s), 1) << line.toStdString();
        // Equal counts mean every href= is followed by a double quote.
        EXPECT_EQ(line.count(u"href="_s), line.count(u"href=\""_s))
            << "unquoted link: " << line.toStdString();
        const QRegularExpressionMatch m = Link.match(line);
        if (m.hasMatch()) {
            EXPECT_TRUE(m.captured(1).startsWith(u'/')) << "relative link: " << line.toStdString();
            out << m.captured(1);
        }
    }
    return out;
}

// Each test gets its own card and its own client, so neither files nor open connections carry over
// from one test to the next.
class FakeCamTest : public ::testing::Test
{
protected:
    TestCard card;
    Client client;
};

// --- listing pages ---------------------------------------------------------------------------

TEST_F(FakeCamTest, ListingPagesFollowTheCameraShape)
{
    // Two recordings of 10 and 20 bytes; addDay returns their card paths in the order the record
    // page must list them.
    const QStringList videos = card.addDay(Day, {10, 20});
    const QString shot1 = card.addSnapshot(Day, u"071500"_s);
    const QString shot2 = card.addSnapshot(Day, u"093000"_s);
    // A second day, so the root page has to list both days in order.
    card.addDay(u"20261212"_s, {5});
    FakeCam cam(card.root());

    // One request, the folder its "Index of" line must name, and the exact links the page must
    // carry.
    struct Case
    {
        QString request;
        QString folder;    // the "Index of" line names it
        QStringList links; // every link of the page, in page order
    };
    // "/sd" without the slash gets the same page as "/sd/"; a day page links its parent, its
    // index, then images000 before record000; folder pages link their parent first.
    const QList<Case> cases = {
        {u"/sd/"_s, u"/sd/"_s, {u"/sd/20261211/"_s, u"/sd/20261212/"_s}},
        {u"/sd"_s, u"/sd/"_s, {u"/sd/20261211/"_s, u"/sd/20261212/"_s}},
        {u"/sd/20261211/"_s,
         u"/sd/20261211/"_s,
         {u"/sd/"_s, u"/sd/20261211/recdata.db"_s, u"/sd/20261211/images000/"_s,
          u"/sd/20261211/record000/"_s}},
        {u"/sd/20261211/record000/"_s, u"/sd/20261211/record000/"_s,
         QStringList{u"/sd/20261211/"_s} + videos},
        {u"/sd/20261211/images000/"_s, u"/sd/20261211/images000/"_s, {u"/sd/20261211/"_s, shot1, shot2}},
    };
    for (const Case& c : cases) {
        // Each failure names the request that caused it.
        SCOPED_TRACE(c.request.toStdString());
        const Reply r = client.get(cam.url(c.request));
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.header("Content-Type").startsWith("text/html"));
        const QStringList lines = crlfLines(r.body);
        // Exactly one line reads "Index of " followed by the folder, whatever else the page holds.
        EXPECT_EQ(lines.count(u"Index of "_s + c.folder), 1) << r.body.toStdString();
        // The folder filter takes 23 characters from the "/sd/" of the first "of /sd/" line.
        const auto first = std::find_if(lines.begin(), lines.end(),
                                        [](const QString& l) { return l.contains(u"of /sd/"_s); });
        ASSERT_NE(first, lines.end());
        // The +3 skips "of " so the cut starts at "/sd/"; 23 is the length of
        // "/sd/20261211/record000/", and a shorter folder such as "/sd/" only compares equal when
        // the line ends right after it.
        EXPECT_EQ(first->mid(first->indexOf(u"of /sd/"_s) + 3, 23), c.folder);
        // Comparing whole lists checks order, duplicates and links nobody expected all at once.
        EXPECT_EQ(hrefs(lines), c.links);
    }
}

// Only one line of the day page may mention ".db", so a client that finds the index by that text
// cannot pick the wrong line.
TEST_F(FakeCamTest, DayPageLinksItsIndexOnALineWhoseDbCutGivesThePath)
{
    card.addDay(Day, {10});
    FakeCam cam(card.root());
    const QStringList lines = crlfLines(client.get(cam.url(u"/sd/20261211/"_s)).body);
    QStringList dbLines;
    for (const QString& line : lines) {
        if (line.contains(u".db"_s)) {
            dbLines << line;
        }
    }
    ASSERT_EQ(dbLines.size(), 1);
    // The index link is the 20 characters before the first ".db" and ".db" itself.
    const QString& line = dbLines.first();
    // "/sd/20261211/recdata" is 20 characters, so stepping back 20 from ".db" and taking 23 yields
    // the whole link "/sd/20261211/recdata.db" only if nothing else precedes it on that stretch of
    // the line.
    EXPECT_EQ(line.mid(line.indexOf(u".db"_s) - 20, 23), u"/sd/20261211/recdata.db"_s);
}

// --- the day index ---------------------------------------------------------------------------

TEST_F(FakeCamTest, DayIndexIsBuiltFromTheRecordingsIn144ByteRecords)
{
    // Three recordings of 10, 20 and 30 bytes; the index must hold one record for each, in the
    // order of paths.
    QStringList paths = card.addDay(Day, {10, 20, 30});
    // A 7-byte recording from 23:55 to 00:05, filed under the day it started.
    paths << card.addRecording(Day, u"235500"_s, u"000500"_s, 7); // runs past midnight
    // A file in record000 that is no recording; the 4 * 144 size below shows it got no record.
    card.writeFile(Day + u"/record000/notes.txt"_s, "not a recording");
    FakeCam cam(card.root());
    const Reply r = client.get(cam.url(u"/sd/20261211/recdata.db"_s));
    ASSERT_EQ(r.code, CURLE_OK);
    ASSERT_EQ(r.status, 200);
    // Four recordings, each one fixed-size 144-byte record, with no header or separator between
    // them.
    ASSERT_EQ(r.body.size(), 4 * 144);

    const QByteArray first = r.body.left(144);
    // The first 14 characters are the start as yyyyMMddhhmmss and the next 4 the length: 08:00:00
    // to 08:10:00 is 600 s, written "0600".
    EXPECT_EQ(first.left(18), "202612110800000600"); // start, then the length in seconds
    // The record's path starts at byte 18 and is 48 characters long here.
    EXPECT_EQ(first.mid(18, 48), "/sd/20261211/record000/P261211_080000_081000.avi");
    // Bytes 66 to 143 are zero padding up to the fixed 144.
    EXPECT_EQ(first.mid(66), QByteArray(144 - 66, '\0'));
    // The fourth record runs past midnight yet still gets 600 s: 23:55 to 00:05 is ten minutes,
    // not a negative length.
    EXPECT_EQ(r.body.mid(3 * 144, 18), "202612112355000600");

    // The whole index must equal the records dayIndexRecordFor builds from the same paths,
    // concatenated in path order.
    QByteArray expected;
    for (const QString& p : paths) {
        expected += dayIndexRecordFor(p);
    }
    EXPECT_EQ(r.body, expected);
}

TEST_F(FakeCamTest, DayIndexEdgeCases)
{
    card.addDay(Day, {10});
    // A record the camera itself would not build, followed by bytes that make the file no multiple
    // of 144; it must come back unchanged.
    const QByteArray crafted =
        dayIndexRecord(u"20261212090000"_s, 5, u"/sd/20261212/record000/x.avi"_s) + "tail";
    // Writes the day's index file onto the card before the recordings of that day exist.
    card.writeDayIndex(u"20261212"_s, {crafted});
    card.addDay(u"20261212"_s, {10}); // ignored: the card's own file wins
    // A day folder with only images000 and no record000.
    QDir(card.root()).mkpath(u"20261213/images000"_s);
    // A folder whose name is not a day.
    QDir(card.root()).mkpath(u"misc"_s);
    FakeCam cam(card.root());

    struct Case
    {
        const char* name;
        QString path;
        long status;
        QByteArray body;
    };
    // A present file wins over a built one; a real day with no recordings gets an empty 200;
    // anything that is not an existing day folder gets 404.
    const QList<Case> cases = {
        {"a file on the card is served as it is", u"/sd/20261212/recdata.db"_s, 200, crafted},
        {"a day without recordings has an empty index", u"/sd/20261213/recdata.db"_s, 200, {}},
        {"a folder that is not a day has none", u"/sd/misc/recdata.db"_s, 404, {}},
        {"a day that is not on the card has none", u"/sd/20261299/recdata.db"_s, 404, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = client.get(cam.url(c.path));
        EXPECT_EQ(r.status, c.status);
        // Only a 200 body is compared; the text of a 404 page is left open.
        if (c.status == 200) {
            EXPECT_EQ(r.body, c.body);
        }
    }
}

// --- files -----------------------------------------------------------------------------------

TEST_F(FakeCamTest, FilesArriveByteExactWithTheirLength)
{
    // Sizes around the 64 KiB boundary (one short, equal, one over), an empty file, and 1 MiB plus
    // 7 so that a file spans many reads.
    const QList<qint64> sizes = {0, 1, 65535, 65536, 65537, (1 << 20) + 7};
    const QStringList paths = card.addDay(Day, sizes);
    const QString shot = card.addSnapshot(Day, u"120000"_s);
    FakeCam cam(card.root());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        const Reply r = client.get(cam.url(paths[i]));
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, 200);
        // The announced length equals the file size, including 0 for the empty file.
        EXPECT_EQ(r.announced, sizes[i]);
        EXPECT_EQ(r.header("Content-Type"), "video/x-msvideo");
        // EXPECT_TRUE instead of EXPECT_EQ keeps a 1 MiB mismatch from being printed in full in
        // the failure message.
        EXPECT_TRUE(r.body == card.contents(paths[i]));
    }
    // A snapshot is served with the picture type, not the video type.
    const Reply picture = client.get(cam.url(shot));
    EXPECT_EQ(picture.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(picture.body, card.contents(shot));
}

TEST_F(FakeCamTest, LivePageIsAtTheBareAddress)
{
    FakeCam cam(card.root(), {u"--user"_s, u"admin"_s, u"--password"_s, u"secret"_s});
    // The bare address is guarded by the same login as the card.
    EXPECT_EQ(client.get(cam.url(u"/"_s)).status, 401);
    const Reply r = client.get(cam.url(u"/"_s), {u"admin"_s, u"secret"_s});
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.header("Content-Type").startsWith("text/html"));
    EXPECT_TRUE(r.body.contains("<html>"));
}

// The most memory the process has held so far, in KiB; -1 when unknown.
qint64 peakMemoryKiB(qint64 pid)
{
    // VmHWM in /proc/<pid>/status is the peak resident size; it can only be read while the process
    // still runs.
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        // -1 when /proc has no entry for the process, which the caller's ASSERT_GT turns into a
        // failure.
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // The line reads "VmHWM:" then spaces, a number and "kB"; mid(6) drops the label,
            // trimmed() the spaces, and the first word is the number.
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// A file over 2 GiB: its length is not cut at 2^31, a piece far into it comes from the right place,
// and fakecam never holds the file in memory.
TEST_F(FakeCamTest, LargeFileIsStreamed)
{
    // 2 GiB plus 3 bytes, 2147483651, so any length held in 32 signed bits would wrap.
    constexpr qint64 Size = (qint64{2} << 30) + 3;
    const QString path = u"/sd/20261211/record000/P261211_080000_090000.avi"_s;
    QDir(card.root()).mkpath(Day + u"/record000"_s);
    QFile big(card.filePath(path));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(Size)); // sparse: no disk needed
    // "marker" sits 1000 bytes before the end, so a piece read from the wrong offset would not
    // have it where expected.
    ASSERT_TRUE(big.seek(Size - 1000) && big.write("marker") == 6);
    big.close();
    FakeCam cam(card.root());

    // CURLOPT_NOBODY sends a HEAD, which reports the length without any body.
    const Reply head =
        client.get(cam.url(path), {}, [](CURL* h) { curl_easy_setopt(h, CURLOPT_NOBODY, 1L); });
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.announced, Size);

    // An open range starting 2000 bytes before the end, "2147481651-", so the marker lies 1000
    // bytes into the piece.
    const QByteArray range = QByteArray::number(Size - 2000) + '-';
    const Reply tail = client.get(cam.url(path), {},
                                  [&](CURL* h) { curl_easy_setopt(h, CURLOPT_RANGE, range.constData()); });
    ASSERT_EQ(tail.code, CURLE_OK);
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.header("Content-Range"),
              "bytes " + range + QByteArray::number(Size - 1) + '/' + QByteArray::number(Size));
    ASSERT_EQ(tail.body.size(), 2000);
    EXPECT_EQ(tail.body.indexOf("marker"), 1000);

    // Read while the camera still runs; the bound is far below the 2 GiB the file would need in
    // memory.
    const qint64 peakKiB = peakMemoryKiB(cam.processId());
    ASSERT_GT(peakKiB, 0);
    EXPECT_LT(peakKiB, 200 * 1024) << "fakecam read the file into memory";
}

// --- login -----------------------------------------------------------------------------------

TEST_F(FakeCamTest, BasicAndDigestLogins)
{
    card.addDay(Day, {10});
    const QString password = u"p@ss:w/rd#"_s; // characters that break naive parsing
    // One expected result per login; each case is run only against the camera of its own scheme.
    struct Case
    {
        const char* name;
        bool digest;
        Login login;
        long status;
    };
    const QList<Case> cases = {
        {"basic, right login", false, {u"admin"_s, password, CURLAUTH_ANY}, 200},
        {"basic, wrong password", false, {u"admin"_s, u"nope"_s, CURLAUTH_ANY}, 401},
        {"basic, wrong user", false, {u"root"_s, password, CURLAUTH_ANY}, 401},
        {"basic, no login", false, {}, 401},
        {"digest, right login", true, {u"admin"_s, password, CURLAUTH_ANY}, 200},
        {"digest, wrong password", true, {u"admin"_s, u"nope"_s, CURLAUTH_ANY}, 401},
        {"digest, wrong user", true, {u"root"_s, password, CURLAUTH_ANY}, 401},
        {"digest, basic login refused", true, {u"admin"_s, password, CURLAUTH_BASIC}, 401},
        {"digest, no login", true, {}, 401},
    };
    // One camera per scheme, each started with the same user and password and, for the second,
    // --digest.
    for (const bool digest : {false, true}) {
        QStringList args{u"--user"_s, u"admin"_s, u"--password"_s, password};
        if (digest) {
            args << u"--digest"_s;
        }
        FakeCam cam(card.root(), args);
        for (const Case& c : cases) {
            if (c.digest != digest) {
                continue;
            }
            SCOPED_TRACE(c.name);
            // Both a page and a file must be guarded, since they may be answered by different
            // paths in the camera.
            for (const QString& path :
                 {u"/sd/20261211/"_s, u"/sd/20261211/record000/P261211_080000_081000.avi"_s}) {
                const Reply r = client.get(cam.url(path), c.login);
                ASSERT_EQ(r.code, CURLE_OK);
                EXPECT_EQ(r.status, c.status) << path.toStdString();
                // A refusal must say which scheme to use; header() returns the first challenge
                // among the heads curl kept.
                if (r.status == 401) {
                    const QByteArray challenge = r.header("WWW-Authenticate");
                    EXPECT_TRUE(challenge.startsWith(digest ? "Digest " : "Basic "))
                        << challenge.toStdString();
                    if (digest) {
                        // Digest challenges must offer qop "auth".
                        EXPECT_TRUE(challenge.contains("qop=\"auth\"")) << challenge.toStdString();
                    }
                }
            }
        }
    }
}

// --- paths outside the card ------------------------------------------------------------------

TEST(FakeCamPaths, NothingOutsideTheCardIsServed)
{
    // The card is a folder inside a temporary folder, so "secret" sits next to it, outside the
    // card root but reachable with "..".
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.filePath(u"card"_s);
    ASSERT_TRUE(QDir().mkpath(root + u"/20261211/record000"_s));
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(u"secret"_s)));
    QFile outside(tmp.filePath(u"secret/outside.txt"_s));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly) && outside.write("secret") == 6);
    outside.close();
    QFile inside(root + u"/20261211/record000/P261211_080000_081000.avi"_s);
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly) && inside.write("video") == 5);
    inside.close();
    // A link on the card pointing at a file outside it.
    ASSERT_TRUE(QFile::link(tmp.filePath(u"secret/outside.txt"_s), root + u"/link-out.txt"_s));
    // A link on the card pointing at a folder outside it, which would open the whole folder.
    ASSERT_TRUE(QFile::link(tmp.filePath(u"secret"_s), root + u"/dir-out"_s));
    // A link that stays on the card, which must still be served.
    ASSERT_TRUE(QFile::link(inside.fileName(), root + u"/alias.avi"_s));
    FakeCam cam(root);
    Client client;

    struct Case
    {
        const char* request;
        long status;
    };
    // Dot segments, encoded or not, and links leaving the card all get 404; even
    // "/sd/./20261211/", which stays on the card, is refused.
    const QList<Case> cases = {
        {"/sd/../secret/outside.txt", 404},
        {"/sd/%2e%2e/secret/outside.txt", 404},
        {"/sd/20261211/../../secret/outside.txt", 404},
        {"/sd/./20261211/", 404},
        {"/sd/link-out.txt", 404},
        {"/sd/dir-out/outside.txt", 404},
        {"/sd/dir-out/", 404},
        {"/secret/outside.txt", 404},
        {"/sd/20261211/record000/missing.avi", 404},
        {"/sd/alias.avi", 200}, // a link that stays on the card is fine
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // CURLOPT_PATH_AS_IS sends dot segments as written instead of letting curl squash them
        // before they reach the camera.
        const Reply r = client.get(cam.url(QString::fromLatin1(c.request)), {},
                                   [](CURL* h) { curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L); });
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, c.status);
        // The outside file's text never appears in any answer, whatever the status.
        EXPECT_FALSE(r.body.contains("secret"));
    }
    // A listing must not even show the names of links that lead off the card.
    const QByteArray listing = client.get(cam.url(u"/sd/"_s)).body;
    EXPECT_FALSE(listing.contains("link-out")) << "a link leading out is listed";
    EXPECT_FALSE(listing.contains("dir-out")) << "a link leading out is listed";
}

// --- the request log and connections ---------------------------------------------------------

TEST_F(FakeCamTest, LogRecordsEachRequestWithItsClientPort)
{
    card.addDay(Day, {10});
    // A login is set so the third request below, sent without one, is refused and logged with 401.
    FakeCam cam(card.root(), {u"--user"_s, u"u"_s, u"--password"_s, u"p"_s});
    const Reply listing = client.get(cam.url(u"/sd/"_s), {u"u"_s, u"p"_s, CURLAUTH_BASIC});
    const Reply missing = client.get(cam.url(u"/sd/nothing"_s), {u"u"_s, u"p"_s, CURLAUTH_BASIC});
    const Reply refused = client.get(cam.url(u"/sd/20261211/"_s));
    // The log is written by the camera process on its own schedule, so the test waits until three
    // lines are there.
    ASSERT_TRUE(cam.waitForRequests(3));
    // Each log line is method, path, status and the client's port, in the order the requests
    // arrived.
    EXPECT_EQ(cam.requests(), (QStringList{u"GET /sd/ 200 %1"_s.arg(listing.localPort),
                                           u"GET /sd/nothing 404 %1"_s.arg(missing.localPort),
                                           u"GET /sd/20261211/ 401 %1"_s.arg(refused.localPort)}));
}

TEST_F(FakeCamTest, OneConnectionServesManyRequests)
{
    // Seven files, so connection reuse is seen over many requests, not one.
    const QStringList paths = card.addDay(Day, {100, 200, 300, 400, 500, 600, 700});
    // With Digest each file needs a refused request and then the answered one, all over the same
    // connection.
    FakeCam cam(card.root(), {u"--user"_s, u"u"_s, u"--password"_s, u"p"_s, u"--digest"_s});
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const Reply r = client.get(cam.url(paths[i]), {u"u"_s, u"p"_s});
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.body, card.contents(paths[i]));
        // Only the first request may open a connection; each later one must find it still open.
        if (i > 0) {
            EXPECT_EQ(r.newConnections, 0) << "request " << i << " needed a new connection";
        }
    }
    const QList<LoggedRequest> log = cam.loggedRequests();
    // Two log lines per file, 14 in all.
    ASSERT_EQ(log.size(), 2 * paths.size()); // each: the challenge, then the answer
    for (const LoggedRequest& l : log) {
        // One client port across all log lines means one TCP connection served everything.
        EXPECT_EQ(l.clientPort, log.first().clientPort);
    }
}

// --- faults ----------------------------------------------------------------------------------

TEST_F(FakeCamTest, StatusOptionAnswersTheCodeForItsPathsOnly)
{
    const QStringList day = card.addDay(Day, {10});
    const QStringList other = card.addDay(u"20261212"_s, {10});
    // An exact path, a prefix ending in "*", and a path with nothing on the card behind it.
    FakeCam cam(card.root(), {u"--status"_s, u"/sd/20261211/=503"_s, u"--status"_s, u"/sd/20261212/*=500"_s,
                              u"--status"_s, u"/sd/nothing=502"_s});
    struct Case
    {
        QString path;
        long status;
    };
    // The exact day page gets 503 but a file inside it does not; the "*" prefix also matches its
    // own folder page; "/sd/" matches no rule.
    const QList<Case> cases = {
        {u"/sd/20261211/"_s, 503}, {day.first(), 200}, // an exact path is no prefix
        {other.first(), 500},      {u"/sd/20261212/"_s, 500},
        {u"/sd/nothing"_s, 502}, // answered even where there is nothing
        {u"/sd/"_s, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Reply r = client.get(cam.url(c.path));
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, c.status);
        // Every answer, fault or not, carries a body.
        EXPECT_FALSE(r.body.isEmpty());
    }
}

TEST_F(FakeCamTest, CutAndResetEndTheBodyEarly)
{
    // Two 100000-byte files, one for each fault.
    const QStringList paths = card.addDay(Day, {100000, 100000});
    // The first closes its connection after 1000 body bytes, the second resets it after 3000.
    FakeCam cam(card.root(), {u"--cut"_s, paths[0] + u"=1000"_s, u"--reset"_s, paths[1] + u"=3000"_s});
    struct Case
    {
        const char* name;
        QString path;
        qsizetype sent;
        CURLcode error;
    };
    // A clean close before the promised length makes curl report a partial file; a reset makes it
    // a receive error.
    const QList<Case> cases = {
        {"cut: the connection closes", paths[0], 1000, CURLE_PARTIAL_FILE},
        {"reset: the connection is reset", paths[1], 3000, CURLE_RECV_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = client.get(cam.url(c.path));
        EXPECT_EQ(r.code, c.error);
        // The head has already gone out, so status and Content-Length are those of a whole answer.
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.announced, 100000);
        // Exactly the first bytes of the file arrive, no more and no fewer.
        EXPECT_EQ(r.body, card.contents(c.path).left(c.sent));
        // The camera goes on serving.
        EXPECT_EQ(client.get(cam.url(u"/sd/"_s)).status, 200);
    }
}

TEST_F(FakeCamTest, StallSendsNothingMoreUntilTheClientGivesUp)
{
    const QString path = card.addDay(Day, {50000}).first();
    FakeCam cam(card.root(), {u"--stall"_s, path + u"=2000"_s});
    // The client gives up on its own; whatever came until then is all that was sent.
    const Reply r = client.get(cam.url(path), {}, [](CURL* h) { curl_easy_setopt(h, CURLOPT_TIMEOUT, 3L); });
    EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
    // The full length was announced before the body stalled.
    EXPECT_EQ(r.announced, 50000);
    EXPECT_EQ(r.body, card.contents(path).left(2000));
    EXPECT_EQ(client.get(cam.url(u"/sd/"_s)).status, 200);
}

int connectTo(int port)
{
    // A plain socket to the camera's port on loopback, for tests that must send and read bytes
    // themselves.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A 20 s receive timeout makes each recv return -1 instead of hanging when the camera sends
    // nothing.
    const timeval bound{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    // A refused connect closes the socket and reports -1.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(FakeCamTest, StopEndsAStalledTransfer)
{
    const QString path = card.addDay(Day, {50000}).first();
    FakeCam cam(card.root(), {u"--stall"_s, path + u"=2000"_s});
    const int fd = connectTo(cam.port());
    ASSERT_GE(fd, 0);
    // A hand-written request, so the test reads the answer itself and can stop the camera
    // mid-transfer.
    const QByteArray request = "GET " + path.toLatin1() + " HTTP/1.1\r\nHost: camera\r\n\r\n";
    ASSERT_EQ(::send(fd, request.constData(), static_cast<size_t>(request.size()), 0), request.size());
    QByteArray got;
    char buffer[4096];
    // Reads until the head has ended and 2000 body bytes follow it; body bytes are the size minus
    // the head and its four-byte end.
    while (!got.contains("\r\n\r\n") || got.size() - got.indexOf("\r\n\r\n") - 4 < 2000) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // With the receive timeout a camera that never sends its first 2000 bytes ends the loop
        // with a failure.
        ASSERT_GT(n, 0) << "the first bytes did not come";
        got.append(buffer, n);
    }
    cam.stop(); // a test failure when it does not end, cleanly, within its bound
    ssize_t n = 0;
    // Reading until the camera closes (0) or the receive timeout passes (-1).
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        got.append(buffer, n);
    }
    EXPECT_LE(n, 0);
    // Stopping must not flush bytes past the stall point.
    EXPECT_EQ(got.size() - got.indexOf("\r\n\r\n") - 4, 2000) << "bytes after the stall";
    ::close(fd);
}

TEST_F(FakeCamTest, SlowThrottlesButDeliversEverything)
{
    const QString path = card.addDay(Day, {3000}).first();
    // 4000 bytes a second for this file only.
    FakeCam cam(card.root(), {u"--slow"_s, path + u"=4000"_s});
    const Reply r = client.get(cam.url(path));
    ASSERT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.body, card.contents(path));
    // 3000 bytes at 4000 a second take about 0.75 s; 0.5 s leaves room for timing noise.
    EXPECT_GE(r.seconds, 0.5) << "3000 bytes at 4000 bytes a second came too fast";
}

// --- ranges and validators -------------------------------------------------------------------

// Range, If-Range and the validator headers as curl sends them; an empty value sends none.
std::function<void(CURL*)> conditions(const QByteArray& range, curl_slist* headers, bool head = false)
{
    // The range is captured by value, so its pointer stays valid while the tune runs; headers is
    // not owned, so the Headers it came from must outlive the request.
    return [range, headers, head](CURL* h) {
        // An empty range sends no Range header at all.
        if (!range.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_RANGE, range.constData());
        }
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        if (head) {
            // NOBODY makes curl send a HEAD instead of a GET.
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        }
    };
}

// Owns a one-line curl header list; an empty line gives a null list, which sends no extra header.
struct Headers
{
    curl_slist* list = nullptr;
    explicit Headers(const QByteArray& line)
    {
        if (!line.isEmpty()) {
            list = curl_slist_append(nullptr, line.constData());
        }
    }
    // curl_slist_free_all does nothing on a null list, so an empty Headers needs no check.
    ~Headers() { curl_slist_free_all(list); }
    Headers(const Headers&) = delete;
    // Copying is deleted so the list is freed once.
    Headers& operator=(const Headers&) = delete;
};

TEST_F(FakeCamTest, RecordingsAndIndexesAnswerOneRangeOfTheirVersion)
{
    constexpr qint64 Size = 100000;
    const QString recording = card.addDay(Day, {Size}).first();
    const QString index = u"/sd/20261211/recdata.db"_s;
    FakeCam cam(card.root());

    // The same rules hold for a file on the card and for the index the camera builds.
    for (const QString& path : {recording, index}) {
        SCOPED_TRACE(path.toStdString());
        const Reply whole = client.get(cam.url(path));
        ASSERT_EQ(whole.status, 200);
        const QByteArray body = whole.body;
        // The full size as text, used in every Content-Range.
        const QByteArray total = QByteArray::number(body.size());
        const QByteArray etag = whole.header("ETag");
        const QByteArray date = whole.header("Last-Modified");
        // A strong ETag is quoted and has something between the quotes; a "W/" prefix would fail
        // the first check.
        EXPECT_TRUE(etag.startsWith('"') && etag.endsWith('"') && etag.size() > 2) << "not a strong ETag";
        EXPECT_TRUE(date.endsWith(" GMT")) << date.toStdString();
        EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
        if (path == recording) {
            EXPECT_EQ(body, card.contents(path));
        }
        const qsizetype n = body.size();

        struct Case
        {
            const char* name;
            QByteArray range;
            QByteArray ifRange;
            long status;
            qsizetype from; // the body is body.mid(from, length)
            qsizetype length;
        };
        // Worked with n = 100000: "-30" gives bytes 99970 to 99999; "-999999" asks more than
        // exists and gets all n as 206; "5-999999" ends at 99999; a start equal to or past n gets
        // 416; a weak, different or older validator in If-Range gets the whole body as 200;
        // several ranges also get 200.
        const QList<Case> cases = {
            {"a closed range", "10-19", {}, 206, 10, 10},
            {"an open range", "100-", {}, 206, 100, n - 100},
            {"the last bytes", "-30", {}, 206, n - 30, 30},
            {"more last bytes than there are", "-999999", {}, 206, 0, n},
            {"an end past the total is cut to it", "5-999999", {}, 206, 5, n - 5},
            {"the last byte", QByteArray::number(n - 1) + '-', {}, 206, n - 1, 1},
            {"a start at the total", total + '-', {}, 416, 0, 0},
            {"a start past the total", "999999-", {}, 416, 0, 0},
            {"If-Range with the ETag", "40-", etag, 206, 40, n - 40},
            {"If-Range with the date", "40-", date, 206, 40, n - 40},
            {"If-Range with another ETag", "40-", "\"other\"", 200, 0, n},
            {"If-Range with a weak ETag", "40-", "W/" + etag, 200, 0, n},
            {"If-Range with another date", "40-", "Thu, 01 Jan 1970 00:00:00 GMT", 200, 0, n},
            {"several ranges get the whole body", "0-1,5-6", {}, 200, 0, n},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // No If-Range header when the case has no validator.
            const Headers h(c.ifRange.isEmpty() ? QByteArray() : "If-Range: " + c.ifRange);
            const Reply r = client.get(cam.url(path), {}, conditions(c.range, h.list));
            ASSERT_EQ(r.code, CURLE_OK);
            EXPECT_EQ(r.status, c.status);
            if (c.status == 416) {
                EXPECT_EQ(r.header("Content-Range"), "bytes */" + total);
                continue;
            }
            EXPECT_EQ(r.body, body.mid(c.from, c.length));
            // The announced length equals the piece, not the file.
            EXPECT_EQ(r.announced, c.length);
            // Every answer, whole or part, carries the ETag of the file.
            EXPECT_EQ(r.header("ETag"), etag);
            if (c.status == 206) {
                EXPECT_EQ(r.header("Content-Range"), "bytes " + QByteArray::number(c.from) + '-' +
                                                         QByteArray::number(c.from + c.length - 1) + '/' +
                                                         total);
            } else {
                // A whole body carries no Content-Range.
                EXPECT_TRUE(r.header("Content-Range").isEmpty());
            }
        }
    }
    // Pages are whole whatever is asked.
    const Headers none("");
    const Reply page = client.get(cam.url(u"/sd/"_s), {}, conditions("5-", none.list));
    EXPECT_EQ(page.status, 200);
    // The page starts at its beginning, so the requested "5-" was ignored.
    EXPECT_TRUE(page.body.startsWith("<html>"));
}

TEST_F(FakeCamTest, ANewVersionOfAFileGetsANewValidator)
{
    const QString path = card.addDay(Day, {5000}).first();
    FakeCam cam(card.root());
    const QByteArray etag = client.get(cam.url(path)).header("ETag");
    // Replaces the 5000-byte file with 6000 bytes of 'x'; the path is rebuilt relative to the card
    // from the day and the file name.
    card.writeFile(Day + u"/record000/"_s + path.section(u'/', -1), QByteArray(6000, 'x'));
    const Headers h("If-Range: " + etag);
    // If-Range with the old ETag no longer matches, so the camera must send the whole new file
    // rather than part of it.
    const Reply r = client.get(cam.url(path), {}, conditions("100-", h.list));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArray(6000, 'x'));
    // The new version gets a different validator.
    EXPECT_NE(r.header("ETag"), etag);
}

TEST_F(FakeCamTest, NoRangeAlwaysSendsTheWholeBody)
{
    const QString path = card.addDay(Day, {5000}).first();
    FakeCam cam(card.root(), {u"--no-range"_s});
    const Headers none("");
    // A HEAD shows what the camera announces before any range is tried.
    const Reply head = client.get(cam.url(path), {}, conditions({}, none.list, true));
    EXPECT_EQ(head.header("Accept-Ranges"), "none");
    // An open range, one past the end and a suffix all get 200 and the whole file, never 206 or
    // 416.
    for (const QByteArray& range : {QByteArray("100-"), QByteArray("999999-"), QByteArray("-10")}) {
        SCOPED_TRACE(range.toStdString());
        const Reply r = client.get(cam.url(path), {}, conditions(range, none.list));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, card.contents(path));
    }
}

// --- faults that end after some requests, the bytes served -----------------------------------

// Fetches url as a resuming client does: each attempt asks for the rest of what it has.
QByteArray fetchByResuming(Client& client, const QString& url, QList<long>* statuses, int most = 100)
{
    // Bytes gathered so far; their count is where the next attempt starts.
    QByteArray got;
    for (int attempt = 0; attempt < most; ++attempt) {
        // Each retry asks for "<bytes already held>-".
        const QByteArray range = QByteArray::number(got.size()) + '-';
        const Headers none("");
        // The first attempt sends no Range, as a fresh download would.
        const Reply r = client.get(url, {}, conditions(got.isEmpty() ? QByteArray() : range, none.list));
        statuses->append(r.status);
        // Every body is appended whatever its status, so a camera that ignored the Range would
        // duplicate bytes.
        got += r.body;
        // The first transfer curl reports complete ends the fetch.
        if (r.code == CURLE_OK) {
            return got;
        }
    }
    // After most attempts the caller gets whatever arrived.
    return got;
}

TEST_F(FakeCamTest, CutEveryEndsEachResponseAfterItsBytes)
{
    const QStringList paths = card.addDay(Day, {100000, 30000, 10});
    // Every answer closes after 30000 body bytes.
    FakeCam cam(card.root(), {u"--cut-every"_s, u"30000"_s});
    struct Case
    {
        QString path;
        QList<long> statuses; // of the attempts
    };
    // 100000 bytes take four attempts: 0-29999 as 200, then 30000, 60000 and 90000 onward as 206,
    // the last only 10000 bytes.
    const QList<Case> cases = {
        {paths[0], {200, 206, 206, 206}},
        {paths[1], {200}}, // exactly the cut: whole
        {paths[2], {200}},
        {u"/sd/"_s, {200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The byte counter covers the whole camera, so only its growth during this case is
        // compared.
        const qint64 before = cam.bytesServed();
        QList<long> statuses;
        const QByteArray got = fetchByResuming(client, cam.url(c.path), &statuses);
        EXPECT_EQ(statuses, c.statuses);
        if (c.path != u"/sd/"_s) {
            EXPECT_EQ(got, card.contents(c.path));
        }
        const QDeadlineTimer bound(20000); // the count is logged as each response ends
        // Polls every 5 ms until the counter catches up or 20 s pass.
        while (cam.bytesServed() - before < got.size() && !bound.hasExpired()) {
            QThread::msleep(5);
        }
        // The counter grew by exactly what arrived, so no byte was sent twice or lost between
        // attempts.
        EXPECT_EQ(cam.bytesServed() - before, got.size()) << "each byte is served once";
    }
}

TEST_F(FakeCamTest, FaultsWithACountHitOnlyTheFirstRequestsOfEachPath)
{
    const QStringList paths = card.addDay(Day, {50000, 50000});
    // The first two requests of each file under the day get 503 with Retry-After 7; the second
    // file's first GET is cut after 1000 bytes; ranges are off, so a retry gets the whole file.
    FakeCam cam(card.root(), {u"--status"_s, u"/sd/20261211/*=503@2"_s, u"--retry-after"_s, u"7"_s,
                              u"--cut"_s, paths[1] + u"=1000@1"_s, u"--no-range"_s});
    struct Case
    {
        QString path;
        bool head;
        long status;
        CURLcode code;
        qsizetype length; // of the body, when there is one to check
    };
    // Each path keeps its own count: a HEAD uses up a status fault but not a cut, and after the
    // cut is used the next GET is whole.
    const QList<Case> cases = {
        {paths[0], false, 503, CURLE_OK, -1},
        {paths[0], true, 503, CURLE_OK, -1}, // a status fault counts size checks too
        {paths[0], false, 200, CURLE_OK, 50000},
        {paths[0], false, 200, CURLE_OK, 50000},
        {paths[1], false, 503, CURLE_OK, -1}, // its own count
        {paths[1], false, 503, CURLE_OK, -1},
        {paths[1], true, 200, CURLE_OK, -1}, // a size check does not use up the cut
        {paths[1], false, 200, CURLE_PARTIAL_FILE, 1000},
        {paths[1], false, 200, CURLE_OK, 50000}, // a restart after one cut gets it all
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const Headers none("");
        const Reply r = client.get(cam.url(c.path), {}, conditions({}, none.list, c.head));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.code, c.code);
        // Retry-After comes only with a 503.
        EXPECT_EQ(r.header("Retry-After"), c.status == 503 ? "7" : "");
        if (c.length >= 0) {
            EXPECT_EQ(r.body, card.contents(c.path).left(c.length));
        }
    }
}

TEST_F(FakeCamTest, LogCountsTheBodyBytesOfEachResponse)
{
    const QString path = card.addDay(Day, {5000}).first();
    // Only the first GET of this file is cut after 3000 bytes.
    FakeCam cam(card.root(), {u"--cut"_s, path + u"=3000@1"_s});
    const Headers none("");
    // Body bytes per request: the cut GET sends 3000, the HEAD 0, and the range "4000-" 1000, 4000
    // in all.
    client.get(cam.url(path));                                      // cut: 3000
    client.get(cam.url(path), {}, conditions({}, none.list, true)); // HEAD: 0
    client.get(cam.url(path), {}, conditions("4000-", none.list));  // 1000
    // A 404 page body counts toward its own path.
    client.get(cam.url(u"/sd/nothing"_s));                          // the 404 page
    // Four requests are logged first; the byte counts may come later, so the last one is polled
    // for.
    ASSERT_TRUE(cam.waitForRequests(4));
    const QDeadlineTimer bound(20000);
    while (cam.bytesServed(u"/sd/nothing"_s) == 0 && !bound.hasExpired()) {
        QThread::msleep(5);
    }
    // 3000 + 0 + 1000 bytes for the file.
    EXPECT_EQ(cam.bytesServed(path), 4000);
    EXPECT_GT(cam.bytesServed(u"/sd/nothing"_s), 0);
    EXPECT_EQ(cam.requests().size(), 4) << "the byte counts are no requests";
}

// --- timing faults ---------------------------------------------------------------------------

TEST_F(FakeCamTest, LatencyComesBeforeEveryAnswer)
{
    const QString path = card.addDay(Day, {10}).first();
    // 300 ms before each answer.
    FakeCam cam(card.root(), {u"--latency"_s, u"300"_s});
    const Headers none("");
    struct Case
    {
        const char* name;
        QString path;
        bool head;
    };
    // A file, a HEAD, a page and a missing path, so no kind of answer skips the delay.
    const QList<Case> cases = {
        {"a file", path, false},
        {"a size check", path, true},
        {"a page", u"/sd/"_s, false},
        {"nothing there", u"/sd/nothing"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = client.get(cam.url(c.path), {}, conditions({}, none.list, c.head));
        EXPECT_EQ(r.code, CURLE_OK);
        // 0.3 s is the 300 ms delay itself, so the wait comes before the answer, not alongside it.
        EXPECT_GE(r.seconds, 0.3);
    }
}

// Sends raw, then reads until the server closes or 20 s pass.
QByteArray exchange(int fd, const QByteArray& raw)
{
    // MSG_NOSIGNAL keeps a send to a closed connection from raising SIGPIPE in the test process.
    EXPECT_EQ(::send(fd, raw.constData(), static_cast<size_t>(raw.size()), MSG_NOSIGNAL), raw.size());
    QByteArray got;
    char buffer[4096];
    ssize_t n = 0;
    // Ends at the server's close (0) or at the 20 s receive timeout connectTo set (-1).
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        got.append(buffer, n);
    }
    return got;
}

TEST_F(FakeCamTest, HeadHangHoldsTheSizeCheckUntilTheClientGivesUp)
{
    const QString path = card.addDay(Day, {5000}).first();
    FakeCam cam(card.root(), {u"--head-hang"_s});
    const Headers none("");
    // A HEAD that curl gives up on after one second.
    const Reply r = client.get(cam.url(path), {}, [&](CURL* h) {
        conditions({}, none.list, true)(h);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 1000L);
    });
    EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
    // Not one byte of the head arrived before curl gave up.
    EXPECT_TRUE(r.headers.isEmpty());
    // Only HEAD hangs; a GET on the same path gets the whole file.
    EXPECT_EQ(client.get(cam.url(path)).body, card.contents(path)) << "GET is answered";
}

TEST_F(FakeCamTest, StopEndsAHangingSizeCheckAtOnce)
{
    const QString path = card.addDay(Day, {5000}).first();
    FakeCam cam(card.root(), {u"--head-hang"_s});
    const int fd = connectTo(cam.port());
    ASSERT_GE(fd, 0);
    // A raw HEAD, so the test can stop the camera while it is still held.
    const QByteArray request = "HEAD " + path.toLatin1() + " HTTP/1.1\r\nHost: camera\r\n\r\n";
    ASSERT_EQ(::send(fd, request.constData(), static_cast<size_t>(request.size()), 0), request.size());
    // The log entry shows the request reached the camera before stop() runs.
    ASSERT_TRUE(cam.waitForRequests(1));
    QElapsedTimer stopping;
    stopping.start();
    cam.stop(); // a test failure when it does not end cleanly
    // stop() must end the held request within 5 s instead of waiting for it.
    EXPECT_LT(stopping.elapsed(), 5000);
    char buffer[256];
    // recv gives 0 for a close or -1 for the timeout; either way no answer came.
    EXPECT_LE(::recv(fd, buffer, sizeof buffer, 0), 0) << "an answer came";
    ::close(fd);
}

TEST_F(FakeCamTest, HeadTrickleSendsTheSizeCheckAByteAtATime)
{
    const QString path = card.addDay(Day, {5000}).first();
    // 5 ms between bytes of a HEAD answer.
    FakeCam cam(card.root(), {u"--head-trickle"_s, u"5"_s});
    const int fd = connectTo(cam.port());
    ASSERT_GE(fd, 0);
    QElapsedTimer clock;
    clock.start();
    const QByteArray answer =
        exchange(fd, "HEAD " + path.toLatin1() + " HTTP/1.1\r\nHost: camera\r\n\r\n"); // then it closes
    ::close(fd);
    // The head is a full, correct answer, only slow.
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.toStdString();
    // The answer ends with the blank line of the head, with no body after it.
    EXPECT_TRUE(answer.endsWith("\r\n\r\n")) << "more than the head came";
    EXPECT_TRUE(answer.contains("\r\nContent-Length: 5000\r\n")) << answer.toStdString();
    // The first byte may come at once and every later one waits 5 ms, so a 100-byte head takes at
    // least 495 ms.
    EXPECT_GE(clock.elapsed(), 5 * (answer.size() - 1));
    // A GET is not slowed.
    EXPECT_EQ(client.get(cam.url(path)).body, card.contents(path)) << "GET is answered";
}

// --- connections and encodings ---------------------------------------------------------------

TEST_F(FakeCamTest, ConnectionsBeyondTheMostAreClosedUnanswered)
{
    // At most two connections are served at once.
    FakeCam cam(card.root(), {u"--max-connections"_s, u"2"_s});
    const QByteArray request = "GET /sd/ HTTP/1.1\r\nHost: camera\r\n\r\n";
    // Sends one request and reads the whole answer, head and Content-Length bytes, so the next
    // request on the same connection starts clean; true only for a 200.
    const auto answered = [&](int fd) {
        EXPECT_EQ(::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL),
                  request.size());
        // The whole answer, so that the next one starts afresh: head, then Content-Length bytes.
        QByteArray got;
        char buffer[4096];
        for (;;) {
            const qsizetype end = got.indexOf("\r\n\r\n");
            static const QRegularExpression Length(u"Content-Length: (\\d+)"_s);
            const QRegularExpressionMatch m = Length.match(QString::fromLatin1(got.left(end)));
            // Done once the head has ended, carries a length, and that many body bytes follow the
            // blank line.
            if (end >= 0 && m.hasMatch() && got.size() >= end + 4 + m.captured(1).toLongLong()) {
                return got.startsWith("HTTP/1.1 200");
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // The camera closed the connection or the receive timeout passed, so no whole answer
            // came.
            if (n <= 0) {
                return false;
            }
            got.append(buffer, n);
        }
    };
    const int first = connectTo(cam.port());
    const int second = connectTo(cam.port());
    ASSERT_TRUE(first >= 0 && second >= 0);
    EXPECT_TRUE(answered(first));
    EXPECT_TRUE(answered(second));
    const int third = connectTo(cam.port()); // the kernel accepts it; the camera hangs up
    ASSERT_GE(third, 0);
    // The third connection gets no answer.
    EXPECT_FALSE(answered(third));
    ::close(third);
    // Refusing the third does not disturb the two that are open.
    EXPECT_TRUE(answered(first)) << "the open ones go on";
    // Four log lines: first, second, the refused third and first again.
    ASSERT_TRUE(cam.waitForRequests(4));
    // The refused third has status 0, since no answer was sent.
    EXPECT_EQ(cam.loggedRequests().at(2).status, 0) << "the refused request is logged";

    // Once one closes, there is room again; the camera notices the close a little later.
    ::close(second);
    bool served = false;
    const QDeadlineTimer bound(20000);
    // Each try opens a fresh connection until the camera has seen the close and has room again, or
    // 20 s pass.
    while (!served && !bound.hasExpired()) {
        const int again = connectTo(cam.port());
        served = again >= 0 && answered(again);
        ::close(again);
    }
    EXPECT_TRUE(served);
    ::close(first);
}

TEST_F(FakeCamTest, GzipSendsACompressedBodyNobodyAskedFor)
{
    const QStringList paths = card.addDay(Day, {20000, 20000});
    // Only the first file is sent gzip-compressed, even to clients that did not ask for it.
    FakeCam cam(card.root(), {u"--gzip"_s, paths[0]});
    const Reply raw = client.get(cam.url(paths[0]));
    EXPECT_EQ(raw.status, 200);
    EXPECT_EQ(raw.header("Content-Encoding"), "gzip");
    EXPECT_TRUE(raw.body.startsWith("\x1f\x8b")) << "not a gzip stream";
    // The announced length is that of the compressed body.
    EXPECT_EQ(raw.announced, raw.body.size());
    const Reply decoded = client.get(cam.url(paths[0]), {},
                                     [](CURL* h) { curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip"); });
    EXPECT_EQ(decoded.body, card.contents(paths[0]));
    // A path without the option is sent plain.
    const Reply other = client.get(cam.url(paths[1]));
    EXPECT_TRUE(other.header("Content-Encoding").isEmpty());
    EXPECT_EQ(other.body, card.contents(paths[1]));
}

// --- faults of a lying camera ----------------------------------------------------------------

TEST_F(FakeCamTest, RangeFaultsBendOrRefuseTheRange)
{
    const QStringList paths = card.addDay(Day, {5000, 5000, 5000, 5000, 5000});
    // The first file's range is reported one byte late, the second's with a total one too large,
    // the third's with no Content-Range; the fourth refuses any range; the fifth is untouched.
    FakeCam cam(card.root(),
                {u"--range-lie"_s, paths[0] + u"=start"_s, u"--range-lie"_s, paths[1] + u"=total"_s,
                 u"--range-lie"_s, paths[2] + u"=none"_s, u"--refuse-range"_s, paths[3]});
    struct Case
    {
        const char* name;
        QString path;
        QByteArray range;
        bool head;
        long status;
        QByteArray contentRange;
        qsizetype from; // the body is the file's mid(from, length)
        qsizetype length;
    };
    // The body is always the real piece asked for, only the Content-Range lies: "100-" gets bytes
    // 100 to 4999 while the header says 101 or a total of 5001; a HEAD is always answered truly,
    // and a refusal still serves a request without Range.
    const QList<Case> cases = {
        {"start: one byte late", paths[0], "100-", false, 206, "bytes 101-4999/5000", 100, 4900},
        {"start, a closed range", paths[0], "10-19", false, 206, "bytes 11-19/5000", 10, 10},
        {"start, no range asked", paths[0], {}, false, 200, {}, 0, 5000},
        {"start, a size check is true", paths[0], "100-", true, 206, "bytes 100-4999/5000", 0, 0},
        {"total: one byte more", paths[1], "100-", false, 206, "bytes 100-4999/5001", 100, 4900},
        {"total, the last bytes", paths[1], "-10", false, 206, "bytes 4990-4999/5001", 4990, 10},
        {"none: no Content-Range", paths[2], "100-", false, 206, {}, 100, 4900},
        {"none, a range past the end is still refused", paths[2], "5000-", false, 416, "bytes */5000", 0, 0},
        {"refused, an open range", paths[3], "100-", false, 416, "bytes */5000", 0, 0},
        {"refused, the whole file as a range", paths[3], "0-", false, 416, "bytes */5000", 0, 0},
        {"refused, no range asked", paths[3], {}, false, 200, {}, 0, 5000},
        {"refused, a size check is answered", paths[3], "100-", true, 206, "bytes 100-4999/5000", 0, 0},
        {"another path is served true", paths[4], "100-", false, 206, "bytes 100-4999/5000", 100, 4900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Headers none("");
        const Reply r = client.get(cam.url(c.path), {}, conditions(c.range, none.list, c.head));
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.header("Content-Range"), c.contentRange);
        // A 416 and a HEAD have no body to compare.
        if (c.status != 416 && !c.head) {
            EXPECT_EQ(r.body, card.contents(c.path).mid(c.from, c.length));
            EXPECT_EQ(r.announced, c.length);
        }
    }
}

TEST_F(FakeCamTest, IgnoreIfRangeServesTheRangeOfAnyVersion)
{
    const QString path = card.addDay(Day, {5000}).first();
    // If-Range is ignored, so any validator gets the range.
    FakeCam cam(card.root(), {u"--ignore-if-range"_s});
    const QByteArray etag = client.get(cam.url(path)).header("ETag");
    // A validator that matches nothing, as an ETag and as a date.
    for (const QByteArray& ifRange : {QByteArray("\"other\""), QByteArray("Thu, 01 Jan 1970 00:00:00 GMT")}) {
        SCOPED_TRACE(ifRange.toStdString());
        const Headers h("If-Range: " + ifRange);
        const Reply r = client.get(cam.url(path), {}, conditions("40-", h.list));
        EXPECT_EQ(r.status, 206);
        EXPECT_EQ(r.header("Content-Range"), "bytes 40-4999/5000");
        EXPECT_EQ(r.body, card.contents(path).mid(40));
        // The ETag sent still belongs to the file as it is.
        EXPECT_EQ(r.header("ETag"), etag) << "the validator of the file as it is";
    }
}

TEST_F(FakeCamTest, LongLengthAnnouncesBytesThatNeverCome)
{
    const QStringList paths = card.addDay(Day, {5000, 0});
    // Every recording announces 7 bytes more than it sends.
    FakeCam cam(card.root(), {u"--long-length"_s, u"/sd/20261211/record000/*=7"_s});
    struct Case
    {
        const char* name;
        QString path;
        QByteArray range;
        bool head;
        long status;
        curl_off_t announced;
        qsizetype from; // the body is the file's mid(from)
        CURLcode code;
    };
    // The announced length is the real length plus 7: 5000 becomes 5007, a range of 4900 becomes
    // 4907, and an empty file announces 7; a HEAD announces the real 5000.
    const QList<Case> cases = {
        {"the whole file", paths[0], {}, false, 200, 5007, 0, CURLE_PARTIAL_FILE},
        {"a range", paths[0], "100-", false, 206, 4907, 100, CURLE_PARTIAL_FILE},
        {"an empty file", paths[1], {}, false, 200, 7, 0, CURLE_PARTIAL_FILE},
        {"a size check is true", paths[0], {}, true, 200, 5000, 0, CURLE_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The per-path counter before this case, so only this request's bytes are compared.
        const qint64 before = cam.bytesServed(c.path);
        const Headers none("");
        const Reply r = client.get(cam.url(c.path), {}, conditions(c.range, none.list, c.head));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.announced, c.announced);
        if (!c.head) {
            // The real bytes all arrive before the connection closes short of the announced
            // length.
            EXPECT_EQ(r.body, card.contents(c.path).mid(c.from)) << "every real byte comes";
            if (c.status == 206) {
                EXPECT_EQ(r.header("Content-Range"), "bytes 100-4999/5000");
            }
            const QDeadlineTimer bound(20000); // logged as the response ends
            while (cam.bytesServed(c.path) - before < r.body.size() && !bound.hasExpired()) {
                QThread::msleep(5);
            }
            // The counter shows only bytes sent, never the 7 that were announced.
            EXPECT_EQ(cam.bytesServed(c.path) - before, r.body.size());
        }
        EXPECT_EQ(client.get(cam.url(u"/sd/"_s)).status, 200) << "the camera goes on serving";
    }
}

TEST_F(FakeCamTest, ChunkedResetSendsAChunkedBodyFromTheStartThenResets)
{
    const QStringList paths = card.addDay(Day, {100000, 2000});
    // Recordings reset after 3000 body bytes; the root page after 100000, which is more than the
    // page holds.
    FakeCam cam(card.root(), {u"--chunked-reset"_s, u"/sd/20261211/record000/*=3000"_s, u"--chunked-reset"_s,
                              u"/sd/=100000"_s});
    struct Case
    {
        const char* name;
        QString path;
        QByteArray range;
        bool head;
        bool gzip;        // the client accepts gzip
        qsizetype length; // of the body, the file's first bytes
        CURLcode code;
    };
    // A Range is ignored and the body starts at byte 0; a body shorter than the reset point ends
    // whole; a page stays unencoded even when gzip is accepted; a HEAD is plain.
    const QList<Case> cases = {
        {"reset at its byte", paths[0], {}, false, false, 3000, CURLE_RECV_ERROR},
        {"a range gets the body from byte 0", paths[0], "50000-", false, false, 3000, CURLE_RECV_ERROR},
        {"a body shorter than the reset ends whole", paths[1], {}, false, false, 2000, CURLE_OK},
        {"a page, even to a client that takes gzip", u"/sd/"_s, {}, false, true, -1, CURLE_OK},
        {"a size check is plain", paths[0], {}, true, false, 0, CURLE_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the page case tells the camera the client accepts gzip.
        const Headers accept(c.gzip ? "Accept-Encoding: gzip" : "");
        const Reply r = client.get(cam.url(c.path), {}, conditions(c.range, accept.list, c.head));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.header("Content-Range").isEmpty());
        // A HEAD announces the real length and is not chunked.
        if (c.head) {
            EXPECT_EQ(r.announced, 100000);
            EXPECT_TRUE(r.header("Transfer-Encoding").isEmpty());
            continue;
        }
        EXPECT_EQ(r.header("Transfer-Encoding"), "chunked");
        // A chunked body has no Content-Length, so curl reports -1.
        EXPECT_EQ(r.announced, -1) << "a Content-Length came";
        EXPECT_TRUE(r.header("Content-Encoding").isEmpty());
        if (c.length >= 0) {
            EXPECT_EQ(r.body, card.contents(c.path).left(c.length));
        } else {
            // The page arrives whole, from its start to its closing tag and CR LF.
            EXPECT_TRUE(r.body.startsWith("<html>") && r.body.endsWith("</html>\r\n"))
                << r.body.toStdString();
        }
        // A reset on one connection does not stop the camera from answering the next.
        EXPECT_EQ(client.get(cam.url(u"/sd/20261211/"_s)).status, 200) << "the camera goes on serving";
    }
}

// Seconds of processor time fakecam has used so far.
double processorSeconds(qint64 pid)
{
    // /proc/<pid>/stat holds the process's tick counts; -1 when it cannot be read.
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold spaces, so fields are split after the last ")" and
    // its space; the first of them is field 3 of the line, so field 14 sits at index 11.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime, the 14th and 15th fields of the line
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
           double(::sysconf(_SC_CLK_TCK));
}

TEST_F(FakeCamTest, EndlessErrorGoesOnUntilTheClientHangsUp)
{
    // Every path under "/sd/" answers 503 with a body that never ends.
    FakeCam cam(card.root(), {u"--endless-error"_s, u"/sd/*=503"_s});
    // The client hangs up after 1 MiB.
    constexpr curl_off_t Enough = 1 << 20;
    // Keeps the first 100 or so bytes and counts the rest.
    struct Reader
    {
        QByteArray start;
        curl_off_t read = 0;
    } reader;
    const QString path = u"/sd/20261211/"_s;
    // Processor time before the request, so only what this transfer uses is compared.
    const double processorBefore = processorSeconds(cam.processId());
    QElapsedTimer clock;
    clock.start();
    const Reply r = client.get(cam.url(path), {}, [&](CURL* h) {
        // A slow reader with a small window, so that little waits in the kernel when it hangs up.
        curl_easy_setopt(h, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t{512} << 10);
        curl_easy_setopt(
            h, CURLOPT_SOCKOPTFUNCTION, +[](void*, curl_socket_t fd, curlsocktype) {
                // A 64 KiB receive buffer set on the socket curl opens, so little waits unread
                // when the client hangs up.
                const int window = 64 * 1024;
                ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
                return int(CURL_SOCKOPT_OK);
            });
        // The reader replaces the Sink, so r.body stays empty and reader holds what came.
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &reader);
        curl_easy_setopt(
            h, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* userdata) {
                auto* rd = static_cast<Reader*>(userdata);
                if (rd->start.size() < 100) {
                    rd->start.append(data, qsizetype(size * n));
                }
                rd->read += curl_off_t(size * n);
                // Returning 0 makes curl abort the transfer with CURLE_WRITE_ERROR, which is the
                // hang-up.
                return rd->read >= Enough ? size_t{0} : size * n; // hangs up
            });
    });
    const double wall = double(clock.elapsed()) / 1000;
    const double processor = processorSeconds(cam.processId()) - processorBefore;
    EXPECT_EQ(r.code, CURLE_WRITE_ERROR);
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.header("Transfer-Encoding"), "chunked");
    // The body is the 503 page repeated, the start of the next copy right after the first one.
    EXPECT_TRUE(reader.start.startsWith("<html><body>503</body></html>\r\n<html>"))
        << reader.start.toStdString();
    // Less processor time than half the wall time means fakecam waited on the slow socket instead
    // of looping.
    EXPECT_LT(processor, wall / 2) << "fakecam spun while the client read slowly";

    const QDeadlineTimer bound(20000); // logged as the response ends
    while (cam.bytesServed(path) == 0 && !bound.hasExpired()) {
        QThread::msleep(5);
    }
    const qint64 sent = cam.bytesServed(path);
    // At least what the client read was sent, and less than 1 MiB more, so the camera did not run
    // far ahead of the reader.
    EXPECT_GE(sent, reader.read);
    EXPECT_LT(sent, reader.read + (1 << 20)) << "far more was sent than the client read";
    EXPECT_EQ(client.get(cam.url(u"/"_s)).status, 200) << "the camera goes on serving";

    const qint64 peakKiB = peakMemoryKiB(cam.processId());
    ASSERT_GT(peakKiB, 0);
    // The peak stays under 100 MiB though the body has no end.
    EXPECT_LT(peakKiB, 100 * 1024) << "fakecam held the endless body in memory";
}

TEST_F(FakeCamTest, StopEndsAnEndlessErrorAndLogsItsBytes)
{
    // Only the one path "/sd/x" answers 500 endlessly.
    FakeCam cam(card.root(), {u"--endless-error"_s, u"/sd/x=500"_s});
    const int fd = connectTo(cam.port());
    ASSERT_GE(fd, 0);
    const QByteArray request = "GET /sd/x HTTP/1.1\r\nHost: camera\r\n\r\n";
    ASSERT_EQ(::send(fd, request.constData(), static_cast<size_t>(request.size()), 0), request.size());
    QByteArray got;
    char buffer[4096];
    // Reads 2000 bytes counted from the end of the head's first line break sequence, then stops
    // reading so the camera is left blocked on a full socket.
    while (!got.contains("\r\n\r\n") ||
           got.size() - got.indexOf("\r\n\r\n") < 2000) { // then it reads no more
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0) << "the first bytes did not come";
        got.append(buffer, n);
    }
    // The endless body comes with the configured status.
    EXPECT_TRUE(got.startsWith("HTTP/1.1 500 ")) << got.left(100).toStdString();
    cam.stop(); // a test failure when it does not end, cleanly, within its bound
    // The bytes sent are logged even when stop() ends the transfer.
    EXPECT_GE(cam.bytesServed(u"/sd/x"_s), 1000) << "no sent line";
    ::close(fd);
}

TEST_F(FakeCamTest, NewFaultsWithACountHitOnlyTheRequestsTheyApplyTo)
{
    const QStringList paths = card.addDay(Day, {5000, 5000, 5000, 5000, 5000});
    // Each of the five faults is limited to its first request that it applies to, one file each.
    FakeCam cam(card.root(),
                {u"--range-lie"_s, paths[0] + u"=none@1"_s, u"--refuse-range"_s, paths[1] + u"@1"_s,
                 u"--long-length"_s, paths[2] + u"=5@1"_s, u"--chunked-reset"_s, paths[3] + u"=10@1"_s,
                 u"--endless-error"_s, paths[4] + u"=502@1"_s});
    struct Case
    {
        QString path;
        QByteArray range;
        bool head;
        long status;
        CURLcode code;
    };
    const QList<Case> cases = {
        // a range lie counts only the ranges it serves, a refusal only the requests with a Range
        {paths[0], {}, false, 200, CURLE_OK},
        {paths[0], "100-", true, 206, CURLE_OK},
        {paths[0], "100-", false, 206, CURLE_OK}, // the lie: no Content-Range
        {paths[0], "100-", false, 206, CURLE_OK},
        {paths[1], {}, false, 200, CURLE_OK},
        {paths[1], "100-", true, 206, CURLE_OK},
        {paths[1], "100-", false, 416, CURLE_OK},
        {paths[1], "100-", false, 206, CURLE_OK},
        {paths[2], {}, true, 200, CURLE_OK},
        {paths[2], {}, false, 200, CURLE_PARTIAL_FILE},
        {paths[2], {}, false, 200, CURLE_OK},
        {paths[3], {}, true, 200, CURLE_OK},
        {paths[3], {}, false, 200, CURLE_RECV_ERROR},
        {paths[3], {}, false, 200, CURLE_OK},
        {paths[4], {}, true, 200, CURLE_OK},
        {paths[4], {}, false, 502, CURLE_WRITE_ERROR},
        {paths[4], {}, false, 200, CURLE_OK},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const Headers none("");
        // Each request may also replace the write function for the endless case.
        const Reply r = client.get(cam.url(c.path), {}, [&](CURL* h) {
            conditions(c.range, none.list, c.head)(h);
            if (c.status == 502) { // hangs up at the first bytes of the endless body
                curl_easy_setopt(
                    h, CURLOPT_WRITEFUNCTION, +[](char*, size_t, size_t, void*) { return size_t{0}; });
            }
        });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.code, c.code);
        if (c.status == 206) {
            // Only the third case, the range lie, lacks a Content-Range; every other 206 carries
            // one.
            EXPECT_EQ(r.header("Content-Range").isEmpty(), i == 2);
        }
        // A plain complete GET gets the whole file, so the used-up faults left nothing behind.
        if (c.code == CURLE_OK && !c.head && c.status == 200) {
            EXPECT_EQ(r.body, card.contents(c.path));
        }
    }
}

TEST_F(FakeCamTest, EveryAnswerCarriesOneDate)
{
    const QString path = card.addDay(Day, {5000}).first();
    // The Date expected when the camera is started with --date "2026-02-28 23:59:07".
    const QByteArray fixed = "Sat, 28 Feb 2026 23:59:07 GMT";
    // Once with the current time and once with a fixed date.
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "--date" : "the current time");
        // A login is required so the refused case has something to refuse.
        QStringList args{u"--user"_s, u"u"_s, u"--password"_s, u"p"_s};
        if (given) {
            args << u"--date"_s << u"2026-02-28 23:59:07"_s;
        }
        FakeCam cam(card.root(), args);
        struct Case
        {
            const char* name;
            QString path;
            Login login;
            QByteArray header; // sent with the request
            const char* method;
            long status;
        };
        // Every kind of answer, refusals, 404, 416 for a range past the end or an unreadable Range
        // unit, and an unknown method answered 404, must carry a Date.
        const QList<Case> cases = {
            {"a file", path, {u"u"_s, u"p"_s}, {}, nullptr, 200},
            {"a size check", path, {u"u"_s, u"p"_s}, {}, "HEAD", 200},
            {"a login refused", path, {}, {}, nullptr, 401},
            {"nothing there", u"/sd/nothing"_s, {u"u"_s, u"p"_s}, {}, nullptr, 404},
            {"a range past the end", path, {u"u"_s, u"p"_s}, "Range: bytes=999999-", nullptr, 416},
            {"a Range the library cannot read", path, {u"u"_s, u"p"_s}, "Range: pages=1", nullptr, 416},
            {"a method nobody serves", path, {u"u"_s, u"p"_s}, {}, "DELETE", 404},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Headers h(c.header);
            const QDateTime before = QDateTime::currentDateTimeUtc();
            const Reply r = client.get(cam.url(c.path), c.login, [&](CURL* handle) {
                // A HEAD is sent with NOBODY; any other method named in the case is sent as a
                // custom request.
                conditions({}, h.list, c.method && QByteArray(c.method) == "HEAD")(handle);
                if (c.method && QByteArray(c.method) != "HEAD") {
                    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, c.method);
                }
            });
            EXPECT_EQ(r.status, c.status);
            // curl keeps the heads of the login's first answer too: one Date for each head.
            EXPECT_EQ(r.headers.count("\nDate: "), r.headers.count("HTTP/1.1 ")) << r.headers.toStdString();
            const QByteArray date = r.header("Date");
            if (given) {
                // The fixed date appears as given, in GMT form.
                EXPECT_EQ(date, fixed);
                continue;
            }
            // The HTTP date form: weekday, two-digit day, month name, four-digit year, time,
            // "GMT".
            static const QRegularExpression Form(
                u"^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} \\d\\d:\\d\\d:\\d\\d GMT$"_s);
            EXPECT_TRUE(Form.match(QString::fromLatin1(date)).hasMatch()) << date.toStdString();
            // fromString reads the fields into a local time, so they are rebuilt below as UTC.
            const QDateTime parsed =
                QDateTime::fromString(QString::fromLatin1(date), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s);
            const QDateTime sent(parsed.date(), parsed.time(), QTimeZone::utc());
            ASSERT_TRUE(sent.isValid()) << date.toStdString();
            // The Date has whole seconds, cut down.
            EXPECT_LE(before.toSecsSinceEpoch(), sent.toSecsSinceEpoch());
            EXPECT_LE(sent.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());
        }
    }
    // A byte-at-a-time head with a fixed date must still carry exactly one Date line.
    FakeCam trickle(card.root(), {u"--head-trickle"_s, u"1"_s, u"--date"_s, u"2026-02-28 23:59:07"_s});
    const int fd = connectTo(trickle.port());
    ASSERT_GE(fd, 0);
    const QByteArray answer = exchange(fd, "HEAD " + path.toLatin1() + " HTTP/1.1\r\nHost: camera\r\n\r\n");
    ::close(fd);
    EXPECT_EQ(answer.count(QByteArray("\r\nDate: " + fixed + "\r\n")), 1) << answer.toStdString();
}

// --- command line ----------------------------------------------------------------------------

TEST(FakeCamOptions, BadCommandLinesAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path();
    // Each command line is wrong in one way: no root, two roots, a missing root, a fault without
    // its value or with a bad path, code, count or rate, a port out of range, a password without
    // user, an unknown option, conflicting options, or a malformed or impossible date.
    const QList<QStringList> cases = {
        {},
        {u"--root"_s, d, u"--demo"_s, d},
        {u"--root"_s, d + u"/missing"_s},
        {u"--root"_s, d, u"--cut"_s, u"/sd/x"_s},
        {u"--root"_s, d, u"--cut"_s, u"sd/x=5"_s},
        {u"--root"_s, d, u"--status"_s, u"/sd/x=42"_s},
        {u"--root"_s, d, u"--slow"_s, u"/sd/x=0"_s},
        {u"--root"_s, d, u"--port"_s, u"70000"_s},
        {u"--root"_s, d, u"--password"_s, u"p"_s},
        {u"--root"_s, d, u"--bogus"_s},
        {u"--root"_s, d, u"--status"_s, u"/sd/x=503@0"_s},
        {u"--root"_s, d, u"--status"_s, u"/sd/x=503@"_s},
        {u"--root"_s, d, u"--gzip"_s, u"sd/x"_s},
        {u"--root"_s, d, u"--cut-every"_s, u"0"_s},
        {u"--root"_s, d, u"--latency"_s, u"soon"_s},
        {u"--root"_s, d, u"--head-trickle"_s, u"0"_s},
        {u"--root"_s, d, u"--head-hang"_s, u"--head-trickle"_s, u"5"_s},
        {u"--root"_s, d, u"--max-connections"_s, u"0"_s},
        {u"--root"_s, d, u"--hold-beyond"_s, u"0"_s},
        {u"--root"_s, d, u"--hold-beyond"_s, u"1"_s, u"--max-connections"_s, u"1"_s},
        {u"--root"_s, d, u"--head-status"_s, u"99"_s},
        {u"--root"_s, d, u"--head-hang"_s, u"--head-no-length"_s},
        {u"--root"_s, d, u"--range-lie"_s, u"/sd/x=1"_s},
        {u"--root"_s, d, u"--range-lie"_s, u"/sd/x=Start"_s},
        {u"--root"_s, d, u"--range-lie"_s, u"/sd/x"_s},
        {u"--root"_s, d, u"--refuse-range"_s, u"sd/x"_s},
        {u"--root"_s, d, u"--refuse-range"_s, u"/sd/x@0"_s},
        {u"--root"_s, d, u"--long-length"_s, u"/sd/x=0"_s},
        {u"--root"_s, d, u"--long-length"_s, u"/sd/x=-5"_s},
        {u"--root"_s, d, u"--chunked-reset"_s, u"/sd/x=many"_s},
        {u"--root"_s, d, u"--endless-error"_s, u"/sd/x=200"_s},
        {u"--root"_s, d, u"--endless-error"_s, u"/sd/x=600"_s},
        {u"--root"_s, d, u"--endless-error"_s, u"/sd/x=503@"_s},
        {u"--root"_s, d, u"--date"_s, u"2026-02-30 10:00:00"_s},
        {u"--root"_s, d, u"--date"_s, u"2026-02-28T10:00:00"_s},
        {u"--root"_s, d, u"--date"_s, u"2026-02-28 24:00:00"_s},
        {u"--root"_s, d, u"--date"_s, u"2026-2-28 10:00:00"_s},
        {u"--root"_s, d, u"--date"_s, u"1969-12-31 23:59:59"_s},
        {u"--root"_s, d, u"--date"_s, u"2026-02-28 10:00:00 "_s},
        {u"--root"_s, d, u"--date"_s},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        QProcess p;
        // CAMSD_FAKECAM names the fakecam program to run.
        p.start(QStringLiteral(CAMSD_FAKECAM), args);
        // 20 s to end, so a program that starts serving instead of refusing fails here.
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        // Every refusal exits normally with code 2.
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        // The error goes to standard error with a "fakecam: " prefix and nothing to standard
        // output.
        EXPECT_TRUE(p.readAllStandardError().startsWith("fakecam: "));
    }
}

// --- the demo card ---------------------------------------------------------------------------

QStringList demoDays(const QDate& today)
{
    // The three days before today, oldest first; for 20261211 that is 20261208, 20261209 and
    // 20261210, which is also their order by name.
    QStringList days;
    for (int back = 3; back >= 1; --back) {
        days << today.addDays(-back).toString(u"yyyyMMdd"_s);
    }
    return days;
}

// Relative path -> contents of every file below dir.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    QMap<QString, QByteArray> out;
    // Hidden files included and every subfolder walked, so no file written goes unseen.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // Keys are paths relative to dir, so two snapshots of the same folder compare equal.
        out.insert(QDir(dir).relativeFilePath(f.fileName()), f.readAll());
    }
    return out;
}

bool looksLikeJpeg(const QByteArray& b)
{
    // Start and end of image, and a baseline frame header with a size.
    return b.startsWith("\xff\xd8\xff") && b.endsWith("\xff\xd9") && b.contains("\xff\xc0");
}

TEST(FakeCamDemo, FillsThreeDaysUpToYesterdayAndReusesThem)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.filePath(u"demo"_s);
    // The date before start, since the demo may be made across midnight; either day is accepted
    // below.
    const QDate before = QDate::currentDate();
    QMap<QString, QByteArray> first;
    {
        // No root, only a demo folder that fakecam fills.
        FakeCam cam({}, {u"--demo"_s, dir});
        Client client;
        // The demo card needs a login; admin/admin is accepted below.
        EXPECT_EQ(client.get(cam.url(u"/sd/"_s)).status, 401);
        const Reply root = client.get(cam.url(u"/sd/"_s), {u"admin"_s, u"admin"_s});
        EXPECT_EQ(root.status, 200);

        // Sorted by name, which is chronological for yyyyMMdd folders.
        const QStringList days = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        EXPECT_TRUE(days == demoDays(before) || days == demoDays(QDate::currentDate()))
            << days.join(u' ').toStdString();
        for (const QString& day : days) {
            SCOPED_TRACE(day.toStdString());
            EXPECT_TRUE(root.body.contains(QByteArray("href=\"/sd/" + day.toLatin1() + "/\"")));
            const QStringList videos = QDir(dir + u'/' + day + u"/record000"_s).entryList(QDir::Files);
            const QStringList shots = QDir(dir + u'/' + day + u"/images000"_s).entryList(QDir::Files);
            EXPECT_GE(videos.size(), 3);
            EXPECT_LE(videos.size(), 4);
            EXPECT_GE(shots.size(), 3);
            EXPECT_LE(shots.size(), 4);
            // "P", the day without its first two digits, start and end times, ".avi".
            const QRegularExpression videoName(u"^P"_s + day.mid(2) + uR"(_\d{6}_\d{6}\.avi$)"_s);
            for (const QString& v : videos) {
                EXPECT_TRUE(videoName.match(v).hasMatch()) << v.toStdString();
                QFile f(dir + u'/' + day + u"/record000/"_s + v);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                const QByteArray avi = f.readAll();
                // A RIFF file whose form type at byte 8 is "AVI ".
                EXPECT_TRUE(avi.startsWith("RIFF") && avi.mid(8, 4) == "AVI ");
                EXPECT_TRUE(avi.contains("movi") && avi.contains("idx1") && avi.contains("MJPG"));
                // The first frame chunk; its data starts 8 bytes on, after the four-byte id and
                // four-byte size.
                const qsizetype frame = avi.indexOf("00dc");
                ASSERT_GE(frame, 0);
                EXPECT_TRUE(avi.mid(frame + 8, 3) == "\xff\xd8\xff") << "a frame is no JPEG picture";
            }
            for (const QString& s : shots) {
                EXPECT_TRUE(s.endsWith(u".jpg"_s));
                const Reply picture =
                    client.get(cam.url(u"/sd/"_s + day + u"/images000/"_s + s), {u"admin"_s, u"admin"_s});
                EXPECT_EQ(picture.status, 200);
                EXPECT_TRUE(looksLikeJpeg(picture.body)) << s.toStdString();
            }
            const Reply index =
                client.get(cam.url(u"/sd/"_s + day + u"/recdata.db"_s), {u"admin"_s, u"admin"_s});
            // One 144-byte record for each video of the day.
            EXPECT_EQ(index.body.size(), 144 * videos.size());
        }
        // The demo as first written, kept to compare after the next start.
        first = snapshot(dir);
    }

    // A second start reuses the card: nothing is rewritten, and a lost file comes back the same.
    const QStringList names = first.keys();
    ASSERT_GE(names.size(), 2);
    const QString& lost = names.constFirst();
    ASSERT_TRUE(QFile::remove(dir + u'/' + lost));
    const QString& edited = names.constLast();
    QFile e(dir + u'/' + edited);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly | QIODevice::Truncate) && e.write("edited") == 6);
    e.close();
    // The edit is what must survive, since a second start must not rewrite existing files.
    first[edited] = "edited";
    {
        // Only starting and ending the camera; the demo is filled at start.
        FakeCam again({}, {u"--demo"_s, dir});
    }
    // The lost file is back with the same bytes and the edited one is left as edited.
    EXPECT_TRUE(snapshot(dir) == first);
}

} // namespace
} // namespace camsd
