#pragma once
// The camera as the commands see it: its day folders, a day's index, the size of a file. Owns the
// download engine, with the login set.
#include "automation/dayfetch.h"
#include "cli/config.h"
#include "transfer/webcopy.h"

#include <QStringList>
#include <QTemporaryDir>

namespace camsd::cli {

class Camera
{
public:
    explicit Camera(const Config& config);

    WebCopy& engine() { return m_engine; }
    // A request with the login and the transfer options, and no items yet.
    TransferRequest request() const;
    void setRetries(int retries) { m_retries = retries; }

    // The day's index. Throws Failure(ExitUnreachable) when the camera cannot be reached or refuses
    // the login; any other failure comes back in the result.
    DayIndexFetch dayIndex(const QString& day);

    // The day folders of the card listing, ascending. Throws Failure(ExitUnreachable) when the
    // listing cannot be fetched.
    QStringList days();

    // The size of a file on the camera, asked with a HEAD request with the login, to tell whether
    // a local copy is complete without fetching the file again. -1 when the request fails, is
    // cancelled, or the answer gives no length.
    qint64 remoteSize(const QString& url);

private:
    void throwIfUnreachable(const FetchResult& fetch, const QString& what) const;

    const Config& m_config;
    WebCopy m_engine;
    QTemporaryDir m_work; // the fetched index and listing; gone at the end
    int m_retries = 3;
};

// The days named by the page's links whose path is "/sd/" + eight digits + "/" and that stay on
// the camera; listingUrl resolves relative links. Ascending, each once.
QStringList dayFolderLinks(const QString& page, const QString& listingUrl, const QString& address);

} // namespace camsd::cli
