#pragma once
// The engine's jobs seen the way tests want them: run to the end, or watched all together.
#include "automation/dayfetch.h"
#include "common/job.h"
#include "support/eventloop.h"
#include "transfer/webcopy.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace camsd {

// Starts request and runs the event loop until its job has finished; its results.
QList<WebCopyFileResult> runAndWait(WebCopy& engine, const TransferRequest& request);

// A size check of url, waited for.
SizeResult remoteSize(WebCopy& engine, const QString& url, const QString& user, const QString& password,
                      const TransferLimits& limits = {});

// item fetched alone under request's login and limits, waited for.
FetchResult fetchFile(WebCopy& engine, const TransferRequest& request, const WebCopyItem& item);

// Waits for a session job the one way every job is waited for (as camsd-cli's waitFor does), within
// a generous bound; what its finished carried, or the empty result when the bound ran out.
template <Job J> JobResult<J> finish(J* job)
{
    JobResult<J> result{};
    bool done = false;
    QObject waiting; // the connection ends with the wait
    QObject::connect(job, &J::finished, &waiting, [&](const JobResult<J>& r) {
        result = r;
        done = true;
    });
    waitUntil([&] { return done; }, std::chrono::minutes(5));
    return result;
}

// Calls onJob for every job whose run begins from now on, before any of its events and after
// the connections its starter made, while context lives. Size checks are left out.
void forEveryJob(WebCopy& engine, QObject* context, const std::function<void(TransferJob&)>& onJob);

} // namespace camsd
