#include "settings/inifile.h"

#include "settings/smallfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

bool isComment(QStringView trimmedLine)
{
    return trimmedLine.startsWith(u';') || trimmedLine.startsWith(u'#');
}

// The section name of a header line, or nullopt for any other line.
std::optional<QStringView> sectionName(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (!trimmed.startsWith(u'[')) {
        return std::nullopt;
    }
    const QStringView inner = trimmed.sliced(1);
    const qsizetype close = inner.indexOf(u']');
    return (close < 0 ? inner : inner.first(close)).trimmed();
}

// The key name of a key line, or nullopt for any other line.
std::optional<QStringView> keyName(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 || isComment(trimmed)) {
        return std::nullopt;
    }
    return line.first(eq).trimmed();
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool IniFile::load(const QString& path)
{
    m_lines.clear();
    m_error = {};
    m_isText = true;
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        return true;
    }
    const SmallFile file = readSmallFile(path);
    if (!file.bytes) {
        m_error = file.error;
        return false;
    }
    const QByteArray& bytes = *file.bytes;
    QStringDecoder decode(QStringDecoder::Utf8);
    QString content = decode(bytes);
    m_isText = !decode.hasError() && !bytes.contains('\0');
    if (content.isEmpty()) {
        return true;
    }
    // Editors end lines with LF, CRLF or a lone CR (old Mac editors): each ends a line, and the last
    // line may have no end at all.
    static const QRegularExpression lineEnd(u"\r\n|\n|\r"_s);
    m_lines = content.split(lineEnd);
    if (m_lines.constLast().isEmpty()) {
        m_lines.removeLast();
    }
    return true;
}

IniFile::Range IniFile::findSection(QStringView section) const
{
    Range range;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines.at(i));
        if (!name) {
            continue;
        }
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(*name, section)) {
            range.header = i;
        }
    }
    range.end = m_lines.size();
    return range;
}

qsizetype IniFile::findKey(const Range& range, QStringView key) const
{
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const auto name = keyName(m_lines.at(i));
        if (name && sameName(*name, key)) {
            return i;
        }
    }
    return -1;
}

std::optional<QString> IniFile::value(QStringView section, QStringView key) const
{
    const Range range = findSection(section);
    if (range.header < 0) {
        return std::nullopt;
    }
    const qsizetype at = findKey(range, key);
    if (at < 0) {
        return std::nullopt;
    }
    const QString& line = m_lines.at(at);
    QStringView text = QStringView(line).sliced(line.indexOf(u'=') + 1).trimmed();
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front()) {
        text = text.sliced(1, text.size() - 2);
    }
    return text.first(std::min(text.size(), MaxValueLength)).toString();
}

void IniFile::setValue(QStringView section, QStringView key, const QString& value)
{
    Range range = findSection(section);
    if (range.header < 0) {
        if (!m_lines.isEmpty() && !m_lines.constLast().trimmed().isEmpty()) {
            m_lines.append(QString());
        }
        m_lines.append(u'[' + section.toString() + u']');
        range.header = m_lines.size() - 1;
        range.end = m_lines.size();
    }
    const qsizetype at = findKey(range, key);
    if (at >= 0) {
        // Keep the key as it was spelled; only the value changes.
        QString& line = m_lines[at];
        line = line.first(line.indexOf(u'=') + 1) + value;
        return;
    }
    // After the section's last entry, so that blank lines and comments that lead into the next
    // section stay with it.
    qsizetype insertAt = range.header + 1;
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const QStringView trimmed = QStringView(m_lines.at(i)).trimmed();
        if (!trimmed.isEmpty() && !isComment(trimmed)) {
            insertAt = i + 1;
        }
    }
    m_lines.insert(insertAt, key.toString() + u'=' + value);
}

QString IniFile::text() const
{
    QString all;
    for (const QString& line : m_lines) {
        all += line;
        all += u'\n';
    }
    return all;
}

namespace {

// A write killed between writing its temporary copy and renaming it leaves that copy behind, with
// the password in it. The next successful write clears such copies of this file.
void removeStaleCopies(const QString& path)
{
    const QFileInfo info(path);
    const QRegularExpression copy(u"^"_s + QRegularExpression::escape(info.fileName()) +
                                  u"\\.[A-Za-z0-9]{6}$"_s);
    QDir dir = info.absoluteDir();
    const QStringList names = dir.entryList({info.fileName() + u".*"_s}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (copy.match(name).hasMatch()) {
            dir.remove(name);
        }
    }
}

} // namespace

bool IniFile::save(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Before any byte is written: the file holds the password.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    const QByteArray bytes = text().toUtf8();
    // commit() does not notice a failed flush of the buffer (a full disk), so flush first.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        return false;
    }
    removeStaleCopies(path);
    return true;
}

} // namespace camsd
