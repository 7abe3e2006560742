/*
 * Blocks the calling thread on a QEventLoop of its own until a transfer job ends, then returns
 * what the job produced. waitForFetch is the shared wait for fetches: it captures the job's result
 * when finished fires and also quits if the job is destroyed first. fetchAndWait and
 * dayIndexAndWait start their fetch and pass it through that wait. saveDayAndWait instead owns its
 * DaySaveJob on the stack and reads its report once the job is done.
 */
#include "cli/jobwait.h"

#include <QEventLoop>

namespace camsd::cli {

namespace {

FetchResult waitForFetch(TransferJob* job)
{
    FetchResult result;
    QEventLoop loop;
    // The lambda holds result and loop by reference, which stays valid because exec() returns
    // before either leaves scope.
    QObject::connect(job, &TransferJob::finished, &loop, [&] {
        result = fetchResultOf(*job);
        loop.quit();
    });
    // The engine gone (the program ends) takes its jobs with it.
    QObject::connect(job, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

} // namespace

FetchResult fetchAndWait(WebCopy& engine, const TransferRequest& request, const WebCopyItem& item)
{
    return waitForFetch(startFetch(engine, request, item));
}

DayIndexFetch dayIndexAndWait(WebCopy& engine, const TransferRequest& login, const QString& address,
                              const QString& day, const QString& workDir)
{
    return readFetchedDayIndex(waitForFetch(startDayIndexFetch(engine, login, address, day, workDir)),
                               workDir);
}

DaySaveReport saveDayAndWait(WebCopy& engine, const DaySaveRequest& request, DaySaveHooks& hooks)
{
    DaySaveJob job(engine, request, hooks);
    QEventLoop loop;
    QObject::connect(&job, &DaySaveJob::finished, &loop, &QEventLoop::quit);
    job.start();
    // start() may finish the job at once; finished would then already be emitted, and exec() would
    // wait forever.
    if (!job.isFinished()) {
        loop.exec();
    }
    return job.report();
}

} // namespace camsd::cli
