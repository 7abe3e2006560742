#pragma once
// What one attempt at an item means, decided from what the attempt saw and nothing else: no clock,
// no socket, no file. The engine's run loop carries the verdicts out. Two moments are judged: the
// response's headers (write the body, append it to what is kept, read an error page, start over,
// or give up) and the attempt's end (keep the file, try again after a pause, or fail).
#include "common/failurecause.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>

namespace camsd {

// The rule's bounds; the engine's TransferLimits and retries fill them.
struct AttemptPolicy
{
    int retries = 3; // further attempts after failures that brought no real progress
    std::chrono::milliseconds firstPause{1000};
    std::chrono::milliseconds longestRetryAfter{60000};
    qint64 lowSpeedBytesPerSecond = 1024;
    std::chrono::milliseconds lowSpeedTime{60000};
    // A request whose response has not begun after this long while others of the run move is
    // held by the camera behind them; the connect limit serves.
    std::chrono::milliseconds queueWait{20000};
    // An attempt that received nothing for this long has stalled.
    std::chrono::milliseconds stall{30000};
};

// An attempt spares a retry only when it kept at least this much more of the file than any
// attempt before it (or the rest of the file).
constexpr qint64 RealProgressBytes = 64 * 1024;
// After this much real progress the link is taken up again without a pause.
constexpr qint64 ResumeAtOnceBytes = 1024 * 1024;
// An error page is read up to this much, then the connection is dropped; its reason is the
// status's (httpStatusReason).
constexpr qint64 ErrorBodyLimit = 64 * 1024;

// The headers of a response, as far as the rule needs them.
struct ResponseHead
{
    int status = 0;
    qint64 contentLength = -1;
    qint64 rangeStart = -1; // of Content-Range "bytes A-B/T"; -1: none
    qint64 rangeTotal = -1;
    QByteArray etag;
    QByteArray lastModified;
    QByteArray contentEncoding;
};

// What an item keeps from earlier attempts: the start of the file on disk, with the total and
// validator of the response it came from. bytes 0: nothing, the attempt asks for the whole file.
struct KeptPart
{
    qint64 bytes = 0;
    qint64 total = -1;
    QByteArray validator;
};

struct HeadVerdict
{
    enum class Action {
        Write,         // the whole file follows: write it from its first byte
        Append,        // the rest of the kept file follows
        ReadErrorBody, // an error page: read it (bounded) and drop it
        Restart,       // what is kept cannot be continued: drop it, stop reading, start over
        Fail,          // not worth another attempt
    };
    Action action = Action::Fail;
    qint64 total = -1;       // Write, Append: the whole file's size; -1: unknown
    QByteArray validator;    // Write, Append: to keep with the partial
    QString reason;          // Restart, Fail
    FailureCause cause = {}; // Restart, Fail: the reason as a value
};

// maxBytes: 0 for no bound on the file's size.
HeadVerdict judgeHead(const ResponseHead& head, const KeptPart& kept, qint64 maxBytes);

// How an attempt ended, as the run loop saw it.
struct AttemptEnd
{
    enum class How {
        Completed,    // the whole response arrived
        Stopped,      // the head verdict or the body's bound stopped it
        NoConnection, // nothing answered
        TimedOut,
        Broken,  // reset, cut or garbled on the way
        TooSlow, // under the speed rule
        Stalled, // nothing arrived for the policy's stall bound
        Other,   // a transport failure not worth another attempt
    };
    How how = How::Other;
    bool judged = false; // the headers arrived and judgeHead was asked
    HeadVerdict head;    // when judged
    int status = 0;
    QString transportError;           // the transport's words, when it did not complete
    FailureCause transportCause = {}; // Other: a cause of its own (a refused certificate); else Unstated
    QString location;                 // where a redirect sends, absolute; empty: none said
    QString localError;               // writing failed, or the body passed its bound: permanent
    FailureCause localCause = {};     // with localError
    qint64 bytesAfter = 0;            // in the partial now, when the attempt wrote (Write or Append)
    int retryAfterSeconds = -1;
};

// What an item has been through, across its attempts.
struct ItemHistory
{
    int retriesUsed = 0;
    qint64 mostKept = 0; // the most of the file ever kept on disk
};

struct Verdict
{
    enum class Action {
        Commit, // the file is whole: rename it into place
        Again,  // another attempt after pause, resuming whatever is kept
        Fail,
    };
    enum class Partial { Keep, Discard };
    Action action = Action::Fail;
    Partial partial = Partial::Discard; // Keep: the attempt's bytes, if any, are kept for a later attempt
    std::chrono::milliseconds pause{0};
    // The pause is the one the camera asked for (Retry-After): its time is not the item's slowness.
    bool pauseAsked = false;
    int status = 0;
    QString reason;          // Fail, and Again (what went wrong with this attempt)
    FailureCause cause = {}; // the reason as a value
    ItemHistory history;
};

// Of a Retry-After value, the seconds to wait: delay-seconds as given, or an HTTP-date less the
// response's Date (the camera's own clock), or less now where the response gives no Date. -1: none
// or unreadable. A date already past is 0; the policy's longestRetryAfter bounds it later.
int retryAfterSeconds(const QByteArray& value, const QByteArray& date, const QDateTime& now);

// An HTTP-date in its usual form ("Sun, 06 Nov 1994 08:49:37 GMT"), in UTC; invalid when it is none.
QDateTime httpDate(const QByteArray& text);

// kept: what the attempt began with.
Verdict decideAttempt(const AttemptEnd& end, const KeptPart& kept, const ItemHistory& history,
                      const AttemptPolicy& policy);

// The speed rule over a whole item, attempts and pauses included: after its first lowSpeedTime,
// the item must have kept on average lowSpeedBytesPerSecond over its time less one lowSpeedTime.
// Bounds any sequence of answers to the time its bytes need at that speed, and one window more.
bool itemTooSlow(qint64 mostKept, std::chrono::milliseconds elapsed, const AttemptPolicy& policy);

// The speed rule over one request: a window of lowSpeedTime that must bring lowSpeedBytesPerSecond
// on average; a new window starts where one ends.
class SpeedWindow
{
public:
    void start(std::chrono::milliseconds now, qint64 bytes);
    // Called as time passes with the request's byte count; true once a window fell short.
    bool tooSlow(std::chrono::milliseconds now, qint64 bytes, const AttemptPolicy& policy);

private:
    std::chrono::milliseconds m_start{0};
    qint64 m_bytes = 0;
};

// A request that had no byte of its response for waited while othersMoving requests of the same
// run were receiving theirs: a camera that takes a connection but serves one at a time holds it.
// That wait is the camera's connection limit, not slowness.
bool heldBehindOthers(qint64 responseBytes, std::chrono::milliseconds waited, int othersMoving,
                      const AttemptPolicy& policy);

// The connections a run goes on with once the camera turned one down (refused, closed, busy or
// held): those of the others that it is serving, at least one, never more than before.
int connectionsLeft(int current, int othersServed);

// What a size check learns from one answer: a HEAD first, and a GET of bytes 0-0 where the HEAD
// tells nothing (not implemented, no length, or no answer in time).
struct SizeAnswer
{
    bool byRange = false;  // the GET of bytes 0-0
    bool answered = false; // the response's headers arrived
    bool timedOut = false; // no answer, or too little of one, in time
    ResponseHead head;
    QString transportError; // when not answered
};

struct SizeVerdict
{
    enum class Next {
        Done,
        AskByRange, // a GET of bytes 0-0 may tell the size
    };
    Next next = Next::Done;
    qint64 size = -1;
    bool sizeUnknown = false;    // Done: the camera answered but gives no size
    bool headUnanswered = false; // ask this camera no HEAD again
    QString error;               // Done: why there is no size, unless sizeUnknown
    QByteArray validator;        // Done: the ETag, else the Last-Modified, when answered
};

SizeVerdict judgeSizeAnswer(const SizeAnswer& answer);

QString tooSlowReason(const AttemptPolicy& policy);
QString stalledReason(const AttemptPolicy& policy);
QString tooLargeReason(qint64 maxBytes);
FailureCause tooSlowCause(const AttemptPolicy& policy);
FailureCause stalledCause(const AttemptPolicy& policy);
FailureCause tooLargeCause(qint64 maxBytes);

} // namespace camsd
