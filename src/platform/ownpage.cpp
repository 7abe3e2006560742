/*
 * Builds the listing pane's own HTML pages and the data address that carries them. startPageHtml
 * and cameraSetPageHtml gather translated captions and paragraphs into PageBlock lists and hand
 * them to ownPageHtml. That function escapes every text, puts paragraphs in p and commands in pre,
 * and styles the page from the application palette. ownPageAddress then encodes the finished HTML
 * into a data: URL. Nothing is kept between calls, so each page takes the palette and language
 * current when it is built.
 */
#include "platform/ownpage.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// The quote signs come from a translatable pattern, so a language can use its own. The caption
// goes in unescaped; ownPageHtml escapes it later along with the rest of the block's text.
QString quoted(const QString& caption)
{
    return QCoreApplication::translate("camsd::OwnPage", "\"%1\"").arg(caption);
}

} // namespace

QString ownPageHtml(const QString& heading, const QList<PageBlock>& blocks)
{
    // The palette's colours: a white page would glare in a dark theme, and its text vanish.
    const QPalette palette = QGuiApplication::palette();
    // name() gives each colour as #rrggbb, which the stylesheet takes as it is.
    const QString background = palette.color(QPalette::Base).name();
    const QString foreground = palette.color(QPalette::Text).name();
    const QString commandBackground = palette.color(QPalette::AlternateBase).name();
    QString body;
    // Each block's text is escaped before it goes into markup, so a caption holding < or & shows
    // as typed instead of becoming a tag.
    for (const PageBlock& block : blocks) {
        body += block.command ? u"<pre>%1</pre>\n"_s.arg(block.text.toHtmlEscaped())
                              : u"<p>%1</p>\n"_s.arg(block.text.toHtmlEscaped());
    }
    // The arguments fill %1 to %3 in order: Base for the page, Text for the letters, and
    // AlternateBase for command boxes, so that a command stands apart from the paragraphs.
    const QString style = u"body { font-family: sans-serif; margin: 2em; max-width: 40em; background: %1; "
                          u"color: %2; }\npre { padding: 0.5em 1em; background: %3; }"_s.arg(
                              background, foreground, commandBackground);
    // %1 appears twice, as title and heading, and both take the same escaped heading. The style
    // and body go in as they are, since both are markup built here.
    return u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n<style>%2</style>\n"
           u"</head><body>\n<h1>%1</h1>\n%3</body></html>\n"_s.arg(heading.toHtmlEscaped(), style, body);
}

QString startPageHtml()
{
    // The window's own captions, as it shows them.
    const QString address = QCoreApplication::translate("camsd::MainWindow", "URL or IP address : port");
    const QString user = QCoreApplication::translate("camsd::MainWindow", "UserName");
    const QString password = QCoreApplication::translate("camsd::MainWindow", "Password");
    const QString show = QCoreApplication::translate("camsd::MainWindow", "Show SD");
    const QString download = QCoreApplication::translate("camsd::MainWindow", "Download");
    // Only the block with command set to true renders as a pre line; the others leave command at
    // its default false and become paragraphs.
    return ownPageHtml(
        QCoreApplication::translate("camsd::OwnPage", "No camera shown yet"),
        {{QCoreApplication::translate("camsd::OwnPage",
                                      "To list the recordings on your camera's SD card, enter its address in "
                                      "%1 (such as 192.168.1.20, or 192.168.1.20:8080 with a port), the "
                                      "camera's user name in %2 and its password in %3, then click %4.")
              .arg(quoted(address), quoted(user), quoted(password), quoted(show))},
         {QCoreApplication::translate("camsd::OwnPage", "The card's days then show here. Open a day, tick "
                                                        "the recordings you want in the list and click %1.")
              .arg(quoted(download))},
         {QCoreApplication::translate("camsd::OwnPage",
                                      "No camera at hand? camsd's source comes with a simulated camera and a "
                                      "demo card. In the source folder, run:")},
         {u"scripts/run --demo"_s, true},
         {QCoreApplication::translate("camsd::OwnPage",
                                      "The credit line below the list opens the user guide.")}});
}

QString cameraSetPageHtml()
{
    // These use the main window's translation context, so the page names the buttons with the
    // words the window shows in the current language.
    const QString show = QCoreApplication::translate("camsd::MainWindow", "Show SD");
    const QString live = QCoreApplication::translate("camsd::MainWindow", "Show Cam");
    const QString download = QCoreApplication::translate("camsd::MainWindow", "Download");
    return ownPageHtml(
        QCoreApplication::translate("camsd::OwnPage", "The camera is set"),
        {{QCoreApplication::translate("camsd::OwnPage",
                                      "Click %1 to list the days on the camera's SD card, or %2 for its "
                                      "live picture.")
              .arg(quoted(show), quoted(live))},
         {QCoreApplication::translate("camsd::OwnPage", "The card's days then show here. Open a day, tick "
                                                        "the recordings you want in the list and click %1.")
              .arg(quoted(download))},
         {QCoreApplication::translate("camsd::OwnPage",
                                      "The credit line below the list opens the user guide.")}});
}

QString ownPageAddress(const QString& html)
{
    // Base64 of the UTF-8 bytes is plain ASCII, so fromLatin1 loses nothing. The charset in the
    // header has the pane decode the bytes as UTF-8, matching the page's meta tag.
    return u"data:text/html;charset=utf-8;base64,"_s + QString::fromLatin1(html.toUtf8().toBase64());
}

} // namespace camsd
