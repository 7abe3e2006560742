/*
 * Finds the user guide and turns it into an HTML page that the browser pane can show. guideFolder
 * looks for docs/user-guide.md from the program's folder upward, then in the installed share
 * folder. userGuidePath takes the translation from that same folder when one exists. creditPage
 * renders the Markdown through QTextDocument and adds a base address, so that relative links still
 * resolve. It writes readme.html as a whole or not at all, and answers about:blank on any failure.
 */
#include "app/creditpage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// The docs folder that holds the English guide, with a trailing separator; empty when none does.
QString guideFolder(const QString& programFolder)
{
    QDir dir(programFolder);
    // Built before the loop moves dir, so it is relative to the program folder itself, e.g.
    // bin/../share/doc/camsd/docs/.
    const QString installed = dir.filePath(u"../share/doc/camsd/docs/"_s);
    // Checks the program folder and at most three above it; a cdUp that fails at the root stops
    // early.
    for (int up = 0; up < 4; ++up) {
        const QString docs = dir.filePath(u"docs/"_s);
        if (QFileInfo::exists(docs + u"user-guide.md"_s)) {
            return docs;
        }
        if (!dir.cdUp()) {
            break;
        }
    }
    return QFileInfo::exists(installed + u"user-guide.md"_s) ? installed : QString();
}

} // namespace

QString userGuidePath(const QString& programFolder, const QString& language)
{
    const QString docs = guideFolder(programFolder);
    if (docs.isEmpty()) {
        return {};
    }
    // The translation lies beside the English guide, so that a build tree never pairs with an
    // installed one.
    const QString translated = docs + u"user-guide.%1.md"_s.arg(language);
    if (!language.isEmpty() && QFileInfo::exists(translated)) {
        return translated;
    }
    return docs + u"user-guide.md"_s;
}

QString creditPage(const QString& markdownPath, const QString& folder)
{
    const QString blank = u"about:blank"_s;
    QFile markdown(markdownPath);
    if (markdownPath.isEmpty() || !markdown.open(QIODevice::ReadOnly)) {
        return blank;
    }
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(markdown.readAll()));
    QString html = document.toHtml();
    const QString base = QUrl::fromLocalFile(QFileInfo(markdownPath).absolutePath() + u'/').toString();
    // Without the base, relative pictures and links would resolve against the folder the page is
    // written to, not the Markdown's.
    html.replace(u"<head>"_s, u"<head><base href=\"%1\">"_s.arg(base.toHtmlEscaped()));

    // folder is joined without a separator, so it must end with one.
    const QString page = folder + u"readme.html"_s;
    QSaveFile file(page);
    // QSaveFile replaces readme.html only on commit, so a failed write leaves an earlier page
    // whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit()) {
        return blank;
    }
    return QUrl::fromLocalFile(page).toString();
}

} // namespace camsd
