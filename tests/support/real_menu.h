#pragma once

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

namespace altavan {

// Opens `menu` with a mouse click on its title in the window's menu bar, as the user does;
// call through QVERIFY.
inline bool OpenFromMenuBar(QMainWindow* window, QMenu* menu)
{
    QMenuBar* bar = window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
        return false;
    QCoreApplication::processEvents();
    return true;
}

// Once a list's window is gone the window system gives the focus back to the main window; the
// offscreen platform does not, so it is asked for here. Call through QVERIFY.
inline bool FocusBackAfterMenu(QWidget* window)
{
    if (QGuiApplication::focusWindow() != window->windowHandle())
        window->activateWindow();
    if (!QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window->windowHandle(); }))
        return false;
    QCoreApplication::processEvents();
    return true;
}

} // namespace altavan
