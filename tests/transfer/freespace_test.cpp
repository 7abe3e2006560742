/*
 * Tests the conversion of size text such as "16g" to bytes and back, the disk-full reason, and how
 * free space is read for a folder that does not exist yet. Each SizeCase in the parameterized
 * table goes through parseByteSize, and an empty optional means the text must be refused.
 */
#include "transfer/freespace.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

struct SizeCase
{
    const char* text;
    // An empty optional means parseByteSize must refuse the text.
    std::optional<qint64> bytes;
};

class ByteSizeTest : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(ByteSizeTest, IsReadOrRefused)
{
    EXPECT_EQ(parseByteSize(QString::fromUtf8(GetParam().text)), GetParam().bytes) << GetParam().text;
}

// Each unit letter multiplies by 1024, so "3m" is 3 * 1048576 bytes.
constexpr qint64 KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;

// The overflow pair: 8589934591 is 2^33 - 1, so that many GiB is 2^63 - 2^30 and fits in qint64,
// while 8589934592 GiB is 2^63 and must be refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ByteSizeTest,
    ::testing::Values(SizeCase{"0", 0}, SizeCase{"4096", 4096}, SizeCase{"1K", KiB}, SizeCase{"1k", KiB},
                      SizeCase{"812K", 812 * KiB}, SizeCase{"1M", MiB}, SizeCase{"3m", 3 * MiB},
                      SizeCase{"1G", GiB}, SizeCase{"16g", 16 * GiB}, SizeCase{" 1G ", GiB},
                      SizeCase{"2 M", 2 * MiB}, SizeCase{"007K", 7 * KiB},
                      // the largest that fits, and one more
                      SizeCase{"8589934591G", 8589934591 * GiB}, SizeCase{"8589934592G", std::nullopt},
                      SizeCase{"99999999999999999999", std::nullopt}, SizeCase{"", std::nullopt},
                      SizeCase{" ", std::nullopt}, SizeCase{"G", std::nullopt}, SizeCase{"1X", std::nullopt},
                      SizeCase{"-1", std::nullopt}, SizeCase{"+1", std::nullopt},
                      SizeCase{"1.5G", std::nullopt}, SizeCase{"0x10", std::nullopt},
                      SizeCase{"1KB", std::nullopt}, SizeCase{"1T", std::nullopt},
                      SizeCase{"1GG", std::nullopt}));

// Below 1024 the text stays in bytes, 812 KiB plus 100 bytes still shows as 812 KiB, 3.5 MiB keeps
// one decimal, and 2048 GiB moves up to 2 TiB.
TEST(ByteSizeText, NamesTheUnitWithAtMostThreeFigures)
{
    const struct
    {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0 bytes"},         {1023, "1023 bytes"},         {1024, "1 KiB"},
                 {812 * KiB, "812 KiB"}, {812 * KiB + 100, "812 KiB"}, {3 * MiB + MiB / 2, "3.5 MiB"},
                 {3 * MiB, "3 MiB"},     {1023 * MiB, "1023 MiB"},     {GiB, "1 GiB"},
                 {75 * GiB, "75 GiB"},   {2048 * GiB, "2 TiB"}};
    for (const auto& c : cases) {
        EXPECT_EQ(byteSizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
    EXPECT_EQ(diskFullReason(812 * KiB), u"the disk is nearly full (812 KiB free)"_s);
}

TEST(FreeSpace, OfAFolderNotYetMadeIsThatOfItsDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 here = freeSpaceOf(dir.path());
    ASSERT_GT(here, 0);
    // Another writer may change it a little meanwhile; a wrong file system or -1 would not be close.
    const qint64 below = freeSpaceOf(dir.filePath(u"2026/12/13"_s));
    EXPECT_NEAR(static_cast<double>(below), static_cast<double>(here), 256.0 * MiB);
}

} // namespace
} // namespace camsd
