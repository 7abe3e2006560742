#include "common/filenames.h"

using namespace Qt::StringLiterals;

namespace camsd {

QString fileNameOf(QStringView url)
{
    return url.mid(url.lastIndexOf(u'/') + 1).toString();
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
    return {};
}

} // namespace camsd
