#include "platform/window_frame.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace altavan {

namespace {

// The frame margins the window system has reported for `window`; none before it is on the screen.
QMargins ReportedMargins(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// The margins of another shown window of the program; menus and hints have none.
QMargins MarginsOfAnotherWindow(const QWidget* window)
{
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible())
            continue;
        const QMargins margins = ReportedMargins(other);
        if (!margins.isNull())
            return margins;
    }
    return {};
}

// Puts the client area of `window` where a frame of `margins` around it has the top-left corner
// that `placement` gives. QWidget::frameGeometry() and move() rely on a frame that QWidget
// learns late, so the client area is placed directly.
void PlaceWithMargins(QWidget* window, const QMargins& margins, const FramePlacement& placement)
{
    const QPoint client = placement(window->size().grownBy(margins)) + QPoint(margins.left(), margins.top());
    if (window->geometry().topLeft() != client)
        window->setGeometry(QRect(client, window->size()));
}

// Places the window again when it is first exposed, by then framed by the window manager, in
// case its frame differs from the one assumed; then goes away.
class FrameCorrection : public QObject {
public:
    FrameCorrection(QWidget* window, FramePlacement placement)
        : QObject(window), Window(window), Placement(std::move(placement))
    {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose || !Window->windowHandle()->isExposed())
            return false;
        watched->removeEventFilter(this);
        deleteLater();
        // Without a window manager there is no frame, and the first placement stands.
        const QMargins margins = ReportedMargins(Window);
        if (!margins.isNull())
            PlaceWithMargins(Window, margins, Placement);
        return false;
    }

private:
    QWidget* Window;
    FramePlacement Placement;
};

} // namespace

void PlaceFrame(QWidget* window, const FramePlacement& placement)
{
    const QMargins own = ReportedMargins(window);
    PlaceWithMargins(window, own.isNull() ? MarginsOfAnotherWindow(window) : own, placement);
    if (own.isNull() && window->windowHandle())
        new FrameCorrection(window, placement);
}

} // namespace altavan
