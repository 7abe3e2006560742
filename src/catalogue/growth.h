#pragma once
// Whether a recording saved now may still grow on the camera, decided from what the card and the
// camera say, not from this computer's clock: a wrong "whole" costs the recording's end for good,
// a wrong "may grow" one size question at the next run.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace camsd {

class GrowthRule
{
public:
    // day: the day folder whose recordings are judged; newestDay: the card's newest day folder
    // (empty: not known); dayEntries: the day's recordings, as its index names them; cameraNow:
    // the camera's Date (invalid: none).
    GrowthRule(const QString& day, const QString& newestDay, const QStringList& dayEntries,
               const QDateTime& cameraNow);

    // In doubt, true. A recording is over when one of its day starts at or after its end, when the
    // card has a newer day whose midnight is past its end, or when the camera's clock, plausible
    // against its own recordings, is past its end in any time zone.
    bool mayStillGrow(const QString& entry) const;

private:
    QString m_day;
    QString m_newestDay;
    QDateTime m_latestStart; // of the day's recordings, their wall-clock time read as UTC
    QDateTime m_cameraNow;   // invalid unless plausible
};

} // namespace camsd
