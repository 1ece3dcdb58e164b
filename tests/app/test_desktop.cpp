// The windows on a desktop: a real X server with a window manager (openbox), which frames,
// places, iconifies and activates them, and Qt's Russian texts loaded as the program loads them.
#include "app/application.h"
#include "platform/controls.h"
#include "app/form1.h"
#include "help/form2.h"
#include "help/form3.h"
#include "platform/errorbox_rules.h"
#include "platform/qt_translations.h"
#include "support/main_window.h"
#include "support/real_box.h"
#include "support/real_menu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

using namespace altavan;

namespace {

// Whether the window manager has put its frame around `window`.
bool Framed(const QWidget* window)
{
    return window->windowHandle() && !window->windowHandle()->frameMargins().isNull();
}

// The ICCCM state the window manager gives the window: "Normal" or "Iconic".
QString XState(const QWidget* window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("WM_STATE")});
    xprop.waitForFinished();
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
    return out.contains(QLatin1String("Iconic")) ? QStringLiteral("Iconic")
                                                 : out.contains(QLatin1String("Normal")) ? QStringLiteral("Normal") : out;
}

// What the save dialog showed once framed.
struct SeenDialog {
    bool Shown = false;
    QRect Frame;
    QRect Screen;
    QStringList Labels;
    QStringList Buttons;
};

// Waits for the save dialog, reads it once the window manager has framed it and it has stayed in
// place for 100 ms, then cancels it.
void ReadAndCancelDialog(const std::shared_ptr<SeenDialog>& seen, int triesLeft)
{
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || !detail::FrameSettled(dialog, 10)) {
        if (triesLeft > 0)
            QTimer::singleShot(10, [seen, triesLeft] { ReadAndCancelDialog(seen, triesLeft - 1); });
        return;
    }
    seen->Shown = true;
    seen->Frame = dialog->windowHandle()->frameGeometry();
    seen->Screen = dialog->screen()->geometry();
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        seen->Labels << label->text();
    for (const QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
        seen->Buttons << button->text();
    dialog->reject();
}

} // namespace

class TestDesktop : public QObject, public MainWindowFixture {
    Q_OBJECT

private:
    static QWidget* Window(const QString& which)
    {
        return which == QLatin1String("about") ? static_cast<QWidget*>(Form2) : static_cast<QWidget*>(Form3);
    }

    // Chooses the window's entry in "Справка" with the mouse, as the user does.
    bool ChooseFromMenu(const QString& which)
    {
        QAction* entry = which == QLatin1String("about") ? Form->N6 : Form->N2;
        if (!OpenFromMenuBar(Form, Form->N4))
            return false;
        QTest::mouseClick(Form->N4, Qt::LeftButton, Qt::NoModifier, Form->N4->actionGeometry(entry).center());
        return QTest::qWaitFor([this] { return !Form->N4->isVisible(); });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(LoadQtRussianTranslations(*qApp));
        ConfigureApplication();
    }

    void init()
    {
        QVERIFY(Open(HelpWindows));
        QTRY_VERIFY(Framed(Form));
    }

    void cleanup() { Close(); }

    // The designed position is that of the frame's top-left corner; the client area keeps its size.
    void MainWindowPlacedByFrame()
    {
        QTRY_COMPARE(Form->frameGeometry().topLeft(), QPoint(237, 116));
        QCOMPARE(Form->windowHandle()->frameGeometry().topLeft(), QPoint(237, 116));
        QVERIFY(Form->geometry().top() > 116);
        QCOMPARE(Form->centralWidget()->size(), QSize(938, 574));
    }

    void BoxesCentredByFrame_data()
    {
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        const QString programTitle =
            QString::fromStdString(ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
        QTest::newRow("warning") << "" << "Warning" << QStringList{"OK"};
        QTest::newRow("confirmation") << "500" << "Confirm" << QStringList{"&Yes", "&No"};
        QTest::newRow("default error box") << "x" << programTitle << QStringList{"OK"};
    }

    // Each kind of box, real, with Qt's Russian texts loaded: centred on the screen by its frame,
    // its title and buttons literal.
    void BoxesCentredByFrame()
    {
        QFETCH(QString, temperature);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        Boxes.Remove();
        Form->Edit1->setText(temperature);
        const bool question = title == QLatin1String("Confirm");
        QWidget* pressed = question ? static_cast<QWidget*>(Form->Button2) : Form->Button1;
        pressed->setFocus(Qt::TabFocusReason);
        const auto seen = AnswerNextBox(question ? Qt::Key_Escape : Qt::Key_Return, true);
        QTest::keyClick(pressed, Qt::Key_Return);
        QVERIFY(seen->Shown);
        QCOMPARE(seen->Title, title);
        QCOMPARE(seen->Buttons, buttons);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY2((seen->FrameCentre - seen->ScreenCentre).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("frame centre %1,%2").arg(seen->FrameCentre.x()).arg(seen->FrameCentre.y())));
        QVERIFY(Form->isVisible());
    }

    // The save dialog in Russian, its frame centred across the screen with its top at a third of
    // the height the frame leaves free.
    void SaveDialogPlacedByFrameInRussian()
    {
        const auto seen = std::make_shared<SeenDialog>();
        QTimer::singleShot(0, [seen] { ReadAndCancelDialog(seen, 500); });
        QTest::mouseClick(Form->Button4, Qt::LeftButton);
        QVERIFY(seen->Shown);
        const QRect screen = seen->Screen;
        QCOMPARE(seen->Frame.left(), screen.left() + (screen.width() - seen->Frame.width()) / 2);
        QCOMPARE(seen->Frame.top(), screen.top() + (screen.height() - seen->Frame.height()) / 3);
        QVERIFY2(seen->Labels.contains(QStringLiteral("&Имя файла:")), qPrintable(seen->Labels.join('|')));
        QVERIFY2(seen->Labels.contains(QStringLiteral("Типы файлов:")), qPrintable(seen->Labels.join('|')));
        QVERIFY2(seen->Buttons.contains(QStringLiteral("&Сохранить")), qPrintable(seen->Buttons.join('|')));
        QVERIFY2(seen->Buttons.contains(QStringLiteral("Отмена")), qPrintable(seen->Buttons.join('|')));
    }

    // A right click in a box opens Qt's editing menu, in Russian.
    void BoxContextMenuInRussian()
    {
        const QPoint at = Form->Edit1->rect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, Form->Edit1->mapToGlobal(at));
        QApplication::sendEvent(Form->Edit1, &click);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QStringList entries;
        for (const QAction* action : menu->actions())
            entries << action->text().section('\t', 0, 0);
        menu->close();
        QVERIFY2(entries.contains(QStringLiteral("&Копировать")), qPrintable(entries.join('|')));
        QVERIFY2(entries.contains(QStringLiteral("Выделить всё")), qPrintable(entries.join('|')));
    }

    void MinimisedHelpWindowComesBack_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("about") << "about";
        QTest::newRow("instructions") << "instructions";
    }

    // Its menu entry, chosen again while the window is iconified, restores it, in front and active.
    void MinimisedHelpWindowComesBack()
    {
        QFETCH(QString, which);
        QWidget* window = Window(which);
        QVERIFY(ChooseFromMenu(which));
        QTRY_VERIFY(window->isActiveWindow());
        window->showMinimized();
        QTRY_COMPARE(XState(window), QStringLiteral("Iconic"));
        QVERIFY(FocusBackAfterMenu(Form));
        QVERIFY(ChooseFromMenu(which));
        QTRY_COMPARE(XState(window), QStringLiteral("Normal"));
        QTRY_VERIFY(!window->isMinimized());
        QTRY_VERIFY(window->isActiveWindow());
        if (which == QLatin1String("about")) {
            QTRY_COMPARE(window->windowHandle()->frameGeometry().size(), QSize(444, 600));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form2->Button1));
        }
    }
};

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
