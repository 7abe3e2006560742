#pragma once
// What every fuzz target shares: a failed property is a finding, so it aborts and libFuzzer keeps
// the input; and a private folder for the checks that go through a file.
#include <QByteArrayView>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace camsd::fuzz {

using namespace Qt::StringLiterals;

inline QByteArrayView inputOf(const std::uint8_t* data, std::size_t size)
{
    return {data, static_cast<qsizetype>(size)};
}

// On a memory file system when there is one: the settings file is synced to disk on every write.
inline QString workDir()
{
    static const QTemporaryDir dir(QFileInfo(u"/dev/shm"_s).isWritable() ? u"/dev/shm/camsd-fuzz-XXXXXX"_s
                                                                         : QString());
    return dir.path();
}

inline void abortOnProblems(const QStringList& problems)
{
    if (problems.isEmpty()) {
        return;
    }
    for (const QString& problem : problems) {
        std::fprintf(stderr, "property failed: %s\n", problem.toLocal8Bit().constData());
    }
    std::abort();
}

} // namespace camsd::fuzz
