#include "settings/smallfile.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace camsd {

SmallFile readSmallFile(const QString& path, qint64 maxBytes)
{
    const auto refused = [&path](const QString& why) {
        return SmallFile{std::nullopt, {Error::Kind::FileUnreadable, why, path}};
    };
    const QFileInfo info(path);
    if (!info.exists()) {
        return refused(u"it does not exist"_s);
    }
    if (!info.isFile()) {
        return refused(u"it is not a regular file"_s);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refused(file.errorString());
    }
    // One byte beyond the bound tells a file that is too large, without reading all of it.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return refused(file.errorString());
    }
    if (bytes.size() > maxBytes) {
        return refused(u"it is larger than %1 KiB"_s.arg(maxBytes / 1024));
    }
    return {std::move(bytes)};
}

} // namespace camsd
