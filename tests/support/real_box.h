#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace altavan {

// What a real message box showed while it was open.
struct SeenBox {
    bool Shown = false;
    QString Title;
    QString Text;
    // Button captions from left to right.
    QStringList Buttons;
    // Caption of the button Enter presses.
    QString DefaultButton;
    QPoint FrameCentre;
    QPoint ScreenCentre;
    // Free space inside the box left and right of the row of buttons.
    int LeftGap = -1;
    int RightGap = -1;
};

namespace detail {

// Whether `window` has a frame from the window manager and has kept it in place over the last
// `polls` calls (each call notes the frame's geometry).
inline bool FrameSettled(const QWidget* window, int polls)
{
    static QRect last;
    static int same = 0;
    const QRect frame = window->windowHandle()->frameGeometry();
    same = frame == last ? same + 1 : 0;
    last = frame;
    return !window->windowHandle()->frameMargins().isNull() && same >= polls;
}

inline void ReadAndAnswer(const std::shared_ptr<SeenBox>& seen, Qt::Key key, bool framed, int triesLeft)
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || (framed && !FrameSettled(box, 10))) {
        if (triesLeft > 0)
            QTimer::singleShot(10, [seen, key, framed, triesLeft] { ReadAndAnswer(seen, key, framed, triesLeft - 1); });
        return;
    }
    seen->Shown = true;
    seen->Title = box->windowTitle();
    seen->Text = box->text();
    QList<QAbstractButton*> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    int left = box->width();
    int right = 0;
    for (QAbstractButton* button : buttons) {
        seen->Buttons << button->text();
        const QPoint origin = button->mapTo(box, QPoint());
        left = std::min(left, origin.x());
        right = std::max(right, origin.x() + button->width());
    }
    if (box->defaultButton())
        seen->DefaultButton = box->defaultButton()->text();
    seen->LeftGap = left;
    seen->RightGap = box->width() - right;
    // The platform window's frame: QWidget learns of a window manager's frame late.
    seen->FrameCentre = box->windowHandle()->frameGeometry().center();
    seen->ScreenCentre = box->screen()->geometry().center();
    QTest::keyClick(box, key);
}

} // namespace detail

// Waits (up to a few seconds) for the next modal message box, records what it shows, then
// presses `key` on it as the user would. Call before the action that opens the box. Under a
// window manager, `framed` waits until the manager has put its frame around the box and the box
// has stayed in place for 100 ms.
inline std::shared_ptr<SeenBox> AnswerNextBox(Qt::Key key, bool framed = false)
{
    auto seen = std::make_shared<SeenBox>();
    QTimer::singleShot(0, [seen, key, framed] { detail::ReadAndAnswer(seen, key, framed, 500); });
    return seen;
}

// A style that lays dialog buttons out as GNOME and Xfce do (No before Yes, right-aligned), the
// way the platform's style answers on those desktops.
class GnomeButtonStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::GnomeLayout;
        if (hint == SH_MessageBox_CenterButtons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace altavan
