#pragma once
// Day keys: the yyyymmdd names of recording days, on the camera and in the download folder.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace camsd {

// yyyymmdd from the date's year, month and day, whatever the locale; empty for an invalid date.
QString dayKey(const QDate& date);

// Whether text is eight ASCII digits: the shape of a day folder's name.
bool isEightDigits(QStringView text);
// Whether text is a day key: eight digits naming a real date.
bool isDayKey(const QString& text);

// The current local time, behind an interface so that tests can fix the day.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
};

QString todayKey(const Clock& clock);
// The previous calendar day.
QString yesterdayKey(const Clock& clock);

} // namespace camsd
