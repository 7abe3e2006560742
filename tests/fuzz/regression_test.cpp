// Every input a fuzzer once caught (tests/data/fuzz/TARGET/) and every seed of the fuzzers
// (fuzz/corpus/TARGET/) runs through the checks of its fuzz target.
#include "../../fuzz/checks.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace camsd::fuzz {
namespace {

struct Target
{
    QString name;
    std::function<QStringList(QByteArrayView, const QString&)> check;
};

QStringList filesOf(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        files.append(it.next());
    }
    files.sort();
    return files;
}

TEST(FuzzRegression, CaughtInputsAndSeedsHoldTheirTargetsProperties)
{
    const Target targets[] = {
        {u"dayindex"_s, checkDayIndex},
        {u"listing"_s, [](QByteArrayView input, const QString&) { return checkListing(input); }},
        {u"settings"_s, checkSettings},
        {u"address"_s, [](QByteArrayView input, const QString&) { return checkAddress(input); }},
    };
    const QString data = QStringLiteral(CAMSD_TEST_DATA);
    for (const Target& target : targets) {
        const QStringList seeds = filesOf(data + u"/../../fuzz/corpus/"_s + target.name);
        EXPECT_FALSE(seeds.isEmpty()) << "no seeds for " << target.name.toStdString();
        for (const QString& file : filesOf(data + u"/fuzz/"_s + target.name) + seeds) {
            SCOPED_TRACE(QDir::cleanPath(file).toStdString());
            QFile input(file);
            ASSERT_TRUE(input.open(QIODevice::ReadOnly));
            const QTemporaryDir work;
            ASSERT_TRUE(work.isValid());
            EXPECT_EQ(target.check(input.readAll(), work.path()).join(u'\n').toStdString(), "");
        }
    }
}

} // namespace
} // namespace camsd::fuzz
