#pragma once

#include "platform/errors.h"

#include <QString>

#include <exception>
#include <functional>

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

// The text of whichever platform error `action` raises; empty when it raises none.
inline QString ErrorText(const std::function<void()>& action)
{
    return ThrownText<PlatformError>(action);
}

} // namespace altavan
