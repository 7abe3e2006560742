/*
 * Pure rules for one download attempt. judgeHead reads a response's headers against what the item
 * keeps and picks writing, appending, reading an error page, restarting or failing. The run loop
 * stores that HeadVerdict in AttemptEnd with judged set, and decideAttempt turns how the attempt
 * ended into commit, another attempt after a pause, or failure, carrying the item's retry count
 * and most-kept bytes forward in the returned history. The Retry-After parsing, the size-check
 * judgement and the speed rules have no state of their own beyond SpeedWindow; time always comes
 * in as arguments.
 */
#include "transfer/attemptrule.h"

#include "transfer/httpstatus.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

using Action = HeadVerdict::Action;

// The statuses that may clear by themselves: request timeout, too many requests and the
// server-side 500, 502, 503 and 504. Any other error page fails the item at once in decideAttempt.
bool isTransientStatus(int status)
{
    return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

// ETag first, Last-Modified only when no ETag came. judgeHead and judgeSizeAnswer store this value
// and continuationRefusal compares against it, so all of them must pick the same header.
QByteArray validatorOf(const ResponseHead& head)
{
    return !head.etag.isEmpty() ? head.etag : head.lastModified;
}

// A 206 continues the kept bytes only when it is the part asked for, of the same file, in the same
// version; a camera that ignores If-Range would otherwise splice two versions into one file.
QString continuationRefusal(const ResponseHead& head, const KeptPart& kept)
{
    // -1 is ResponseHead's mark for a missing Content-Range; without both numbers the part cannot
    // be checked.
    if (head.rangeStart < 0 || head.rangeTotal < 0) {
        return u"the camera sent part of the file without saying which part"_s;
    }
    // Example: 1000 of 5000 bytes are kept, and the camera answers with a range starting at 0 of
    // 5000. Because 0 ≠ 1000, the part is refused.
    if (head.rangeStart != kept.bytes || head.rangeTotal != kept.total) {
        return u"the camera sent bytes %1 of %2 where bytes %3 of %4 were asked for"_s.arg(head.rangeStart)
            .arg(head.rangeTotal)
            .arg(kept.bytes)
            .arg(kept.total);
    }
    // With no validator kept, the response must carry neither header. One that now sends an ETag
    // or a Last-Modified counts as another version.
    const bool sameVersion = kept.validator.isEmpty() ? head.etag.isEmpty() && head.lastModified.isEmpty()
                                                      : validatorOf(head) == kept.validator;
    if (!sameVersion) {
        return u"the file changed on the camera since its first part was saved"_s;
    }
    return {};
}

// A day is longer than any pause a policy allows; the bound keeps the sum of pauses finite.
constexpr qint64 LongestReadRetryAfter = 86400;

} // namespace

// An HTTP-date in its usual form ("Sun, 06 Nov 1994 08:49:37 GMT"); invalid when it is none.
QDateTime httpDate(const QByteArray& text)
{
    // The C locale fixes English day and month names whatever the user's locale is. The parsed
    // clock time is then labelled UTC, so 08:49:37 stays 08:49:37 UTC.
    QDateTime date =
        QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s);
    date.setTimeZone(QTimeZone::utc());
    return date;
}

int retryAfterSeconds(const QByteArray& value, const QByteArray& date, const QDateTime& now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty()) {
        return -1;
    }
    bool ok = false;
    // The delay-seconds form. Example: "120" gives 120, "-5" gives -1 and "999999" is capped to
    // 86400.
    const qint64 seconds = text.toLongLong(&ok);
    if (ok) {
        return seconds < 0 ? -1 : static_cast<int>(std::min(seconds, LongestReadRetryAfter));
    }
    const QDateTime until = httpDate(text);
    if (!until.isValid()) {
        return -1;
    }
    const QDateTime sent = httpDate(date);
    // The wait is measured from the response's own Date when it is readable, so a camera clock
    // hours off still gives the delay it meant. Example: Date 08:00:00 and Retry-After 08:02:00
    // give 120.
    const qint64 wait = (sent.isValid() ? sent : now).secsTo(until);
    // A date already past gives a negative wait, clamped to 0.
    return static_cast<int>(std::clamp<qint64>(wait, 0, LongestReadRetryAfter));
}

QString tooLargeReason(qint64 maxBytes)
{
    const qint64 mib = qint64(1) << 20;
    // Example: 5242880 gives "5 MiB", while 5000000 gives "5000000 bytes".
    const QString bound = maxBytes % mib == 0 ? u"%1 MiB"_s.arg(maxBytes / mib) : u"%1 bytes"_s.arg(maxBytes);
    return u"the file is larger than %1, the most taken for it"_s.arg(bound);
}

FailureCause tooLargeCause(qint64 maxBytes)
{
    FailureCause c{FailureCause::Kind::TooLarge};
    c.bytes = maxBytes;
    return c;
}

HeadVerdict judgeHead(const ResponseHead& head, const KeptPart& kept, qint64 maxBytes)
{
    HeadVerdict v;
    // Every status from 300 up, redirects included, is read as an error page here. decideAttempt
    // later chooses between retrying and failing.
    if (head.status >= 300) {
        v.action = Action::ReadErrorBody;
        return v;
    }
    if (!head.contentEncoding.isEmpty() && head.contentEncoding != "identity") {
        v.reason = u"the camera sent the file encoded (%1), which was not asked for"_s.arg(
            QString::fromLatin1(head.contentEncoding));
        v.cause.kind = FailureCause::Kind::BadAnswer;
        return v;
    }
    // Kept bytes mean the request asked for the rest of the file by range.
    const bool rangeAsked = kept.bytes > 0;
    if (head.status == 206 && !rangeAsked) {
        v.reason = u"the camera sent part of the file, which was not asked for"_s;
        v.cause.kind = FailureCause::Kind::BadAnswer;
        return v;
    }
    if (head.status == 206) {
        v.reason = continuationRefusal(head, kept);
        if (!v.reason.isEmpty()) {
            // Only another version explains a validator that changed; a wrong range is the camera's error.
            const bool sameRange = head.rangeStart == kept.bytes && head.rangeTotal == kept.total;
            // Restart drops the partial, and the next attempt asks for the whole file.
            v.cause.kind = sameRange ? FailureCause::Kind::Changed : FailureCause::Kind::BadAnswer;
            v.action = Action::Restart;
            return v;
        }
        v.action = Action::Append;
        v.total = kept.total;
        v.validator = kept.validator;
    } else {
        // The whole file, also where the rest was asked for: written anew from its first byte.
        v.action = Action::Write;
        v.total = head.contentLength;
        v.validator = validatorOf(head);
    }
    // For Append the total is kept.total; for Write it is contentLength. That is -1 when unknown,
    // which never passes the bound, so a file of unknown size is not refused here.
    if (maxBytes > 0 && v.total > maxBytes) {
        v.action = Action::Fail;
        v.reason = tooLargeReason(maxBytes);
        v.cause = tooLargeCause(maxBytes);
    }
    return v;
}

Verdict decideAttempt(const AttemptEnd& end, const KeptPart& kept, const ItemHistory& history,
                      const AttemptPolicy& policy)
{
    Verdict v;
    // The caller's history stays untouched; the updated one comes back in the verdict.
    v.history = history;
    v.status = end.status;
    // Each failure discards the partial and returns a copy of the verdict as it stands.
    const auto fail = [&](const QString& reason, const FailureCause& cause) {
        v.action = Verdict::Action::Fail;
        v.partial = Verdict::Partial::Discard;
        v.reason = reason;
        v.cause = cause;
        return v;
    };
    // A local error (writing failed, body past its bound) is permanent and is checked before
    // anything the camera said.
    if (!end.localError.isEmpty()) {
        return fail(end.localError, end.localCause);
    }
    // An attempt whose headers never arrived counts as Fail here. This makes errorPage, restart
    // and wrote all false, so it is judged only by how it ended.
    const Action head = end.judged ? end.head.action : Action::Fail;
    if (end.judged && head == Action::Fail) {
        return fail(end.head.reason, end.head.cause);
    }
    const bool errorPage = end.judged && head == Action::ReadErrorBody;
    // A 416 to a range request means the kept start no longer fits the file on the camera.
    const bool restart =
        (end.judged && head == Action::Restart) || (errorPage && end.status == 416 && kept.bytes > 0);
    const bool wrote = end.judged && (head == Action::Write || head == Action::Append);
    const qint64 total = wrote ? end.head.total : kept.total;

    if (end.how == AttemptEnd::How::Completed && wrote) {
        // With an unknown total, a complete response is enough. Example: with a total of 5000,
        // bytesAfter 5000 commits, while 4000 falls through to "body cut short".
        if (total < 0 || end.bytesAfter == total) {
            v.action = Verdict::Action::Commit;
            return v;
        }
    }
    QString reason;
    FailureCause cause;
    FailureCause statusCause{FailureCause::Kind::HttpStatus};
    statusCause.httpStatus = end.status;
    FailureCause broken{FailureCause::Kind::Broken};
    // The bytes now in the partial, or -1 when nothing is there.
    broken.received = wrote ? end.bytesAfter : kept.bytes > 0 ? kept.bytes : -1;
    broken.total = total;
    int retryAfter = -1;
    if (end.status >= 300 && end.status < 400) {
        statusCause.target = end.location;
    }
    const QString statusReason = redirectReason(end.status, statusCause.target);
    if (restart) {
        reason = errorPage ? statusReason : end.head.reason;
        cause = errorPage ? statusCause : end.head.cause;
    } else if (errorPage) {
        reason = statusReason;
        cause = statusCause;
        // A non-transient error page fails without any retry, whatever retries remain.
        if (!isTransientStatus(end.status)) {
            return fail(reason, cause);
        }
        retryAfter = end.retryAfterSeconds;
    } else if (end.how == AttemptEnd::How::Completed && wrote) {
        reason = u"body cut short: %1 of %2 bytes"_s.arg(end.bytesAfter).arg(total);
        cause = broken;
    } else if (end.how == AttemptEnd::How::NoConnection || end.how == AttemptEnd::How::TimedOut ||
               end.how == AttemptEnd::How::Broken || end.how == AttemptEnd::How::TooSlow ||
               end.how == AttemptEnd::How::Stalled) {
        reason = end.transportError;
        switch (end.how) {
        case AttemptEnd::How::NoConnection:
            cause.kind = FailureCause::Kind::NoConnection;
            break;
        case AttemptEnd::How::TimedOut:
            cause.kind = FailureCause::Kind::TimedOut;
            break;
        case AttemptEnd::How::TooSlow:
            cause = tooSlowCause(policy);
            break;
        case AttemptEnd::How::Stalled:
            cause = stalledCause(policy);
            break;
        default:
            cause = broken;
        }
    } else {
        // Every other ending fails at once: Stopped, Other, or a completed response that wrote
        // nothing.
        const bool ownCause = end.transportCause.kind != FailureCause::Kind::Unstated;
        return fail(end.transportError.isEmpty() ? u"the transfer failed"_s : end.transportError,
                    ownCause ? end.transportCause : FailureCause{FailureCause::Kind::Other});
    }

    // Only bytes that a later attempt can continue count: a body of unknown length cannot be resumed.
    const qint64 keptNow = restart ? 0 : wrote ? (total > 0 ? end.bytesAfter : 0) : kept.bytes;
    const qint64 gained = keptNow - history.mostKept;
    // Example: with a total of 100000 and mostKept 60000, needed is min(65536, 40000) = 40000.
    // Gaining 40000 bytes then spares the retry.
    const qint64 needed = total > 0
                              ? std::min(RealProgressBytes, std::max<qint64>(1, total - history.mostKept))
                              : RealProgressBytes;
    // With retries at 0, no attempt can spare a retry.
    const bool progressed = policy.retries > 0 && gained >= needed;
    v.history.mostKept = std::max(history.mostKept, keptNow);
    v.reason = reason;
    v.cause = cause;
    v.partial = restart ? Verdict::Partial::Discard : Verdict::Partial::Keep;
    if (progressed) {
        // A gain of at least 1 MiB resumes with no pause.
        v.pause = gained >= ResumeAtOnceBytes ? std::chrono::milliseconds(0) : policy.firstPause;
    } else {
        // An attempt without real progress uses up a retry; once all are used, the item fails but
        // the partial stays kept.
        if (history.retriesUsed >= policy.retries) {
            v.action = Verdict::Action::Fail;
            return v;
        }
        ++v.history.retriesUsed;
        // With a firstPause of 1000 ms, the pauses grow 1 s, 2 s, 4 s. The shift stops at 16 to
        // keep the product in range.
        v.pause = policy.firstPause * (1 << std::min(v.history.retriesUsed - 1, 16));
    }
    // Only transient error pages set retryAfter. The camera's wish replaces the computed pause,
    // bounded by longestRetryAfter.
    if (retryAfter >= 0) {
        v.pause =
            std::min<std::chrono::milliseconds>(std::chrono::seconds(retryAfter), policy.longestRetryAfter);
        v.pauseAsked = true;
    }
    v.action = Verdict::Action::Again;
    return v;
}

bool itemTooSlow(qint64 mostKept, std::chrono::milliseconds elapsed, const AttemptPolicy& policy)
{
    if (elapsed <= policy.lowSpeedTime) {
        return false;
    }
    const double seconds = std::chrono::duration<double>(elapsed - policy.lowSpeedTime).count();
    // Example: with a 60 s window at 1024 B/s and 90 s elapsed, the item must have kept at least
    // 1024 × 30 = 30720 bytes.
    return static_cast<double>(mostKept) < static_cast<double>(policy.lowSpeedBytesPerSecond) * seconds;
}

void SpeedWindow::start(std::chrono::milliseconds now, qint64 bytes)
{
    m_start = now;
    m_bytes = bytes;
}

bool SpeedWindow::tooSlow(std::chrono::milliseconds now, qint64 bytes, const AttemptPolicy& policy)
{
    // A window still open cannot be judged.
    if (now - m_start < policy.lowSpeedTime) {
        return false;
    }
    const double seconds = std::chrono::duration<double>(policy.lowSpeedTime).count();
    // The window is always weighed as lowSpeedTime long, even when tooSlow is called later than
    // that. Example: 60 s at 1024 B/s needs 61440 new bytes.
    if (static_cast<double>(bytes - m_bytes) < static_cast<double>(policy.lowSpeedBytesPerSecond) * seconds) {
        return true;
    }
    // A window that met the rate starts the next one here.
    start(now, bytes);
    return false;
}

bool heldBehindOthers(qint64 responseBytes, std::chrono::milliseconds waited, int othersMoving,
                      const AttemptPolicy& policy)
{
    // The threshold is never longer than the speed window or the stall bound.
    return responseBytes == 0 && othersMoving > 0 &&
           waited >= std::min({policy.queueWait, policy.lowSpeedTime, policy.stall});
}

int connectionsLeft(int current, int othersServed)
{
    // Example: current 4 with othersServed 2 gives 2, othersServed 0 gives 1, othersServed 6 gives
    // 4, and current 0 gives 1.
    return std::clamp(othersServed, 1, std::max(current, 1));
}

SizeVerdict judgeSizeAnswer(const SizeAnswer& answer)
{
    SizeVerdict v;
    const ResponseHead& head = answer.head;
    if (answer.answered) {
        v.validator = validatorOf(head);
    }
    // The length of an encoded body is not the file's.
    const bool plain = head.contentEncoding.isEmpty() || head.contentEncoding == "identity";
    if (!answer.byRange) {
        if (answer.timedOut) {
            // A timed-out HEAD tries the range GET instead, and the camera is marked so that it
            // gets no HEAD again.
            v.next = SizeVerdict::Next::AskByRange;
            v.headUnanswered = true;
        } else if (!answer.answered) {
            v.error = answer.transportError;
        } else if (head.status >= 200 && head.status < 300 && head.contentLength >= 0 && plain) {
            v.size = head.contentLength;
        } else if ((head.status >= 200 && head.status < 300) || head.status == 405 || head.status == 501) {
            v.next = SizeVerdict::Next::AskByRange;
        } else {
            v.error = httpStatusReason(head.status);
        }
        return v;
    }
    if (!answer.answered) {
        v.error = answer.transportError;
    } else if ((head.status == 206 || head.status == 416) && head.rangeTotal >= 0) {
        v.size = head.rangeTotal; // a 416 to bytes 0-0 is an empty file ("bytes */0")
    } else if (head.status == 200 && head.contentLength >= 0 && plain) {
        v.size = head.contentLength;
    } else if (head.status == 200 || head.status == 206) {
        // The camera answered but told no size, which is not an error.
        v.sizeUnknown = true;
    } else {
        v.error = httpStatusReason(head.status);
    }
    return v;
}

FailureCause tooSlowCause(const AttemptPolicy& policy)
{
    FailureCause c{FailureCause::Kind::TooSlow};
    c.bytes = policy.lowSpeedBytesPerSecond;
    // Whole seconds only; a fraction of lowSpeedTime is dropped.
    c.seconds =
        static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(policy.lowSpeedTime).count());
    return c;
}

FailureCause stalledCause(const AttemptPolicy& policy)
{
    FailureCause c{FailureCause::Kind::Stalled};
    c.seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(policy.stall).count());
    return c;
}

QString stalledReason(const AttemptPolicy& policy)
{
    // Fractional seconds as a double: 30000 ms prints as "30", 1500 ms as "1.5".
    return u"no data for %1 s"_s.arg(std::chrono::duration<double>(policy.stall).count());
}

QString tooSlowReason(const AttemptPolicy& policy)
{
    return u"too slow: under %1 bytes/s for %2 s"_s.arg(policy.lowSpeedBytesPerSecond)
        .arg(std::chrono::duration<double>(policy.lowSpeedTime).count());
}

} // namespace camsd
