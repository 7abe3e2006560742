#pragma once
// The size of a file on the camera, asked with a HEAD request, to tell whether a local copy is
// complete without fetching the file again.
#include <QByteArray>
#include <QString>

#include <curl/curl.h>

namespace camsd::cli {

class RemoteSize
{
public:
    // The login goes with http:// addresses when both texts are set, as with the engine.
    RemoteSize(const QString& user, const QString& password);
    ~RemoteSize();
    RemoteSize(const RemoteSize&) = delete;
    RemoteSize& operator=(const RemoteSize&) = delete;

    // The Content-Length of a successful answer; -1 when the request fails or gives no length.
    qint64 of(const QString& url);

private:
    CURL* m_curl = nullptr; // kept, so that the requests share one connection
    curl_slist* m_headers = nullptr;
    QByteArray m_user, m_password;
};

} // namespace camsd::cli
