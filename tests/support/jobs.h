#pragma once
// The engine's jobs seen the way tests want them: run to the end, or watched all together.
#include "automation/dayfetch.h"
#include "transfer/webcopy.h"

#include <functional>

namespace camsd {

// Starts request and runs the event loop until its job has finished; its results.
QList<WebCopyFileResult> runAndWait(WebCopy& engine, const TransferRequest& request);

// A size check of url, waited for.
SizeResult remoteSize(WebCopy& engine, const QString& url, const QString& user, const QString& password,
                      const TransferLimits& limits = {});

// item fetched alone under request's login and limits, waited for.
FetchResult fetchFile(WebCopy& engine, const TransferRequest& request, const WebCopyItem& item);

// Calls onJob for every job whose run begins from now on, before any of its events and after
// the connections its starter made, while context lives. Size checks are left out.
void forEveryJob(WebCopy& engine, QObject* context, const std::function<void(TransferJob&)>& onJob);

} // namespace camsd
