/*
 * Checks and shows names that come from the camera: the refusals return an English reason or empty
 * text, and printableText rebuilds text with each unprintable code point as a backslash escape.
 * The private helpers classify and escape single code points, which codePointAt reads with
 * surrogate pairs kept together.
 */
#include "common/filenames.h"

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

bool isControl(char32_t c)
{
    // C0 controls, DEL, and the C1 range 0x80 to 0x9f.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

bool isPrintable(char32_t c)
{
    // Qt counts the line and paragraph separators as printable, but a label breaks its line there.
    return c != u'\\' && c != 0x2028 && c != 0x2029 && QChar::isPrint(c);
}

QString escape(char32_t c)
{
    if (c == u'\\') {
        return u"\\\\"_s;
    }
    if (c <= 0xff) {
        return u"\\x%1"_s.arg(uint(c), 2, 16, QChar(u'0'));
    }
    if (c <= 0xffff) {
        return u"\\u%1"_s.arg(uint(c), 4, 16, QChar(u'0'));
    }
    return u"\\U%1"_s.arg(uint(c), 8, 16, QChar(u'0'));
}

// The code point at i, and its length in UTF-16 units; a lone surrogate is itself.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype& length)
{
    const QChar c = text[i];
    // A high surrogate counts as a pair only when a low one follows; otherwise its single unit is
    // returned, which isPrintable then refuses.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    length = 1;
    return c.unicode();
}

} // namespace

QString fileNameOf(QStringView url)
{
    // Without a '/', lastIndexOf gives -1, so mid(0) returns the whole text.
    return url.mid(url.lastIndexOf(u'/') + 1).toString();
}

QString unprintableRefusal(QStringView text, QStringView what)
{
    // Scans UTF-16 units, and the first offending unit decides the reason.
    for (const QChar c : text) {
        if (isControl(c.unicode())) {
            return u"%1 holds the control character %2"_s.arg(what, escape(c.unicode()));
        }
        if (c == QChar::ReplacementCharacter) {
            return u"%1 holds bytes that are no UTF-8 text (read as U+FFFD)"_s.arg(what);
        }
    }
    return {};
}

QString fileNameRefusal(QStringView name)
{
    if (name.isEmpty()) {
        return u"it names no file"_s;
    }
    if (name.startsWith(u'.')) {
        return u"its file name begins with \".\""_s;
    }
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(u'\0'))) {
        return u"its file name holds a separator"_s;
    }
    return unprintableRefusal(name, u"its file name");
}

QString printableText(QStringView text)
{
    qsizetype length = 0;
    qsizetype i = 0;
    // Fast path: scan to the first unprintable code point; text with none comes back unchanged,
    // with no rebuilding.
    while (i < text.size() && isPrintable(codePointAt(text, i, length))) {
        i += length;
    }
    if (i == text.size()) {
        return text.toString();
    }
    // The printable prefix is copied once, then the rest is rebuilt code point by code point,
    // pairs kept whole.
    QString shown = text.first(i).toString();
    for (; i < text.size(); i += length) {
        const char32_t c = codePointAt(text, i, length);
        if (isPrintable(c)) {
            shown += text.sliced(i, length);
        } else {
            shown += escape(c);
        }
    }
    return shown;
}

} // namespace camsd
