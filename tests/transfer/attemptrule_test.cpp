// The attempt rule, without a network: what a response's headers mean for the kept part of a
// file, and, against simulated cameras that lie the way weak embedded servers do, that every
// item ends by itself, with the whole file of one version or with nothing claimed.
#include "transfer/attemptrule.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace camsd {
namespace {

using Action = HeadVerdict::Action;
using How = AttemptEnd::How;

// Byte units for the sizes below; FileSize and the cut points of the simulated cameras are built
// from them.
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * 1024;

// Builds a 200 answer announcing length bytes under etag; a length of -1 serves as an unknown
// length, which judgeHead passes on as a total of -1 in WholeFileOfUnknownLength.
ResponseHead whole(qint64 length, QByteArray etag = "\"v1\"")
{
    ResponseHead h;
    h.status = 200;
    h.contentLength = length;
    h.etag = std::move(etag);
    return h;
}

// Builds a 206 answer whose Content-Length is the remainder from start: part(500, 1000) announces
// 500 bytes starting at byte 500 of a 1000-byte file.
ResponseHead part(qint64 start, qint64 total, QByteArray etag = "\"v1\"")
{
    ResponseHead h;
    h.status = 206;
    h.contentLength = total - start;
    h.rangeStart = start;
    h.rangeTotal = total;
    h.etag = std::move(etag);
    return h;
}

// An answer with only a status and a 100-byte length, no validator and no range fields set, used
// for error pages, redirects and busy replies.
ResponseHead status(int code)
{
    ResponseHead h;
    h.status = code;
    h.contentLength = 100;
    return h;
}

// Takes the head by value, applies change to the copy and returns it, so a table row can alter one
// header of a built answer inline.
template <typename F> ResponseHead with(ResponseHead h, F change)
{
    change(h);
    return h;
}

// One row for judgeHead: the answer, what is kept on disk and the expected action; total and
// validator are compared only when the action writes or appends, and maxBytes is passed straight
// through as the size bound.
struct HeadCase
{
    const char* name;
    ResponseHead head;
    KeptPart kept;
    Action action;
    qint64 total = -1;
    QByteArray validator = {};
    qint64 maxBytes = 0;
};

// Lets gtest show a row by its name in failure messages instead of dumping its bytes.
void PrintTo(const HeadCase& c, std::ostream* os)
{
    *os << c.name;
}

// A kept part of 500 of 1000 bytes fetched under the etag "v1"; the fields are bytes held, whole
// size and validator, in that order.
const KeptPart Half{500, 1000, "\"v1\""};

// In these rows a 206 is appended only when it continues Half exactly, with the same start, the
// same total and the same validator; a start shifted by one byte, another total, a missing
// Content-Range, or a changed or dropped etag turns the kept part into a Restart. A file with no
// etag uses its Last-Modified text as validator, a full 200 is a Write even where the rest was
// asked, and error statuses leave their body to be read.
const HeadCase HeadCases[] = {
    {"WholeFile", whole(1000), {}, Action::Write, 1000, "\"v1\""},
    {"WholeFileDatedOnly",
     with(whole(1000, {}), [](auto& h) { h.lastModified = "Sat, 12 Dec 2026 08:00:00 GMT"; }),
     {},
     Action::Write,
     1000,
     "Sat, 12 Dec 2026 08:00:00 GMT"},
    {"WholeFileOfUnknownLength", whole(-1), {}, Action::Write, -1, "\"v1\""},
    {"PartNotAskedFor", part(0, 1000), {}, Action::Fail},
    {"UnaskedEncoding", with(whole(1000), [](auto& h) { h.contentEncoding = "gzip"; }), {}, Action::Fail},
    {"IdentityEncoding",
     with(whole(1000), [](auto& h) { h.contentEncoding = "identity"; }),
     {},
     Action::Write,
     1000,
     "\"v1\""},
    {"AnnouncedTooLarge", whole(2000), {}, Action::Fail, -1, {}, 1000},
    {"TheRestAskedFor", part(500, 1000), Half, Action::Append, 1000, "\"v1\""},
    {"RangeStartsElsewhere", part(501, 1000), Half, Action::Restart},
    {"RangeOfAnotherTotal", part(500, 1001), Half, Action::Restart},
    {"RangeWithoutContentRange", with(part(500, 1000), [](auto& h) { h.rangeStart = h.rangeTotal = -1; }),
     Half, Action::Restart},
    {"IfRangeIgnoredFileChanged", part(500, 1000, "\"v2\""), Half, Action::Restart},
    {"ValidatorDropped", part(500, 1000, {}), Half, Action::Restart},
    {"DatedPartOfDatedFile",
     with(part(500, 1000, {}), [](auto& h) { h.lastModified = "Sat"; }),
     {500, 1000, "Sat"},
     Action::Append,
     1000,
     "Sat"},
    {"NoValidatorEitherSideSameSize", part(500, 1000, {}), {500, 1000, {}}, Action::Append, 1000, {}},
    {"NoValidatorKeptButCameraGivesOne", part(500, 1000), {500, 1000, {}}, Action::Restart},
    {"WholeFileWhereTheRestWasAsked", whole(1000), Half, Action::Write, 1000, "\"v1\""},
    {"NotFound", status(404), {}, Action::ReadErrorBody},
    {"RangeNotSatisfiable", status(416), Half, Action::ReadErrorBody},
    {"Redirect", status(302), {}, Action::ReadErrorBody},
};

class HeadTest : public ::testing::TestWithParam<HeadCase>
{
};

TEST_P(HeadTest, Judged)
{
    const HeadCase& c = GetParam();
    const HeadVerdict v = judgeHead(c.head, c.kept, c.maxBytes);
    EXPECT_EQ(v.action, c.action) << v.reason.toStdString();
    // Total and validator are what a later resume is checked against, so they are compared only
    // when bytes go to disk.
    if (c.action == Action::Write || c.action == Action::Append) {
        EXPECT_EQ(v.total, c.total);
        EXPECT_EQ(v.validator, c.validator);
    }
    // A refused answer must give its reason in words, which is also what the failure message above
    // prints.
    if (c.action == Action::Restart || c.action == Action::Fail) {
        EXPECT_FALSE(v.reason.isEmpty());
    }
}

// The generator names each instance after its row; gtest accepts only letters, digits and
// underscores there, so every row name is written in that form.
INSTANTIATE_TEST_SUITE_P(Responses, HeadTest, ::testing::ValuesIn(HeadCases),
                         [](const auto& p) { return std::string(p.param.name); });

// One answer of a simulated camera: the headers, how many body bytes it sends, how it ends.
struct Answer
{
    // The headers the camera sends; NoAnswer uses an empty head with status 0 together with
    // How::NoConnection.
    ResponseHead head;
    // How many body bytes actually arrive, which may fall short of the announced length or, for
    // error pages, far exceed it.
    qint64 bodyBytes = 0;
    How how = How::Completed;
};

// attempt counts from 1; from: the byte asked for first (0: the whole file).
using SimulatedCamera = std::function<Answer(qint64 from, int attempt)>;

// What simulate reports for one item; action stays Again only if the attempt cap is reached, which
// then exceeds the attempts bound of every camera case.
struct Outcome
{
    Verdict::Action action = Verdict::Action::Again;
    int attempts = 0;
    std::chrono::milliseconds paused{0};
    qint64 bytes = 0;     // in the file when it was committed
    QByteArray version;   // the validator it was committed with
    bool spliced = false; // its parts came from different versions
    int retriesUsed = 0;
    QString reason;
};

// Drives the rule the way the engine does, with the simulated disk of one item.
Outcome simulate(const SimulatedCamera& camera, const AttemptPolicy& policy)
{
    // kept mirrors the partial file on the simulated disk and history carries the retry count
    // between decisions, both threaded from one attempt to the next.
    Outcome o;
    KeptPart kept;
    QByteArray keptFrom; // the version the kept bytes came from
    ItemHistory history;
    // A cap so that a rule that never ends cannot hang the test; reaching it leaves action at
    // Again and attempts at 10000.
    while (o.attempts < 10000) {
        ++o.attempts;
        // The camera is always asked from the kept byte count, 0 on the first attempt or after a
        // discard, which makes honest answer with a 200 then and a 206 otherwise.
        const Answer a = camera(kept.bytes, o.attempts);
        AttemptEnd end;
        end.judged = true;
        end.head = judgeHead(a.head, kept, 0);
        end.status = a.head.status;
        end.how = a.how;
        // Every attempt carries the same transport text, so a failure reason that quotes it
        // contains "cut", as OneByteEachResponse expects.
        end.transportError = QStringLiteral("cut");
        const bool appends = end.head.action == Action::Append;
        // Bytes on disk after the attempt: an append adds the body to what was kept, while a write
        // starts over; for example, 512 KiB kept plus a 512 KiB body gives 1 MiB.
        if (end.head.action == Action::Write || appends) {
            end.bytesAfter = (appends ? kept.bytes : 0) + a.bodyBytes;
        } else if (end.head.action == Action::Restart || end.head.action == Action::Fail ||
                   (end.head.action == Action::ReadErrorBody && a.bodyBytes > ErrorBodyLimit)) {
            end.how = How::Stopped;
        }
        // The verdict returns an updated history that must be fed into the next decision, or the
        // retry count would never advance.
        const Verdict v = decideAttempt(end, kept, history, policy);
        history = v.history;
        o.retriesUsed = history.retriesUsed;
        o.reason = v.reason;
        // The etag this answer came under, compared with keptFrom to tell whether an appended
        // commit joined bytes of two versions.
        const QByteArray version = a.head.etag;
        if (v.action == Verdict::Action::Commit) {
            o.action = v.action;
            o.bytes = end.bytesAfter;
            o.version = version;
            // Spliced only when the committing attempt appended to bytes fetched under a different
            // etag; a written commit holds the bytes of one answer.
            o.spliced = appends && keptFrom != version;
            return o;
        }
        if (v.action == Verdict::Action::Fail) {
            o.action = v.action;
            return o;
        }
        // Only pauses before another attempt are summed. Refused or failed attempts whose part is
        // kept, and which are neither writes nor appends, leave kept untouched and ask for the
        // same range again.
        o.paused += v.pause;
        // A discarded part makes the next request start from byte 0.
        if (v.partial == Verdict::Partial::Discard) {
            kept = {};
        } else if (end.head.action == Action::Write && end.head.total > 0) {
            kept = {end.bytesAfter, end.head.total, end.head.validator};
            keptFrom = version;
        } else if (end.head.action == Action::Write) {
            kept = {}; // a body of unknown length cannot be continued
        } else if (appends) {
            // An append only moves the byte count; the total and validator of the first write
            // remain what every later range is checked against.
            kept.bytes = end.bytesAfter;
        }
    }
    return o;
}

// 2 MiB, so a quarter is 512 KiB and 300 KiB cuts split the file into seven pieces.
constexpr qint64 FileSize = 2 * MiB;

// A camera that serves the file honestly but closes every response after cut bytes.
Answer honest(qint64 from, qint64 size, qint64 cut, QByteArray etag = "\"v1\"")
{
    // The first request gets the whole file as a 200 and every later one a 206 for the rest; the
    // body is the rest or cut bytes, whichever is fewer, and ends Broken when cut is the smaller.
    // For example, from 0 with a cut of 512 KiB, it sends 512 KiB of 2 MiB and ends Broken.
    const qint64 rest = size - from;
    Answer a{from > 0 ? part(from, size, etag) : whole(size, etag), std::min(rest, cut), How::Completed};
    if (cut < rest) {
        a.how = How::Broken;
    }
    return a;
}

// A camera, how its item must end, how many attempts that may take with three retries, and a text
// the failure reason must contain.
struct CameraCase
{
    const char* name;
    SimulatedCamera camera;
    Verdict::Action ends;
    int mostAttempts; // the item ends within this many
    // Left empty, the failure reason is not checked.
    QString reason = {};
};

void PrintTo(const CameraCase& c, std::ostream* os)
{
    *os << c.name;
}

// Honest and resumable cameras must commit the whole file; each lying or failing one must end in
// Fail within its bound rather than loop, with the three retries the test sets.
const CameraCase CameraCases[] = {
    {"Whole", [](qint64 from, int) { return honest(from, FileSize, FileSize); }, Verdict::Action::Commit, 1},
    {"CutEveryQuarterResumes", [](qint64 from, int) { return honest(from, FileSize, FileSize / 4); },
     Verdict::Action::Commit, 4},
    {"OneByteEachResponse", [](qint64 from, int) { return honest(from, FileSize, 1); }, Verdict::Action::Fail,
     4, QStringLiteral("cut")},
    {"ContentRangeStartsOneByteLate",
     [](qint64 from, int) {
         Answer a = honest(from, FileSize, 300 * KiB);
         if (from > 0) {
             // Every 206 claims a start one byte past the byte asked, so each resume is judged
             // Restart and the part discarded; progress never accumulates and the retries run out.
             a.head.rangeStart += 1;
         }
         return a;
     },
     Verdict::Action::Fail, 8},
    {"ContentRangeOfAnotherTotal",
     [](qint64 from, int) {
         Answer a = honest(from, FileSize, 300 * KiB);
         if (from > 0) {
             // A total one byte larger than the file means the kept part never matches, so each
             // resume is restarted.
             a.head.rangeTotal += 1;
         }
         return a;
     },
     Verdict::Action::Fail, 8},
    {"PartWithoutContentRange",
     [](qint64 from, int) {
         Answer a = honest(from, FileSize, 300 * KiB);
         // Clearing both range fields makes every 206 lack its Content-Range, so no resume is
         // accepted.
         a.head.rangeStart = a.head.rangeTotal = -1;
         return a;
     },
     Verdict::Action::Fail, 8},
    {"RangeNotSatisfiableToEveryRange",
     [](qint64 from, int) {
         // Every range request gets a 416, while the first whole request is cut at 300 KiB, so the
         // kept part can never grow.
         return from > 0 ? Answer{status(416), 100, How::Completed} : honest(from, FileSize, 300 * KiB);
     },
     Verdict::Action::Fail, 8},
    {"LengthLongerThanBody",
     [](qint64 from, int) {
         if (from >= FileSize) {
             return Answer{status(416), 100, How::Completed};
         }
         // Announces 1000 bytes more than it ever sends and breaks at the end of what it has, then
         // answers 416 once asked past that point, so the announced total is never reached.
         Answer a = honest(from, FileSize + 1000, FileSize - from);
         a.how = How::Broken;
         return a;
     },
     Verdict::Action::Fail, 8},
    {"ChunkedResetAt50KB",
     [](qint64, int) {
         // A body of unknown length cut at 50,000 bytes; such a body is not kept, so each attempt
         // starts from 0 and meets the same cut.
         return Answer{whole(-1), 50 * 1000, How::Broken};
     },
     Verdict::Action::Fail, 4},
    {"EndlessNotFound",
     [](qint64, int) {
         // A 404 that pours out 2^40 bytes: reading stops at ErrorBodyLimit and the item fails on
         // its first attempt with the status in its reason.
         return Answer{status(404), 1LL << 40, How::Stopped};
     },
     Verdict::Action::Fail, 1, QStringLiteral("404")},
    {"EndlessServerError",
     [](qint64, int) {
         // The same for 500, except that this status is retried, so the item ends after 1 + 3
         // attempts.
         return Answer{status(500), 1LL << 40, How::Stopped};
     },
     Verdict::Action::Fail, 4, QStringLiteral("500")},
    {"BusyThenWhole",
     [](qint64 from, int attempt) {
         // Busy twice, then the whole file: the two 503s use up retries, but the third attempt
         // commits.
         return attempt <= 2 ? Answer{status(503), 100, How::Completed} : honest(from, FileSize, FileSize);
     },
     Verdict::Action::Commit, 3},
    {"NoRangeSupportCutOnce",
     [](qint64, int attempt) { return honest(0, FileSize, attempt == 1 ? 100 * KiB : FileSize); },
     Verdict::Action::Commit, 2},
    {"NoRangeSupportCutAlwaysAtOnePlace", [](qint64, int) { return honest(0, FileSize, 100 * KiB); },
     Verdict::Action::Fail, 5},
    {"IfRangeIgnoredFileChangedSameSize",
     [](qint64 from, int attempt) {
         // The first answer is half of the file under "v1"; after that the camera serves "v2", so
         // the resume is refused for its new etag and the third attempt fetches "v2" whole, never
         // spliced.
         return honest(from, FileSize, attempt == 1 ? FileSize / 2 : FileSize,
                       attempt == 1 ? "\"v1\"" : "\"v2\"");
     },
     Verdict::Action::Commit, 3},
    {"NoAnswer",
     [](qint64, int) {
         // No connection on any attempt; the item fails once its retries are spent.
         return Answer{{}, 0, How::NoConnection};
     },
     Verdict::Action::Fail, 4},
    // A camera that stops sending is tried again as one that cuts: what came is resumed.
    {"StallsAfterEachQuarterResumes",
     [](qint64 from, int) {
         Answer a = honest(from, FileSize, FileSize / 4);
         if (a.how == How::Broken) {
             // Stalled ends are handed to the rule in place of Broken ones, and the item still
             // resumes quarter by quarter in four attempts.
             a.how = How::Stalled;
         }
         return a;
     },
     Verdict::Action::Commit, 4},
    {"StallsBeforeItsFirstByte",
     [](qint64, int) {
         // Announces the whole file but stalls before sending a byte, so there is nothing to
         // resume and the retries run out.
         return Answer{whole(FileSize), 0, How::Stalled};
     },
     Verdict::Action::Fail, 4},
};

class CameraTest : public ::testing::TestWithParam<CameraCase>
{
};

TEST_P(CameraTest, ItemEndsWithOneVersionOrNothing)
{
    const CameraCase& c = GetParam();
    // Three retries for every camera; each mostAttempts bound is written against this number.
    AttemptPolicy policy;
    policy.retries = 3;
    const Outcome o = simulate(c.camera, policy);
    EXPECT_EQ(o.action, c.ends) << o.reason.toStdString();
    EXPECT_LE(o.attempts, c.mostAttempts);
    EXPECT_LE(o.retriesUsed, policy.retries);
    // Pauses grow but stay short: the item's time is its bytes' time, not the pauses'.
    EXPECT_LE(o.paused, 4 * policy.firstPause * (1 << policy.retries));
    if (o.action == Verdict::Action::Commit) {
        // A commit must hold exactly the file's size, made of the bytes of one version.
        EXPECT_EQ(o.bytes, FileSize);
        EXPECT_FALSE(o.spliced);
    } else if (!c.reason.isEmpty()) {
        // Only failures name a reason to look for, and only as a substring of the full text.
        EXPECT_TRUE(o.reason.contains(c.reason)) << o.reason.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraTest, ::testing::ValuesIn(CameraCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(AttemptRule, ChangedFileIsFetchedWholeInItsNewVersion)
{
    const Outcome o = simulate(
        [](qint64 from, int attempt) {
            return honest(from, FileSize, attempt == 1 ? FileSize / 2 : FileSize,
                          attempt == 1 ? "\"v1\"" : "\"v2\"");
        },
        {});
    ASSERT_EQ(o.action, Verdict::Action::Commit);
    // The committed version is the new one, not the version of the half that was kept first.
    EXPECT_EQ(o.version, "\"v2\"");
    EXPECT_EQ(o.attempts, 3); // the refused part, then the new version whole
}

TEST(AttemptRule, ProgressSparesRetriesAndResumesAtOnceAfterAMebibyte)
{
    AttemptPolicy policy;
    policy.retries = 1;
    // 64 MiB cut every 8 MiB: eight attempts, none of them a retry, and no pause.
    const Outcome o = simulate([](qint64 from, int) { return honest(from, 64 * MiB, 8 * MiB); }, policy);
    EXPECT_EQ(o.action, Verdict::Action::Commit);
    // 64 MiB in 8 MiB cuts: 64 / 8 = 8 attempts, all of them writes or appends.
    EXPECT_EQ(o.attempts, 8);
    EXPECT_EQ(o.retriesUsed, 0);
    EXPECT_EQ(o.paused, 0ms);
}

TEST(AttemptRule, NoRetriesMeansTheFirstFailureEndsTheItem)
{
    AttemptPolicy policy;
    policy.retries = 0;
    // Half the file, then a cut, with no retry allowed: the item fails after that one attempt even
    // though bytes arrived.
    const Outcome o = simulate([](qint64 from, int) { return honest(from, FileSize, FileSize / 2); }, policy);
    EXPECT_EQ(o.action, Verdict::Action::Fail);
    EXPECT_EQ(o.attempts, 1);
}

TEST(AttemptRule, RetryAfterIsHonouredUpToItsBound)
{
    AttemptPolicy policy;
    policy.longestRetryAfter = 5s;
    // An asked pause of 2 s is taken as given; one of 3600 s is cut down to the 5 s bound.
    for (const auto& [asked, paused] : {std::pair{2, 2s}, std::pair{3600, 5s}}) {
        AttemptEnd end;
        end.judged = true;
        end.head = judgeHead(status(503), {}, 0);
        end.status = 503;
        end.how = How::Completed;
        end.retryAfterSeconds = asked;
        const Verdict v = decideAttempt(end, {}, {}, policy);
        EXPECT_EQ(v.action, Verdict::Action::Again);
        EXPECT_EQ(v.pause, paused);
        // pauseAsked marks a pause whose length the camera named.
        EXPECT_TRUE(v.pauseAsked);
    }
    // A pause of the rule's own is the item's time: the speed rule counts it.
    AttemptEnd busy;
    busy.judged = true;
    busy.head = judgeHead(status(503), {}, 0);
    busy.status = 503;
    busy.how = How::Completed;
    // With no Retry-After figure set, the verdict does not mark its pause as asked.
    EXPECT_FALSE(decideAttempt(busy, {}, {}, policy).pauseAsked);
}

TEST(AttemptRule, RetryAfterIsReadAsSecondsOrAsADateOnTheCamerasClock)
{
    // A fixed now, against which date values are measured when the camera sends no Date of its
    // own.
    const QDateTime now = QDateTime(QDate(2026, 12, 11), QTime(12, 0), QTimeZone::utc());
    const QByteArray cameraDate = "Fri, 11 Dec 2026 08:00:00 GMT"; // a camera clock 4 hours behind
    struct Case
    {
        const char* name;
        QByteArray value;
        QByteArray date;
        int seconds;
    };
    // Seconds are trimmed and capped at a day (86400), while negative, empty or non-numeric values
    // and date forms other than the one shown give -1. A date is measured against the camera's own
    // Date when one is given, so a clock four hours behind still yields 90 s; without it the date
    // is measured against now, and a past date gives 0.
    const Case cases[] = {
        {"seconds", "60", cameraDate, 60},
        {"seconds with blanks", " 7 ", {}, 7},
        {"zero", "0", {}, 0},
        {"more than a day", "9999999999", {}, 86400},
        {"negative", "-5", {}, -1},
        {"none", "", cameraDate, -1},
        {"garbage", "soon", cameraDate, -1},
        {"a date against the camera's clock", "Fri, 11 Dec 2026 08:01:30 GMT", cameraDate, 90},
        {"a date already past", "Fri, 11 Dec 2026 07:59:00 GMT", cameraDate, 0},
        {"a date without the camera's clock", "Fri, 11 Dec 2026 12:00:45 GMT", {}, 45},
        {"a date a year away", "Sat, 11 Dec 2027 08:00:00 GMT", cameraDate, 86400},
        {"a date in another form", "Friday, 11-Dec-26 08:01:30 GMT", cameraDate, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(retryAfterSeconds(c.value, c.date, now), c.seconds);
    }
}

TEST(AttemptRule, TransientFailureKeepsThePartAndARestartDropsIt)
{
    // A cut with all three retries spent: the partial bytes are kept, yet the item fails now.
    AttemptEnd cut;
    cut.judged = true;
    cut.head = judgeHead(whole(FileSize), {}, 0);
    cut.how = How::Broken;
    cut.bytesAfter = 100;
    ItemHistory spent;
    spent.retriesUsed = 3;
    EXPECT_EQ(decideAttempt(cut, {}, spent, {}).partial, Verdict::Partial::Keep);
    EXPECT_EQ(decideAttempt(cut, {}, spent, {}).action, Verdict::Action::Fail);

    // A 206 starting one byte past Half is judged a restart, and its verdict discards the kept
    // part.
    AttemptEnd lie;
    lie.judged = true;
    lie.head = judgeHead(part(501, 1000), Half, 0);
    lie.how = How::Stopped;
    EXPECT_EQ(decideAttempt(lie, Half, {}, {}).partial, Verdict::Partial::Discard);
}

TEST(AttemptRule, LocalErrorsAndUnknownFailuresAreNotRetried)
{
    AttemptEnd full;
    full.judged = true;
    full.head = judgeHead(whole(FileSize), {}, 0);
    full.how = How::Stopped;
    // A local write failure ends the item at once, and its text becomes the reason unchanged.
    full.localError = QStringLiteral("cannot write the file: No space left on device");
    EXPECT_EQ(decideAttempt(full, {}, {}, {}).action, Verdict::Action::Fail);
    EXPECT_EQ(decideAttempt(full, {}, {}, {}).reason, full.localError);

    AttemptEnd other;
    // An end of kind Other that was never judged fails without a retry.
    other.how = How::Other;
    other.transportError = QStringLiteral("unsupported protocol");
    EXPECT_EQ(decideAttempt(other, {}, {}, {}).action, Verdict::Action::Fail);
}

// Each failure carries its cause as a value, with the figures a front end words it by.
TEST(AttemptRule, FailuresGiveTheirCauseWithItsFigures)
{
    using Kind = FailureCause::Kind;
    // Builds an end as the engine would: judged only when a head arrived, and judged with a 64 KiB
    // bound, so whole(MiB) fails as too large with that bound as its figure.
    const auto ended = [](How how, ResponseHead head, const KeptPart& kept, qint64 bytesAfter) {
        AttemptEnd end;
        end.how = how;
        end.judged = head.status != 0;
        if (end.judged) {
            end.head = judgeHead(head, kept, 64 * KiB);
        }
        end.status = head.status;
        end.bytesAfter = bytesAfter;
        end.transportError = QStringLiteral("the transport's words");
        return end;
    };
    struct Case
    {
        const char* name;
        AttemptEnd end;
        KeptPart kept;
        FailureCause cause;
    };
    // A Broken cause carries bytes received and the total expected, each -1 where unknown.
    const auto broken = [](qint64 received, qint64 total) {
        FailureCause c{Kind::Broken};
        c.received = received;
        c.total = total;
        return c;
    };
    const auto statusCause = [](int code) {
        FailureCause c{Kind::HttpStatus};
        c.httpStatus = code;
        return c;
    };
    FailureCause slow{Kind::TooSlow};
    slow.bytes = 1024;
    slow.seconds = 60;
    FailureCause stalled{Kind::Stalled};
    stalled.seconds = 30;
    FailureCause large{Kind::TooLarge};
    large.bytes = 64 * KiB;
    // A 301 with a location: its cause must carry that location as the target.
    AttemptEnd moved = ended(How::Completed, status(301), {}, 0);
    moved.location = QStringLiteral("https://cam/sd/");
    FailureCause movedCause = statusCause(301);
    movedCause.target = moved.location;
    FailureCause selfSigned{Kind::Untrusted};
    selfSigned.selfSigned = true;
    // A certificate refusal reaches the rule as a transport cause, which must come back unchanged.
    AttemptEnd refusedCertificate = ended(How::Other, {}, {}, 0);
    refusedCertificate.transportCause = selfSigned;
    // Resuming and cut before the headers takes its figures from Half, giving 500 of 1000; a
    // Completed body of 400 against 1000 announced counts as broken.
    const Case cases[] = {
        {"a redirect, with where it sends", moved, {}, movedCause},
        {"a certificate not trusted", refusedCertificate, {}, selfSigned},
        {"refused", ended(How::NoConnection, {}, {}, 0), {}, {Kind::NoConnection}},
        {"no answer in time", ended(How::TimedOut, {}, {}, 0), {}, {Kind::TimedOut}},
        {"cut in the body", ended(How::Broken, whole(1000), {}, 300), {}, broken(300, 1000)},
        {"cut before the headers, resuming", ended(How::Broken, {}, Half, 0), Half, broken(500, 1000)},
        {"cut before anything", ended(How::Broken, {}, {}, 0), {}, broken(-1, -1)},
        {"shorter than announced", ended(How::Completed, whole(1000), {}, 400), {}, broken(400, 1000)},
        {"too slow", ended(How::TooSlow, whole(1000), {}, 10), {}, slow},
        {"no data for the stall bound", ended(How::Stalled, whole(1000), {}, 10), {}, stalled},
        {"an error page", ended(How::Completed, status(404), {}, 0), {}, statusCause(404)},
        {"another version", ended(How::Stopped, part(500, 1000, "\"v2\""), Half, 0), Half, {Kind::Changed}},
        {"a part not asked for", ended(How::Stopped, part(0, 1000), {}, 0), {}, {Kind::BadAnswer}},
        {"too large", ended(How::Stopped, whole(MiB), {}, 0), {}, large},
        {"something else", ended(How::Other, {}, {}, 0), {}, {Kind::Other}},
    };
    // No retries, so every case ends in Fail on its only attempt and its cause can be compared
    // directly.
    AttemptPolicy once;
    once.retries = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = decideAttempt(c.end, c.kept, {}, once);
        EXPECT_EQ(v.action, Verdict::Action::Fail);
        // On a mismatch, kind is printed as a number.
        EXPECT_TRUE(v.cause == c.cause) << static_cast<int>(v.cause.kind);
    }
}

TEST(AttemptRule, ARedirectSaysWhereItSends)
{
    AttemptEnd end;
    end.how = How::Completed;
    end.judged = true;
    end.head = judgeHead(status(302), {}, 0);
    end.status = 302;
    end.location = QStringLiteral("https://cam:8443/sd/x.avi");
    // The reason names the status and appends the target only when a location came with the
    // answer.
    EXPECT_EQ(decideAttempt(end, {}, {}, {}).reason,
              QStringLiteral("the camera sends it elsewhere (HTTP status 302) to https://cam:8443/sd/x.avi"));
    end.location.clear();
    EXPECT_EQ(decideAttempt(end, {}, {}, {}).reason,
              QStringLiteral("the camera sends it elsewhere (HTTP status 302)"));
}

TEST(AttemptRule, WholeItemSpeedRule)
{
    const AttemptPolicy policy; // 1 KiB/s over 60 s
    struct Row
    {
        qint64 kept;
        std::chrono::milliseconds elapsed;
        bool tooSlow;
    };
    // The rows fit an allowance of kept bytes at 1 KiB/s plus 60 s: 10 KiB allows 70 s, 2 MiB
    // allows 2048 + 60 = 2108 s so 2100 s passes, and 120 bytes allow just over 60 s so 180 s
    // fails.
    for (const Row& r : {Row{0, 60s, false}, Row{0, 61s, true}, Row{10 * KiB, 70s, false},
                         Row{10 * KiB, 71s, true}, Row{2 * MiB, 2100s, false}, Row{120, 180s, true}}) {
        EXPECT_EQ(itemTooSlow(r.kept, r.elapsed, policy), r.tooSlow)
            << r.kept << " bytes in " << r.elapsed.count();
    }
}

TEST(AttemptRule, SpeedWindowJudgesEachWindowAlone)
{
    AttemptPolicy policy;
    policy.lowSpeedBytesPerSecond = 100;
    policy.lowSpeedTime = 10s;
    // At 100 B/s over 10 s, each window must gain 1000 bytes.
    SpeedWindow w;
    w.start(0s, 0);
    EXPECT_FALSE(w.tooSlow(9s, 0, policy));     // the window is not over
    EXPECT_FALSE(w.tooSlow(10s, 1000, policy)); // just enough: a new window
    EXPECT_FALSE(w.tooSlow(15s, 1000, policy));
    // The second window began at 10 s with 1000 bytes, so 1999 bytes is 999 gained, one byte
    // short.
    EXPECT_TRUE(w.tooSlow(20s, 1999, policy)); // the second window fell short
}

TEST(AttemptRule, AResponseNotBegunWhileOthersMoveIsHeldByTheCamera)
{
    AttemptPolicy policy;
    policy.queueWait = 20s;
    policy.lowSpeedTime = 60s;
    struct Case
    {
        const char* name;
        qint64 responseBytes;
        std::chrono::milliseconds waited;
        int othersMoving;
        bool held;
    };
    // Held needs no byte of its own answer, at least queueWait waited, and at least one other
    // response moving.
    const Case cases[] = {
        {"no answer past the wait while another moves", 0, 20s, 1, true},
        {"not yet waited long enough", 0, 19s, 3, false},
        {"nothing else moves: the camera is slow, not full", 0, 120s, 0, false},
        {"its answer began: the speed rule judges it", 1, 120s, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heldBehindOthers(c.responseBytes, c.waited, c.othersMoving, policy), c.held);
    }
    // A speed window shorter than the wait: held, not too slow, when it ends.
    policy.lowSpeedTime = 5s;
    EXPECT_TRUE(heldBehindOthers(0, 5s, 1, policy));
    // So with a stall bound shorter than both: held, not stalled.
    policy.stall = 2s;
    EXPECT_TRUE(heldBehindOthers(0, 2s, 1, policy));
}

TEST(AttemptRule, ConnectionsLeftAreThoseTheCameraServes)
{
    struct Case
    {
        const char* name;
        int current;
        int othersServed;
        int left;
    };
    // The rows fit the number served by others, raised to at least one and never above current.
    const Case cases[] = {
        {"one served of four", 4, 1, 1},
        {"two served of four", 4, 2, 2},
        {"none answered yet: one", 4, 0, 1},
        {"never more than before", 2, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(connectionsLeft(c.current, c.othersServed), c.left);
    }
}

TEST(AttemptRule, SizeAnswersFromHeadThenFromTheFirstByte)
{
    using Next = SizeVerdict::Next;
    // An answered request; byRange marks the first-byte request that follows an unhelpful HEAD.
    const auto answered = [](bool byRange, ResponseHead head) {
        SizeAnswer a;
        a.byRange = byRange;
        a.answered = true;
        a.head = std::move(head);
        return a;
    };
    SizeAnswer headTimedOut;
    headTimedOut.timedOut = true;
    SizeAnswer headRefused;
    headRefused.transportError = u"Connection refused"_s;
    SizeAnswer rangeTimedOut;
    rangeTimedOut.byRange = true;
    rangeTimedOut.timedOut = true;
    rangeTimedOut.transportError = u"timed out"_s;
    struct Case
    {
        const char* name;
        SizeAnswer answer;
        Next next;
        qint64 size;
        bool sizeUnknown;
        bool headUnanswered;
        bool error;
    };
    // HEAD gives the size when it has a usable length; no length, 501, 405, an encoded body or a
    // timeout move on to asking by range, while 404 or no connection end with an error. By range,
    // a 206 total or a 200 length gives the size, a 416 with total 0 is an empty file, and no
    // total at all leaves the size unknown rather than an error.
    const Case cases[] = {
        {"HEAD with its length", answered(false, whole(1234)), Next::Done, 1234, false, false, false},
        {"HEAD of an empty file", answered(false, whole(0)), Next::Done, 0, false, false, false},
        {"HEAD without a length", answered(false, whole(-1)), Next::AskByRange, -1, false, false, false},
        {"HEAD not implemented", answered(false, status(501)), Next::AskByRange, -1, false, false, false},
        {"HEAD not allowed", answered(false, status(405)), Next::AskByRange, -1, false, false, false},
        {"HEAD of an encoded body",
         answered(false, with(whole(80), [](ResponseHead& h) { h.contentEncoding = "gzip"; })),
         Next::AskByRange, -1, false, false, false},
        {"HEAD of a missing file", answered(false, status(404)), Next::Done, -1, false, false, true},
        {"HEAD with no answer in time", headTimedOut, Next::AskByRange, -1, false, true, false},
        {"no connection for HEAD", headRefused, Next::Done, -1, false, false, true},
        {"the first byte with its total", answered(true, part(0, 5000)), Next::Done, 5000, false, false,
         false},
        {"the range ignored, the length given", answered(true, whole(5000)), Next::Done, 5000, false, false,
         false},
        {"an empty file cannot give its first byte",
         answered(true, with(status(416), [](ResponseHead& h) { h.rangeTotal = 0; })), Next::Done, 0, false,
         false, false},
        {"a part without a total",
         answered(true, with(part(0, 5000), [](ResponseHead& h) { h.rangeTotal = -1; })), Next::Done, -1,
         true, false, false},
        {"the range ignored, no length", answered(true, whole(-1)), Next::Done, -1, true, false, false},
        {"the first byte of a missing file", answered(true, status(404)), Next::Done, -1, false, false, true},
        {"no answer to the first byte either", rangeTimedOut, Next::Done, -1, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SizeVerdict v = judgeSizeAnswer(c.answer);
        EXPECT_EQ(v.next, c.next);
        EXPECT_EQ(v.size, c.size);
        EXPECT_EQ(v.sizeUnknown, c.sizeUnknown);
        EXPECT_EQ(v.headUnanswered, c.headUnanswered);
        EXPECT_EQ(!v.error.isEmpty(), c.error) << v.error.toStdString();
    }
}

} // namespace
} // namespace camsd
