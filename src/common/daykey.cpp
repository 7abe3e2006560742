/*
 * Turns dates into yyyymmdd day keys and checks text for that shape; todayKey and yesterdayKey
 * take the date from a Clock, so a test's clock fixes which day they name.
 */
#include "common/daykey.h"

using namespace Qt::StringLiterals;

namespace camsd {

QString dayKey(const QDate& date)
{
    if (!date.isValid()) {
        return {};
    }
    // Each field is zero-padded, so the key is eight digits for four-digit years: year 987, month
    // 3, day 7 gives 09870307.
    return u"%1%2%3"_s.arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

bool isEightDigits(QStringView text)
{
    if (text.size() != 8) {
        return false;
    }
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

bool isDayKey(const QString& text)
{
    // The digit check runs first; the parse then refuses eight digits that name no date, such as
    // month 13.
    return isEightDigits(text) && QDate::fromString(text, u"yyyyMMdd"_s).isValid();
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

QString todayKey(const Clock& clock)
{
    return dayKey(clock.now().date());
}

QString yesterdayKey(const Clock& clock)
{
    return dayKey(clock.now().date().addDays(-1));
}

} // namespace camsd
