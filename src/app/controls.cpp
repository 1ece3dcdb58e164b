#include "app/controls.h"

#include "platform/canvas.h"
#include "platform/cp1251.h"
#include "platform/guard.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>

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

bool IsClipboardShortcut(QKeyEvent* event)
{
    return event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Paste)
        || event->matches(QKeySequence::Cut) || event->matches(QKeySequence::SelectAll)
        || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
}

} // namespace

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

EditBox::EditBox(QWidget* parent) : QLineEdit(parent) {}

void EditBox::keyPressEvent(QKeyEvent* event)
{
    if (event->text().isEmpty() || event->key() == Qt::Key_Delete || IsClipboardShortcut(event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const int byte = TypedByte(event);
    event->accept();
    if (byte < 0)
        return;
    char key = char(byte);
    if (OnKeyPress)
        Guard([&] { OnKeyPress(key); });
    if (key == 0 || key == '\r')
        return;
    if (key == char(byte))
        QLineEdit::keyPressEvent(event);
    else if (key == '\b')
        backspace();
    else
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
