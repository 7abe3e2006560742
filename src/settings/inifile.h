#pragma once
// An INI file with profile semantics: read whole, section and key names matched case-insensitively,
// lines that are not touched kept in their places, new keys appended at the end of their section.
#include "common/error.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace camsd {

class IniFile
{
public:
    // Longest text value a reader receives.
    static constexpr qsizetype MaxValueLength = 2047;

    // Reads the whole file. A missing file is an empty one; false when it exists but cannot be read,
    // is not a regular file or is larger than 64 KiB (error says which).
    bool load(const QString& path);
    const Error& error() const { return m_error; }
    // Whether the file loaded was text: UTF-8 without NUL bytes.
    bool isText() const { return m_isText; }
    // Whether the file has the section.
    bool hasSection(QStringView section) const { return findSection(section).header >= 0; }

    // The value of the first such key in the first such section: the text after the first '=',
    // blanks trimmed, one pair of enclosing matching quotes removed, at most MaxValueLength long.
    std::optional<QString> value(QStringView section, QStringView key) const;

    // Replaces the key's value in place, or appends the key at the end of the section (the
    // section at the end of the file when there is none).
    void setValue(QStringView section, QStringView key, const QString& value);

    // Writes the whole file to a temporary file beside it and renames it over the old one, readable
    // by the owner only. False when anything fails; the old file is then untouched.
    bool save(const QString& path) const;

    QString text() const;

private:
    struct Range
    {
        qsizetype header = -1; // -1: no such section
        qsizetype end = 0;     // first line after the section
    };
    Range findSection(QStringView section) const;
    qsizetype findKey(const Range& range, QStringView key) const;

    QStringList m_lines;
    Error m_error;
    bool m_isText = true;
};

} // namespace camsd
