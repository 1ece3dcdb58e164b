#pragma once

#include <QString>

#include <functional>

namespace altavan {

// Test hook: while set, files are not opened; the hook receives the absolute path instead.
using OpenerHook = std::function<void(const QString& absolutePath)>;
// Installs or removes (empty function) the hook.
void SetOpenerHook(OpenerHook hook);

// Hands a local file to the application the desktop associates with its type, without waiting
// for it; whether that succeeds is the desktop's business and is not reported.
void OpenWithAssociatedApplication(const QString& absolutePath);

} // namespace altavan
