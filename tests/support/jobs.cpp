/*
 * Turns asynchronous engine jobs into blocking calls for tests. Each helper starts a job and hands
 * it to waitFor, which runs the event loop until the job finishes or is destroyed. The result is
 * read inside the finished handler, while the job still exists. forEveryJob works differently: it
 * attaches a callback to each job the engine starts.
 */
#include "support/jobs.h"

#include "support/eventloop.h"

namespace camsd {

namespace {

// Long enough for any test's run; a hung run still ends the test.
constexpr std::chrono::minutes Bound{5};

template <typename Result>
Result waitFor(TransferJob* job, const std::function<Result(const TransferJob&)>& read)
{
    // If the job is destroyed without finishing, or the bound passes, this default-constructed
    // Result is what comes back.
    Result result{};
    bool done = false;
    QObject waiting; // the connections end with the wait
    QObject::connect(job, &TransferJob::finished, &waiting, [&, job] {
        result = read(*job);
        done = true;
    });
    // A job that is destroyed without finishing also ends the wait, and result stays at its
    // default.
    QObject::connect(job, &QObject::destroyed, &waiting, [&] { done = true; });
    waitUntil([&] { return done; }, Bound);
    return result;
}

} // namespace

QList<WebCopyFileResult> runAndWait(WebCopy& engine, const TransferRequest& request)
{
    return waitFor<QList<WebCopyFileResult>>(engine.start(request),
                                             [](const TransferJob& job) { return job.results(); });
}

SizeResult remoteSize(WebCopy& engine, const QString& url, const QString& user, const QString& password,
                      const TransferLimits& limits)
{
    return waitFor<SizeResult>(engine.checkSize(url, user, password, limits),
                               [](const TransferJob& job) { return job.sizeResult(); });
}

FetchResult fetchFile(WebCopy& engine, const TransferRequest& request, const WebCopyItem& item)
{
    return waitFor<FetchResult>(startFetch(engine, request, item),
                                [](const TransferJob& job) { return fetchResultOf(job); });
}

void forEveryJob(WebCopy& engine, QObject* context, const std::function<void(TransferJob&)>& onJob)
{
    // The connection lasts until context is destroyed; onJob is captured by copy, so the caller's
    // function object need not outlive this call.
    QObject::connect(&engine, &WebCopy::jobStarting, context, [onJob](TransferJob* job) { onJob(*job); });
}

} // namespace camsd
