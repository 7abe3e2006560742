#pragma once
// The check of a day folder's saved recordings (verify; save and sync with --verify-files): each is
// read for its structure. One that is not whole is set aside into the day's hidden folder, never
// deleted (it may be all that is left once the camera has recorded over it), and the record of saved
// files forgets it, so that the next save or sync fetches it again. A copy byte for byte the same as
// one set aside before is damaged on the camera itself: it is not set aside again but removed, and
// the record notes it with the version the camera served, so that it is fetched again only once the
// camera has another. A recording the record marks as possibly still growing is not judged: its end
// may simply not be written yet.
#include "transfer/manifest.h"

#include <QString>
#include <QStringList>

namespace camsd {

inline const QString SetAsideFolderName = QStringLiteral(".camsd-set-aside");

struct VerifiedRecording
{
    enum class Outcome {
        Whole,
        NotWhole,   // set aside, unless setAsideFailure says why not
        Unreadable, // it could not be read: left where it is
        NotJudged,  // saved while it may still grow
        // Not whole, and the same bytes as a copy set aside before (setAsideAs): removed, unless
        // setAsideFailure says why not
        DamagedOnCamera,
    };
    QString name;
    Outcome outcome = Outcome::Whole;
    QString reason;          // NotWhole, Unreadable: what was found
    QString setAsideAs;      // NotWhole, DamagedOnCamera: its name in the set-aside folder (NAME, or
                             // NAME~2.EXT and on)
    QString setAsideFailure; // NotWhole, DamagedOnCamera: why it could not be set aside or removed; it
                             // stays, and so may its record
};

// The day folders of the download folder (with or without its '/'): real directories, not links,
// whose whole name is eight digits; oldest first.
QStringList dayFoldersIn(const QString& folder);

// The names in dayFolder that are checked: not hidden, with a recording's extension (see
// isCheckedRecording), whatever stands under them: a link or a FIFO there is no whole recording.
// Sorted.
QStringList recordingsIn(const QString& dayFolder);

class DayVerifier
{
public:
    explicit DayVerifier(const QString& dayFolder); // reads the record of saved files once
    // validator: the version the camera served of the file, when it was just saved; empty: not known.
    VerifiedRecording verify(const QString& name, const QByteArray& validator = {});

private:
    // The file is the same as its copy set aside before (v.setAsideAs): it goes, and the record notes it.
    void removeDamagedOnCamera(VerifiedRecording& v, const QByteArray& validator);

    QString m_dayFolder;
    SavedFiles m_saved;
};

} // namespace camsd
