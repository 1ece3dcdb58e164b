#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace altavan {

class Canvas;

// "Times New Roman" of the given character height in pixels and style: the face of every text
// of the program's windows.
QFont TimesFont(int pixelHeight, bool bold, bool italic);
// Gives a widget's texts (label, button and box text) the colour.
void SetTextColor(QWidget* widget, const QColor& color);

// A key-press handler: receives the typed character as its code page 1251 byte and may
// replace it; 0 drops it.
using KeyPressHandler = std::function<void(char& key)>;

// A panel with a raised outer and an optional lowered inner bevel, filled with its colour.
class Panel : public QFrame {
    Q_OBJECT
public:
    // Creates a panel; innerLowered adds the lowered inner bevel, bevelWidth is each bevel's width.
    Panel(QWidget* parent, bool innerLowered, int bevelWidth);
    // Sets the background colour.
    void SetColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool InnerLowered;
    int BevelWidth;
};

// Shows a canvas buffer; the picture survives any repaint of the window.
class FieldView : public QWidget {
    Q_OBJECT
public:
    // Creates a view of `source`, which must outlive the view.
    FieldView(QWidget* parent, const Canvas& source);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Canvas& Source;
};

// A one-line text box whose typed characters, also those an input method commits, pass a
// key-press handler first; pasted and dropped text does not. Focus arriving by the keyboard or
// from the program selects the whole text; a mouse click only places the caret.
class EditBox : public QLineEdit {
    Q_OBJECT
public:
    // Creates an empty box.
    explicit EditBox(QWidget* parent);
    // The handler every typed character passes.
    KeyPressHandler OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // Passes a typed character through OnKeyPress; false when the box is to insert nothing.
    bool Filter(char& key);
    // A character typed without a key event of its own: filtered, then acted on.
    void TypeCharacter(char key);
    // Acts on a character the filter let through or replaced: backspace deletes, a printable
    // character is inserted, other control characters do nothing.
    void TypeFiltered(char key);
};

// A push button: plain Enter presses it like a click; Shift+Enter hands a carriage return to
// its key-press handler instead; Ctrl+Enter does nothing. Pointer moves reach OnMouseMove.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    // Creates a button with its caption.
    PushButton(const QString& caption, QWidget* parent);
    // The handler typed characters reach (never a plain Enter, which presses the button).
    KeyPressHandler OnKeyPress;
    // Called on every pointer movement over the button.
    std::function<void()> OnMouseMove;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

} // namespace altavan
