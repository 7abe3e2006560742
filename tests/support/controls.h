#pragma once
// Reaching a window's controls as UI automation does: by their object names.
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace camsd {

// The child of parent (at any depth) of type T named objectName. A missing one fails the test
// that asked for it.
template <class T> T& control(const QObject& parent, const char* objectName)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(objectName));
    if (found == nullptr) {
        const std::string what = std::string("no control named ") + objectName;
        ADD_FAILURE() << what;
        throw std::runtime_error(what);
    }
    return *found;
}

} // namespace camsd
