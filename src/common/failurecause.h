#pragma once
// Why an item failed, as a value with its figures: each front end words it in its own language,
// while the engine's English text (WebCopyFileResult::error) keeps the transport's own words for
// the command line and the log. A fetch's Error carries it too, so it lives beside Error.
#include <QByteArray>
#include <QString>

namespace camsd {

struct FailureCause
{
    enum class Kind {
        Unstated,     // no cause given: the result's text is all there is (one a front end made)
        NoConnection, // nothing answered at the camera's address
        TimedOut,     // no answer in time
        Broken,       // the connection broke: received (and total) tell how far it came
        TooSlow,      // under bytes a second, for seconds (0: on average over its attempts)
        Stalled,      // no byte came for seconds
        HttpStatus,   // the camera answered httpStatus
        Changed,      // the file changed on the camera since its first part was saved
        BadAnswer,    // the camera sent something else than the file asked for
        TooLarge,     // larger than bytes, the most taken for it
        DiskFull,     // bytes free is less than the file needs
        CannotWrite,  // path (a folder or a file) could not be written
        UnusableName, // the camera's name for it cannot be a file here
        // HTTPS: the camera's certificate is not trusted. certificate holds it (PEM) when it could
        // be taken, so that the user can be asked to trust it; selfSigned tells the common case.
        Untrusted,
        NotPinned,   // HTTPS: the camera's key is not the one trusted for it
        SpeaksHttps, // a plain http:// request reached a port that speaks HTTPS: target is the https://
                     // address
        Other,       // a transport failure with no cause of its own: its words are in the log
    };
    Kind kind = Kind::Unstated;
    int httpStatus = 0;
    qint64 received = -1;        // Broken: bytes of the file kept when it broke; -1: none arrived
    qint64 total = -1;           // Broken: the file's size; -1: unknown
    qint64 bytes = 0;            // TooSlow: bytes a second; TooLarge: the bound; DiskFull: bytes free
    int seconds = 0;             // TooSlow, Stalled
    QString path = {};           // CannotWrite
    QString target = {};         // HttpStatus 3xx: where the camera sends it (empty: not said); SpeaksHttps
    QByteArray certificate = {}; // Untrusted
    bool selfSigned = false;     // Untrusted

    friend bool operator==(const FailureCause&, const FailureCause&) = default;
};

} // namespace camsd
