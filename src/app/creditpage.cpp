#include "app/creditpage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace camsd {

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
    html.replace(u"<head>"_s, u"<head><base href=\"%1\">"_s.arg(base.toHtmlEscaped()));

    const QString page = folder + u"readme.html"_s;
    QSaveFile file(page);
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit()) {
        return blank;
    }
    return QUrl::fromLocalFile(page).toString();
}

} // namespace camsd
