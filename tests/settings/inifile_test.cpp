#include "settings/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path() const { return m_dir.filePath(u"test.ini"_s); }

    void writeBytes(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    IniFile loaded(const QByteArray& bytes) const
    {
        writeBytes(bytes);
        IniFile ini;
        EXPECT_TRUE(ini.load(path()));
        return ini;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(IniFileTest, ValuesFollowTheProfileRules)
{
    struct Case
    {
        const char* file;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"[S]\nk=v\n", u"v"_s},
        {"[s]\nK=v\n", u"v"_s},                // names match whatever their case
        {"[ S ]\n  k  =  v w \t\n", u"v w"_s}, // blanks trimmed, inner ones kept
        {"[S]\nk=a=b\n", u"a=b"_s},            // the first '=' ends the key
        {"[S]\nk=\n", u""_s},                  // present but empty is not missing
        {"[S]\nk=\"v \"\n", u"v "_s},          // one pair of enclosing quotes removed
        {"[S]\nk='v'\n", u"v"_s},
        {"[S]\nk=\"\"\"\n", u"\""_s},
        {"[S]\nk=\"v'\n", u"\"v'"_s}, // quotes that do not match stay
        {"[S]\nk=\"\n", u"\""_s},
        {"[S]\nk=1\nk=2\n", u"1"_s},                // the first key counts
        {"[S]\nk=1\n[S]\nk=2\n", u"1"_s},           // and the first section
        {"[S]\r\nk=v\r\n", u"v"_s},                 // CR LF line ends
        {"\xEF\xBB\xBF[S]\nk=v", u"v"_s},           // a UTF-8 byte order mark, no final line end
        {"[S]\nk=gr\xC3\xBC\xC3\x9F\n", u"grüß"_s}, // UTF-8
        {"[T]\nk=v\n[S]\n", std::nullopt},          // other section
        {"k=v\n[S]\n", std::nullopt},               // before any section
        {"[S]\n;k=v\n#k=v\n", std::nullopt},        // comments
        {"[S]\nk\n", std::nullopt},                 // no '='
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(loaded(c.file).value(u"S", u"k"), c.expected) << c.file;
    }
}

TEST_F(IniFileTest, EveryKeyIsReadWhateverTheLineEndsAndTheLastLineEnd)
{
    // LF (Linux editors), CR LF (Windows editors), a lone CR (old Mac editors), and each with and
    // without an end on the last line.
    for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        for (const bool lastEnd : {true, false}) {
            QByteArray file = "[S]" + end + "a=1" + end + "; note" + end + end + "[T]" + end + "b=2";
            if (lastEnd) {
                file += end;
            }
            SCOPED_TRACE(file.toPercentEncoding().toStdString());
            const IniFile ini = loaded(file);
            EXPECT_EQ(ini.value(u"S", u"a"), u"1"_s);
            EXPECT_EQ(ini.value(u"S", u"b"), std::nullopt);
            EXPECT_EQ(ini.value(u"T", u"b"), u"2"_s);
            EXPECT_EQ(ini.text(), u"[S]\na=1\n; note\n\n[T]\nb=2\n"_s);
        }
    }
}

TEST_F(IniFileTest, AtMost2047CharactersOfAValueArrive)
{
    const QByteArray longValue(3000, 'x');
    const IniFile ini = loaded("[S]\nk=" + longValue + "\nshort=\"" + QByteArray(2047, 'y') + "\"\n");

    EXPECT_EQ(ini.value(u"S", u"k"), QString(2047, u'x'));
    EXPECT_EQ(ini.value(u"S", u"short"), QString(2047, u'y'));
}

TEST_F(IniFileTest, AMissingFileIsEmptyAndAFolderCannotBeRead)
{
    IniFile ini;
    EXPECT_TRUE(ini.load(path()));
    EXPECT_EQ(ini.text(), QString());

    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"test.ini"_s));
    EXPECT_FALSE(ini.load(path()));
    EXPECT_EQ(ini.error(), (Error{Error::Kind::FileUnreadable, u"it is not a regular file"_s, path()}));
}

TEST_F(IniFileTest, SetValueReplacesInPlaceOrAppendsAtTheEndOfTheSection)
{
    struct Case
    {
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        // Replaced in place, the key keeps its spelling, CR LF becomes LF.
        {"[s]\r\n K =old\r\nother=1\r\n", "[s]\n K =new\nother=1\n"},
        // Appended after the last entry: trailing comments and blank lines lead into the next section.
        {"[S]\na=1\n; note\n\n; about T\n[T]\nk=2\n", "[S]\na=1\nk=new\n; note\n\n; about T\n[T]\nk=2\n"},
        {"[S]\n[T]\n", "[S]\nk=new\n[T]\n"},
        // A missing section goes at the end, after a blank line.
        {"; top\n[T]\nk=2", "; top\n[T]\nk=2\n\n[S]\nk=new\n"},
        {"", "[S]\nk=new\n"},
    };
    for (const auto& c : cases) {
        IniFile ini = loaded(c.file);
        ini.setValue(u"S", u"k", u"new"_s);
        EXPECT_EQ(ini.text(), QString::fromUtf8(c.expected)) << c.file;
    }
}

TEST_F(IniFileTest, SaveWritesUtf8WithLfLineEnds)
{
    IniFile ini;
    ini.setValue(u"S", u"k", u"grüß"_s);
    ASSERT_TRUE(ini.save(path()));

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[S]\nk=gr\xC3\xBC\xC3\x9F\n"));
}
