#pragma once
// camsd-cli has nothing to do while a job runs: it waits for any job of the session one way, in an
// event loop of its own.
#include "common/job.h"

#include <QEventLoop>
#include <QPointer>

namespace camsd::cli {

// Runs the event loop until job has finished; what its finished carried.
template <Job J> JobResult<J> waitFor(J* job)
{
    JobResult<J> result{};
    QEventLoop loop;
    QObject::connect(job, &J::finished, &loop, [&](const JobResult<J>& r) {
        result = r;
        loop.quit();
    });
    // The session gone (the program ends) takes its jobs with it.
    QObject::connect(job, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

} // namespace camsd::cli
