#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace altavan {

// The kinds of modal box the program shows.
enum class BoxKind { Warning, Confirmation, Error };

// Test hook: while set, boxes are not shown; the interceptor receives the kind, title and text
// and returns the answer (true for Yes). Pass an empty function to show real boxes again.
using BoxInterceptor = std::function<bool(BoxKind kind, const QString& title, const QString& text)>;
// Installs or removes the interceptor.
void SetBoxInterceptor(BoxInterceptor interceptor);

// Warning box: title "Warning" unless another is given, exclamation icon, one button "OK"; modal,
// centred on the screen.
void ShowWarning(QWidget* parent, const QString& text, const QString& title = QStringLiteral("Warning"));
// Confirmation box: title "Confirm", question icon, "&Yes" (default) and "&No"; Esc answers No.
// Returns true only for Yes.
bool AskConfirmation(QWidget* parent, const QString& text);
// The default error box: the application title, stop icon, one OK; the message with the period rule.
void ShowErrorBox(const QString& message);

} // namespace altavan
