#include "platform/controls.h"

#include "platform/canvas.h"
#include "platform/cp1251.h"
#include "platform/guard.h"

#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>

#include <limits>

namespace altavan {

namespace {

// The code page 1251 byte of a key event's single typed character, or -1 when there is none
// or code page 1251 cannot write it.
int TypedByte(const QKeyEvent* event)
{
    const std::u32string text = Utf8ToUtf32(event->text().toStdString());
    if (text.size() != 1)
        return -1;
    const auto byte = EncodeCp1251(text[0]);
    return byte ? int(*byte) : -1;
}

// Whether a character inserts something: control characters other than backspace do not.
bool IsPrintable(char key)
{
    const auto byte = static_cast<unsigned char>(key);
    return byte >= 0x20 && byte != 0x7f;
}

bool IsClipboardShortcut(QKeyEvent* event)
{
    return event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Paste)
        || event->matches(QKeySequence::Cut) || event->matches(QKeySequence::SelectAll)
        || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
}

} // namespace

QFont TimesFont(int pixelHeight, bool bold, bool italic)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

void SetTextColor(QWidget* widget, const QColor& color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::ButtonText, color);
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
}

Panel::Panel(QWidget* parent, bool innerLowered, int bevelWidth)
    : QFrame(parent), InnerLowered(innerLowered), BevelWidth(bevelWidth)
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
}

void Panel::SetColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    update();
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    QRect box = rect();
    auto bevel = [&](const QColor& topLeft, const QColor& bottomRight) {
        for (int i = 0; i < BevelWidth; ++i) {
            painter.setPen(topLeft);
            painter.drawLine(box.left(), box.top(), box.right(), box.top());
            painter.drawLine(box.left(), box.top(), box.left(), box.bottom());
            painter.setPen(bottomRight);
            painter.drawLine(box.left(), box.bottom(), box.right(), box.bottom());
            painter.drawLine(box.right(), box.top(), box.right(), box.bottom());
            box.adjust(1, 1, -1, -1);
        }
    };
    bevel(light, shadow);
    if (InnerLowered)
        bevel(shadow, light);
}

FieldView::FieldView(QWidget* parent, const Canvas& source) : QWidget(parent), Source(source)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void FieldView::paintEvent(QPaintEvent*)
{
    const QImage image(reinterpret_cast<const uchar*>(Source.Pixels().data()), Source.Width(),
                       Source.Height(), Source.Width() * int(sizeof(Rgb)), QImage::Format_RGB32);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

EditBox::EditBox(QWidget* parent) : QLineEdit(parent)
{
    // A box takes text of any length; Qt's default would cut a paste at 32 767 characters.
    setMaxLength(std::numeric_limits<int>::max());
}

void EditBox::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Alt+Enter types nothing; Ctrl+Enter types a line feed and Ctrl+Backspace the delete
    // character: control characters, which the key filters drop.
    if (enter && (mods & Qt::AltModifier)) {
        event->accept();
        return;
    }
    if (enter && (mods & Qt::ControlModifier)) {
        event->accept();
        TypeCharacter('\n');
        return;
    }
    if (event->key() == Qt::Key_Backspace && (mods & Qt::ControlModifier)) {
        event->accept();
        TypeCharacter('\x7f');
        return;
    }
    if (event->text().isEmpty() || event->key() == Qt::Key_Delete || IsClipboardShortcut(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const int byte = TypedByte(event);
    event->accept();
    if (byte < 0)
        return;
    char key = char(byte);
    if (!Filter(key))
        return;
    if (key == char(byte))
        QLineEdit::keyPressEvent(event);
    else
        TypeFiltered(key);
}

void EditBox::inputMethodEvent(QInputMethodEvent* event)
{
    if (event->commitString().isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Committed text is typed text: each character passes the filter as a key press would.
    // An input method commits characters only, so editing characters insert nothing here.
    QString accepted;
    for (const char32_t ch : event->commitString().toUcs4()) {
        const auto encoded = EncodeCp1251(ch);
        if (!encoded)
            continue;
        char key = char(*encoded);
        if (Filter(key) && IsPrintable(key))
            accepted += QChar(char16_t(DecodeCp1251(static_cast<unsigned char>(key))));
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(accepted, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    event->accept();
}

bool EditBox::Filter(char& key)
{
    if (OnKeyPress)
        Guard([&] { OnKeyPress(key); });
    return key != 0 && key != '\r';
}

void EditBox::TypeCharacter(char key)
{
    if (Filter(key))
        TypeFiltered(key);
}

void EditBox::TypeFiltered(char key)
{
    if (key == '\b')
        backspace();
    else if (IsPrintable(key))
        insert(QString(QChar(char16_t(DecodeCp1251(static_cast<unsigned char>(key))))));
}

void EditBox::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason)
        selectAll();
}

PushButton::PushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    setAutoDefault(false);
    setMouseTracking(true);
}

void PushButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter) {
        event->accept();
        if (mods == Qt::NoModifier) {
            click();
        } else if (mods == Qt::ShiftModifier && OnKeyPress) {
            char key = '\r';
            Guard([&] { OnKeyPress(key); });
        }
        return;
    }
    const int byte = TypedByte(event);
    if (byte > 0 && OnKeyPress) {
        char key = char(byte);
        Guard([&] { OnKeyPress(key); });
    }
    QPushButton::keyPressEvent(event);
}

void PushButton::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove)
        Guard(OnMouseMove);
    QPushButton::mouseMoveEvent(event);
}

} // namespace altavan
