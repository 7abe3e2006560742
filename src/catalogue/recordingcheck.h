#pragma once
// Whether a saved recording is whole, judged from its own structure: what a cut transfer, a disk
// that lost blocks or a file written over in place leave behind, also at the size and time the
// record of saved files vouches for. An AVI's RIFF and LIST sizes, its movi chunks one by one and
// its idx1 entries are read; a JPG's markers and image data up to its end marker. Bytes after the
// recording's end (after an AVI's last RIFF part, a JPG's end marker) are no damage: cameras and
// editors append metadata there, and neither a cut transfer nor lost blocks add bytes.
// Memory stays bounded whatever the file's size, and nothing but a regular file is opened: a link
// is never followed, a FIFO never waited on, a device never touched.
#include <QString>
#include <QStringView>

namespace camsd {

struct RecordingCheck
{
    enum class Verdict {
        Whole,
        NotWhole,   // reason says where its structure breaks
        Unreadable, // it could not be opened or read: nothing is known of its structure
    };
    Verdict verdict = Verdict::Unreadable;
    QString reason; // empty when whole

    bool whole() const { return verdict == Verdict::Whole; }
};

// Whether name is of a kind checkRecording reads: .avi, .jpg or .jpeg, in any case.
bool isCheckedRecording(QStringView name);

// The kind is taken from the name's extension; a name of another kind is judged by its first bytes.
RecordingCheck checkRecording(const QString& path);

} // namespace camsd
