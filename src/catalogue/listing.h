#pragma once
// What a listing page of the camera's card says: the day index it links, the folder it shows
// and, in snapshot mode, its picture links.
#include <QString>
#include <QStringList>

namespace camsd {

// One link per line holding ".db", in line order: the 20 characters in front of the line's first
// ".db" and ".db" itself (the line's first 23 characters when ".db" starts before position 21).
QStringList indexLinks(const QStringList& lines);

// The 23 characters from the "/sd/" of the first "of /sd/" of the first line holding it (fewer
// when the line ends earlier); empty when no line holds "of /sd/".
QString folderPath(const QStringList& lines);

// The addresses of the page's links (after href=", up to the closing quote) that hold "jpg",
// each from its first "/sd/" (whole when it holds none), in page order. The "Select all" row is
// not among them.
QStringList snapshotRows(const QString& documentText);

} // namespace camsd
