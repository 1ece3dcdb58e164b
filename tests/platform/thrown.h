#pragma once

#include <QString>

#include <exception>

namespace altavan {

// The message of the exception of type E that `action` throws, or an empty string when it
// returns normally. An exception of another type escapes and fails the test.
template <class E, class F>
QString ThrownText(F action)
{
    try {
        action();
    } catch (const E& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

} // namespace altavan
