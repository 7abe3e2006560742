#pragma once
// A clock that always tells the time it was given, so that tests fix the day.
#include "common/daykey.h"

#include <QDateTime>

#include <utility>

namespace camsd {

class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime at) : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }

private:
    QDateTime m_at;
};

} // namespace camsd
