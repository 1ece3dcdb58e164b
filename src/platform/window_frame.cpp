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

// Moves the window again when it is first exposed, by then framed by the window manager, if
// its frame is not where the placement wants it; then goes away.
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
        if (!ReportedMargins(Window).isNull()) {
            const QPoint wanted = Placement(Window->frameGeometry().size());
            // With its frame known, move() places the frame.
            if (Window->frameGeometry().topLeft() != wanted)
                Window->move(wanted);
        }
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
    if (!own.isNull()) {
        window->move(placement(window->frameGeometry().size()));
        return;
    }
    // Before the frame is known, move() places the client area.
    const QMargins expected = MarginsOfAnotherWindow(window);
    const QPoint frameTopLeft = placement(window->size().grownBy(expected));
    window->move(frameTopLeft + QPoint(expected.left(), expected.top()));
    if (window->windowHandle())
        new FrameCorrection(window, placement);
}

} // namespace altavan
