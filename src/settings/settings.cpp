#include "settings/settings.h"

#include "settings/inifile.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

constexpr auto Section = u"IP_Cam";

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return 99;
}

// Decimal text with an optional sign, or hexadecimal after "$" (a leading "0x" counts as "$").
// Anything else, a value beyond 32 bits included, gives nullopt.
std::optional<int> toInteger(QStringView text)
{
    int base = 10;
    bool negative = false;
    if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        text = text.sliced(2);
    } else if (text.startsWith(u'$')) {
        base = 16;
        text = text.sliced(1);
    } else if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    constexpr qint64 limit = qint64{std::numeric_limits<int>::max()} + 1;
    qint64 value = 0;
    for (const QChar c : text) {
        const int digit = digitValue(c);
        if (digit >= base) {
            return std::nullopt;
        }
        value = value * base + digit;
        if (value > limit) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

QString readString(const IniFile& ini, QStringView key, const QString& fallback)
{
    return ini.value(Section, key).value_or(fallback);
}

int readInteger(const IniFile& ini, QStringView key, int fallback)
{
    const auto text = ini.value(Section, key);
    return text ? toInteger(*text).value_or(fallback) : fallback;
}

// The words people write in any case, or a whole number as the file has always held (not 0: on).
std::optional<bool> toBool(QStringView text)
{
    for (const QStringView word : {u"true", u"yes", u"on"}) {
        if (text.compare(word, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    for (const QStringView word : {u"false", u"no", u"off"}) {
        if (text.compare(word, Qt::CaseInsensitive) == 0) {
            return false;
        }
    }
    if (const std::optional<int> number = toInteger(text)) {
        return *number != 0;
    }
    return std::nullopt;
}

// A value that is neither keeps the key's default, and is named in wrong: quietly taking "off" for
// a typo would silently stop what the user switched on.
bool readBool(const IniFile& ini, QStringView key, bool fallback, QStringList& wrong)
{
    const auto text = ini.value(Section, key);
    if (!text || text->isEmpty()) {
        return fallback;
    }
    if (const std::optional<bool> value = toBool(*text)) {
        return *value;
    }
    wrong.append(u"\"%1\" in the settings is \"%2\": it wants true or false (or yes/no, on/off, 1/0)"_s.arg(
        key, *text));
    return fallback;
}

QString boolText(bool value)
{
    return value ? u"1"_s : u"0"_s;
}

// The reader trims blanks and removes one pair of enclosing quotes, so a value with blanks at an
// end (a password " pw ") or in quotes of its own is stored in double quotes to read back whole.
QString storedText(const QString& value)
{
    const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                        value.back() == value.front();
    return quoted || value.trimmed().size() != value.size() ? u'"' + value + u'"' : value;
}

} // namespace

Settings defaultSettings(const QString& downloadFolder)
{
    Settings s;
    s.password = u"1234"_s;
    s.userName = u"admin"_s;
    s.directory = downloadFolder;
    return s;
}

QString suggestedAddress()
{
    return u"192.168.0.100"_s;
}

int clampDays(int days)
{
    return std::clamp(days, 1, 365);
}

SettingsRead readSettings(const QString& file, const QString& downloadFolder)
{
    SettingsRead read;
    Settings& s = read.values;
    s = defaultSettings(downloadFolder);
    IniFile ini;
    if (!ini.load(file)) {
        // Which file could not be read is what the user must know.
        read.error = ini.error();
        read.error.kind = Error::Kind::SettingsUnreadable;
        return read;
    }
    if (!ini.isText()) {
        read.notSettings = u"it is not text"_s;
    } else if (!ini.hasSection(Section)) {
        read.notSettings = u"it has no [IP_Cam] section"_s;
    }
    const Settings d = s;
    QStringList& wrong = read.wrong;
    s.keyring = readBool(ini, u"Keyring", d.keyring, wrong);
    // Without a "Version", the keyring's password, not the default one.
    s.password = readString(ini, u"Version", s.keyring ? QString() : d.password);
    s.url = readString(ini, u"URL", d.url);
    s.userName = readString(ini, u"UserName", d.userName);
    s.directory = readString(ini, u"Directory", d.directory);
    s.lastDay = readBool(ini, u"Last_Day", d.lastDay, wrong);
    s.autoClose = readBool(ini, u"Auto_Close", d.autoClose, wrong);
    s.autoClear = readBool(ini, u"Auto_Clear", d.autoClear, wrong);
    s.clearDays = readInteger(ini, u"Clear", d.clearDays);
    s.aviJpg = readBool(ini, u"AVIJPG", d.aviJpg, wrong);
    s.caCert = readString(ini, u"CACert", d.caCert);
    s.pinnedKey = readString(ini, u"PinnedKey", d.pinnedKey);
    read.clearText = ini.value(Section, u"Clear");
    return read;
}

std::optional<int> clearDays(const SettingsRead& read, ClearRule rule)
{
    if (rule == ClearRule::Clamp) {
        return clampDays(read.values.clearDays);
    }
    if (!read.clearText) {
        return Settings().clearDays;
    }
    bool ok = false;
    const int days = read.clearText->toInt(&ok);
    if (!ok || days < 1 || days > 365) {
        return std::nullopt;
    }
    return days;
}

bool writeSettings(const QString& file, const Settings& s)
{
    IniFile ini;
    // A file that cannot be read is not replaced: its other sections would be lost.
    if (!ini.load(file)) {
        return false;
    }
    ini.setValue(Section, u"URL", storedText(s.url));
    ini.setValue(Section, u"UserName", storedText(s.userName));
    ini.setValue(Section, u"Version", storedText(s.password));
    ini.setValue(Section, u"Directory", storedText(s.directory));
    ini.setValue(Section, u"Last_Day", boolText(s.lastDay));
    ini.setValue(Section, u"Auto_Close", boolText(s.autoClose));
    ini.setValue(Section, u"Auto_Clear", boolText(s.autoClear));
    ini.setValue(Section, u"Clear", QString::number(s.clearDays));
    ini.setValue(Section, u"AVIJPG", boolText(s.aviJpg));
    // A file that never used the keyring stays as earlier versions wrote it.
    if (s.keyring || ini.value(Section, u"Keyring")) {
        ini.setValue(Section, u"Keyring", boolText(s.keyring));
    }
    for (const auto& [key, value] :
         {std::pair{u"CACert", &s.caCert}, std::pair{u"PinnedKey", &s.pinnedKey}}) {
        if (!value->isEmpty() || ini.value(Section, key)) {
            ini.setValue(Section, key, storedText(*value));
        }
    }
    return ini.save(file);
}

} // namespace camsd
