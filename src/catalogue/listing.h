#pragma once
// What a listing page of the camera's card says: the day index it links, the folder it shows,
// in snapshot mode its picture links, and the folders and files below it in any listing form.
#include <QList>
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

// A name right below a listing's folder that is not taken, and why.
struct RefusedName
{
    QString name; // as the listing gives it (decoded): print it through printableText
    QString reason;
};

// What a folder listing says of what lies right below its folder.
struct FolderListing
{
    QStringList folders;        // names (decoded) of the links right below it written with a "/"
    QStringList files;          // those written without one
    QList<RefusedName> refused; // names right below that hold what unprintableRefusal refuses
    QString unreadable;         // why a listing in XML or JSON could not be read; empty when it was
    bool linksBelow = false;    // it links anything below the folder, right below or deeper
    bool marksFolders = false;  // one of those links ends in "/"
    bool saysIndex = false;     // it calls itself an index ("Index of ..."), or is an XML or JSON listing

    // The names of the folders right below: those written with their "/", or every name on a page
    // that writes no link with one (it cannot tell folders from files).
    QStringList subfolders() const;
};

// The links of the page, in every form a folder listing writes them: double, single or no quotes;
// relative, absolute or with the host; with or without the trailing "/". listingUrl is the
// folder's address and resolves relative links; a link that leaves the camera of address, or
// carries a query, names nothing. A name that decodes to "." or "..", or holds a "/", is no name
// of this folder and is left out; one that holds a control character or bytes that were no UTF-8
// text is refused. Names in page order. A page that begins with "<?xml" or "<list" is read as
// the XML listing of a web server (<list> of <directory> and <file> elements, the names as they
// are), one that begins with "[" as its JSON listing (objects with "name" and "type"); either
// says it is a listing when it can be read, and why not when it cannot.
FolderListing readFolderListing(const QString& page, const QString& listingUrl, const QString& address);

// Whether a name right below a day folder is that of a picture folder ("images000", any case).
bool isPictureFolderName(const QString& name);
// Whether a name in a picture folder is that of a snapshot (ending in ".jpg", any case).
bool isPictureName(const QString& name);

// The picture folders of a day folder's listing ("images000", any case), each once, ascending.
QStringList pictureFolders(const FolderListing& day);

// The snapshots of a picture folder's listing (files ending in ".jpg", any case), each once,
// ascending: the camera's names start with the time they were taken, so this is their order.
QStringList pictureFiles(const FolderListing& folder);

// What the card listing (the page of "/sd/") says of the card's days.
struct CardListing
{
    QStringList days;        // ascending, each once
    bool linksBelow = false; // it links anything below the card folder, days or not
    bool saysIndex = false;  // it calls itself an index ("Index of ..."), as folder listings do
    QString unreadable;      // why a listing in XML or JSON could not be read
};

// The days named by the page's links, in every form a folder listing writes them: double, single or
// no quotes; relative, absolute or with the host; with or without the trailing "/" (a page that
// writes any folder with its "/" names files without it). A day is a real date (yyyymmdd) right
// below the card folder of listingUrl, which resolves relative links; a link that leaves the
// camera of address, or carries a query, names none.
CardListing readCardListing(const QString& page, const QString& listingUrl, const QString& address);

// What the window does with a listing page that has loaded.
enum class ListingAction {
    ListDayIndex,   // list the day index its last index link names
    ListSnapshots,  // snapshot mode: list the page's picture links
    NarrowToFolder, // keep the rows of the page's folder
    EmptyList,      // the page is no listing (an error page, the live page): no rows stay
};

struct ListingPlan
{
    ListingAction action = ListingAction::EmptyList;
    QStringList indexLinks; // fetched in line order, in either mode
    QString folder;         // for NarrowToFolder
};

// The plan for a page of these lines: in snapshot mode its picture links; else its day index
// when it links one; else its folder when it shows one.
ListingPlan planListing(const QStringList& lines, bool snapshotMode);

} // namespace camsd
