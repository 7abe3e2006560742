#pragma once
// Pages of the program's own for the listing pane, where the camera has nothing to show (yet): a
// heading and a few blocks, in the window's language and the palette's colours, and without links,
// so that the listing takes nothing on them for a day.
#include <QList>
#include <QString>

namespace camsd {

// A paragraph of plain text, or a command to type, shown as one line of its own.
struct PageBlock
{
    QString text;
    bool command = false;
};

// The whole page; heading and blocks are plain text and are escaped here.
QString ownPageHtml(const QString& heading, const QList<PageBlock>& blocks);

// What the pane shows before the camera has been: how to set the camera's address, user and
// password, and how to try the program on its simulated camera.
QString startPageHtml();

// What the pane shows at start once a camera is set: what to click to see it.
QString cameraSetPageHtml();

// The page's address for the pane: the page itself, so that no file is left behind for it.
QString ownPageAddress(const QString& html);

} // namespace camsd
