#pragma once
// Names the camera's card and the program's work folder use, spelled once.
#include <QString>

namespace camsd {

// The card's root folder on the camera; every server path of a recording begins with it.
inline const QString CardRoot = QStringLiteral("/sd/");

// The day index: in each day folder of the card, and the local copy in the work folder.
inline const QString DayIndexName = QStringLiteral("recdata.db");

// The preview's local files in the work folder: the recording or the snapshot last shown.
inline const QString PreviewVideoName = QStringLiteral("Tarvonex.avi");
inline const QString PreviewPictureName = QStringLiteral("Tarvonex.jpg");

} // namespace camsd
