/*
 * Builds the main window and connects its controls and menu to the TForm1 handlers that are
 * defined in the subsystem files. The constructor sets the global Form1, reads the decimal
 * separator, builds the controls and then the menu, fixes the size and position, and colours the
 * field frames. Every click and menu action runs its handler inside Guard. Focus changes are
 * tracked so that FormActivate runs only on the first activation, or when focus comes back from
 * the Form2 or Form3 window. A program-initiated show runs FormShow, and closing stops the run and
 * quits the application.
 */
#include "app/form1.h"

#include "platform/controls.h"
#include "app/pictures.h"
#include "help/form2.h"
#include "help/form3.h"
#include "platform/guard.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenuBar>
#include <QTextEdit>
#include <QWindow>

namespace altavan {

// Set by the constructor; the destructor clears it only while it still points to the instance
// being destroyed.
TForm1* Form1 = nullptr;

namespace {

// Tooltip display time in milliseconds, used by SetHint and set directly on Button1.
constexpr int HintDisplayMs = 2500;

// Each helper builds a new font on every call; the heading and button fonts set both flags, the
// others set neither.
QFont HeadingFont() { return TimesFont(21, true, true); }
QFont LabelFont() { return TimesFont(21, false, false); }
QFont DotFont() { return TimesFont(27, false, false); }
QFont BoxFont() { return TimesFont(13, false, false); }
QFont ButtonFont() { return TimesFont(19, true, true); }
QFont ResultsFont() { return TimesFont(13, false, false); }

QColor ToQColor(Rgb rgb) { return QColor::fromRgb(rgb); }

// Shows the hint only for HintDisplayMs, instead of until the mouse leaves.
void SetHint(QWidget* widget, const QString& hint)
{
    widget->setToolTip(hint);
    widget->setToolTipDuration(HintDisplayMs);
}

// A label that sizes itself to its text, in the given font and the navy colour.
QLabel* MakeLabel(QWidget* parent, int left, int top, const QString& caption, const QFont& font)
{
    auto* label = new QLabel(caption, parent);
    label->setFont(font);
    SetTextColor(label, ToQColor(Navy));
    label->move(left, top);
    label->adjustSize();
    return label;
}

// Every parameter box is 70 x 23 pixels, with its top-left corner at the given point.
EditBox* MakeEdit(QWidget* parent, int left, int top, const QString& text, const QString& hint)
{
    auto* edit = new EditBox(parent);
    edit->setGeometry(left, top, 70, 23);
    edit->setFont(BoxFont());
    SetTextColor(edit, ToQColor(Navy));
    edit->setText(text);
    SetHint(edit, hint);
    edit->setCursor(Qt::IBeamCursor);
    return edit;
}

// With hand false the default cursor stays; only Button4 is built that way.
PushButton* MakeButton(QWidget* parent, int left, int top, int width, int height,
                       const QString& caption, bool hand)
{
    auto* button = new PushButton(caption, parent);
    button->setGeometry(left, top, width, height);
    button->setFont(ButtonFont());
    SetTextColor(button, ToQColor(Navy));
    if (hand)
        button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    Form1 = this;
    setWindowTitle(QStringLiteral("Моделирование Альтавановского движения"));
    setWindowIcon(ProgramIcon());
    // Read first, so DecimalSeparator is valid before any handler can run.
    ReadDecimalSeparator();
    BuildLayout();
    BuildMenu();
    // The window takes its final size, menu bar included, before it is first shown: the window
    // system then puts its frame, not its client area, at the designed position. A later change
    // of size would make it place the client area instead.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Polishing first lets adjustSize use the menu bar's styled height.
    menuBar()->ensurePolished();
    adjustSize();
    move(237, 116);
    // Runs after BuildLayout because it colours Panel3 and Panel4.
    FormCreate();
    // The check uses PreviousFocusWindow before it is updated, so it sees the window that held
    // focus until now. A null window, which means focus left the application, does not overwrite
    // the stored window.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window && window == windowHandle() && ActivationFromOwnWindow(PreviousFocusWindow))
            Guard([this] { FormActivate(); });
        if (window)
            PreviousFocusWindow = window;
    });
    // Forgetting the window means a return from another application never counts as coming back
    // from Form2 or Form3.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            PreviousFocusWindow = nullptr;
    });
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::BuildLayout()
{
    // Together with SetFixedSize, this 938 x 574 client area fixes the window's size.
    auto* client = new QWidget(this);
    client->setFixedSize(938, 574);
    setCentralWidget(client);

    Panel5 = new Panel(client, true, 1);
    Panel5->setGeometry(0, 0, 929, 153);

    Button1 = MakeButton(client, 48, 176, 129, 30, QStringLiteral("Построить"), true);
    // Button1 gets only the duration here; Button1MouseMove sets its text from the caption.
    Button1->setToolTipDuration(HintDisplayMs);
    Button3 = MakeButton(client, 48, 216, 129, 33, QStringLiteral("Очистить"), true);
    SetHint(Button3, QStringLiteral("Очищает \"Рабочее поле\""));
    Button4 = MakeButton(client, 48, 256, 129, 33, QStringLiteral("Запись в файл"), false);
    // Replaces the navy colour set by MakeButton with the palette's normal text colour.
    SetTextColor(Button4, palette().color(QPalette::WindowText));
    SetHint(Button4, QStringLiteral("Записывает значения средних смещений альтавановской частицы в файл"));
    Button2 = MakeButton(client, 48, 296, 129, 30, QStringLiteral("Выход"), true);
    SetHint(Button2, QStringLiteral("Позволяет закрыть программу"));

    RichEdit1 = new QTextEdit(client);
    RichEdit1->setGeometry(10, 336, 200, 226);
    RichEdit1->setFont(ResultsFont());
    RichEdit1->document()->setDefaultFont(ResultsFont());
    SetTextColor(RichEdit1, ToQColor(Black));
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setLineWrapMode(QTextEdit::WidgetWidth);
    // Tab leaves the results box instead of inserting a tab character.
    RichEdit1->setTabChangesFocus(true);
    RichEdit1->setAcceptRichText(true);

    Panel1 = new Panel(client, true, 2);
    Panel1->setGeometry(216, 168, 673, 370);

    // A 3 x 15 label that is hidden from the start.
    Label6 = new QLabel(client);
    Label6->setGeometry(7, 392, 3, 15);
    Label6->setFont(TimesFont(13, false, false));
    Label6->setVisible(false);

    Label11 = MakeLabel(Panel1, 272, 16, QStringLiteral("Рабочее поле"), HeadingFont());
    Panel3 = new Panel(Panel1, false, 1);
    // Both field frames are Fields::Size squares, and each view fills its frame at 0,0.
    Panel3->setGeometry(24, 48, Fields::Size, Fields::Size);
    // Simulation is a member, so it is already constructed when the constructor body reaches this
    // line.
    PaintBox1 = new FieldView(Panel3, Simulation.Drawing().Particle());
    PaintBox1->setGeometry(0, 0, Fields::Size, Fields::Size);
    Panel4 = new Panel(Panel1, false, 1);
    Panel4->setGeometry(348, 48, Fields::Size, Fields::Size);
    PaintBox2 = new FieldView(Panel4, Simulation.Drawing().Trajectory());
    PaintBox2->setGeometry(0, 0, Fields::Size, Fields::Size);

    Label1 = MakeLabel(Panel5, 368, 8, QStringLiteral("Параметры задачи"), HeadingFont());
    Label2 = MakeLabel(Panel5, 16, 48, QStringLiteral("Температура:"), LabelFont());
    Edit1 = MakeEdit(Panel5, 176, 48, QString::fromStdString(DefaultBoxTexts.Temperature), QStringLiteral("Температура. Целое число"));
    Label8 = MakeLabel(Panel5, 264, 48, QStringLiteral("К"), LabelFont());
    Label4 = MakeLabel(Panel5, 336, 48, QStringLiteral("Вязкость среды:"), LabelFont());
    Edit3 = MakeEdit(Panel5, 520, 48, QString::fromStdString(DefaultBoxTexts.Viscosity), QStringLiteral("Вязкость среды"));
    Label13 = MakeLabel(Panel5, 600, 48, QStringLiteral("Па"), LabelFont());
    // The dot is drawn in the larger DotFont and set 8 pixels higher, between "Па" and "c".
    Label16 = MakeLabel(Panel5, 624, 40, QStringLiteral("."), DotFont());
    Label17 = MakeLabel(Panel5, 632, 48, QStringLiteral("c"), LabelFont());
    Label7 = MakeLabel(Panel5, 720, 48, QStringLiteral("Масштаб:"), LabelFont());
    Edit5 = MakeEdit(Panel5, 848, 48, QString::fromStdString(DefaultBoxTexts.Scale),
                     QStringLiteral("Масштаб, в котором отображается альтавановская частица и "
                                    "траектория ее движения. Целое число"));
    Label12 = MakeLabel(Panel5, 720, 96, QStringLiteral("Количество"), LabelFont());
    Label3 = MakeLabel(Panel5, 16, 112, QStringLiteral("Радиус частицы:"), LabelFont());
    Edit2 = MakeEdit(Panel5, 176, 112, QString::fromStdString(DefaultBoxTexts.ParticleRadius), QStringLiteral("Радиус частицы "));
    Label9 = MakeLabel(Panel5, 264, 112, QStringLiteral("мкм"), LabelFont());
    Label5 = MakeLabel(Panel5, 336, 112, QStringLiteral("Время регистрации:"), LabelFont());
    Edit4 = MakeEdit(Panel5, 520, 112, QString::fromStdString(DefaultBoxTexts.Interval),
                     QStringLiteral("Интервал времени, через который регистрируется положение "
                                    "альтавановской частицы. Целое число"));
    Label10 = MakeLabel(Panel5, 608, 112, QStringLiteral("с"), LabelFont());
    Label14 = MakeLabel(Panel5, 720, 120, QStringLiteral("перемещений:"), LabelFont());
    // The move counter starts at zero.
    Label15 = MakeLabel(Panel5, 872, 120, QStringLiteral("0"), LabelFont());

    // Tab goes row by row as the boxes are laid out (Edit1, Edit3, then Edit2, Edit4, Edit5).
    // Carriage return in a box follows the numeric order Edit1 to Edit5 instead.
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Edit1);
    setTabOrder(Edit1, Edit3);
    setTabOrder(Edit3, Edit2);
    setTabOrder(Edit2, Edit4);
    setTabOrder(Edit4, Edit5);
    setTabOrder(Edit5, Button4);
    setTabOrder(Button4, RichEdit1);

    // Each click calls its handler through a member-function pointer inside Guard.
    const auto wire = [this](PushButton* button, void (TForm1::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    };
    wire(Button1, &TForm1::Button1Click);
    wire(Button2, &TForm1::Button2Click);
    wire(Button3, &TForm1::Button3Click);
    wire(Button4, &TForm1::Button4Click);
    // The hooks pass the key by reference, so a handler can replace it or set it to 0.
    Button1->OnKeyPress = [this](char& key) { Button1KeyPress(key); };
    Button4->OnKeyPress = [this](char& key) { Button4KeyPress(key); };
    Button1->OnMouseMove = [this] { Button1MouseMove(); };
    Edit1->OnKeyPress = [this](char& key) { Edit1KeyPress(key); };
    Edit2->OnKeyPress = [this](char& key) { Edit2KeyPress(key); };
    Edit3->OnKeyPress = [this](char& key) { Edit3KeyPress(key); };
    Edit4->OnKeyPress = [this](char& key) { Edit4KeyPress(key); };
    Edit5->OnKeyPress = [this](char& key) { Edit5KeyPress(key); };
}

void TForm1::BuildMenu()
{
    N1 = menuBar()->addMenu(QStringLiteral("Меню"));
    N4 = menuBar()->addMenu(QStringLiteral("Справка"));
    // Same Guard wrapping as the buttons; returns the action so an icon can be added to it.
    const auto add = [this](QMenu* menu, const QString& caption, void (TForm1::*handler)()) {
        QAction* action = menu->addAction(caption);
        connect(action, &QAction::triggered, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
        return action;
    };
    // The '&' marks the letter that follows as the entry's keyboard mnemonic.
    N11 = add(N1, QStringLiteral("Справка Вязкость (&doc)"), &TForm1::N11Click);
    N11->setIcon(MenuPicture(MenuPictureKind::Document));
    xls1 = add(N1, QStringLiteral("Справка Вязкость (&xls)"), &TForm1::xls1Click);
    xls1->setIcon(MenuPicture(MenuPictureKind::Spreadsheet));
    N8 = add(N1, QStringLiteral("Альтаван"), &TForm1::N8Click);
    N8->setIcon(MenuPicture(MenuPictureKind::Particle));
    N7 = add(N1, QStringLiteral("Квартонский"), &TForm1::N7Click);
    N9 = add(N1, QStringLiteral("Мерталь"), &TForm1::N9Click);
    N5 = add(N1, QStringLiteral("Запись в файл"), &TForm1::N5Click);
    N3 = add(N1, QStringLiteral("Выход"), &TForm1::N3Click);
    N2 = add(N4, QStringLiteral("Инструкция"), &TForm1::N2Click);
    N10 = add(N4, QStringLiteral("Управление"), &TForm1::N10Click);
    N6 = add(N4, QStringLiteral("О программе"), &TForm1::N6Click);
}

void TForm1::FormCreate()
{
    // Particle field on black, trajectory field on white.
    Panel3->SetColor(ToQColor(Black));
    Panel4->SetColor(ToQColor(White));
}

void TForm1::FormShow()
{
    Button1->setText(QStringLiteral("Построить"));
    // Clearing comes before the grid, or it would erase the grid.
    ClearFields();
    DrawGrid();
}

void TForm1::FormActivate()
{
    Edit1->setFocus(Qt::OtherFocusReason);
}

// Any caption other than these two leaves the last tooltip in place.
void TForm1::Button1MouseMove()
{
    const QString caption = Button1->text();
    if (caption == QStringLiteral("Построить"))
        Button1->setToolTip(QStringLiteral("Нажмите,чтобы программы начала свою работу"));
    else if (caption == QStringLiteral("Стоп"))
        Button1->setToolTip(QStringLiteral("Нажмите,чтобы остановить работу программы"));
}

void TForm1::Button1KeyPress(char& key)
{
    // Only carriage return is acted on; every other key passes through unchanged.
    if (key == '\r')
        Button3->setFocus(Qt::OtherFocusReason);
}

void TForm1::Button4KeyPress(char& key)
{
    if (key == '\r')
        Button2->setFocus(Qt::OtherFocusReason);
}

void TForm1::Button2Click()
{
    // Passes this, while N3Click passes Form1; both are the same window while Form1 points to this
    // instance.
    LeaveProgram(this);
}

void TForm1::N3Click()
{
    LeaveProgram(Form1);
}

// Closing the window goes through closeEvent, which clears Running again and quits the
// application.
void TForm1::LeaveProgram(QWidget* window)
{
    // The run stops whatever the answer; the button then offers a new start, as after every stop.
    SetRunning(false);
    Button1->setText(QStringLiteral("Построить"));
    if (AskConfirmation(this, QStringLiteral("Вы действительно хотите выйти из программы?")))
        window->close();
}

std::string TForm1::DecimalSeparator() const
{
    return Separator;
}

// update() only schedules a repaint; painting happens later in the event loop.
void TForm1::RefreshFields()
{
    PaintBox1->update();
    PaintBox2->update();
}

void TForm1::ReadDecimalSeparator()
{
    // Only the first character is kept. An empty decimal point falls back to ",", and a locale
    // using "." gives ".".
    const QString point = QLocale::system().decimalPoint();
    Separator = point.isEmpty() ? std::string(",") : QString(point.front()).toStdString();
}

bool TForm1::ActivationFromOwnWindow(QWindow* previous)
{
    // The first focus gain counts whatever window had focus before.
    if (!FirstActivationDone) {
        FirstActivationDone = true;
        return true;
    }
    // Only the About and Instructions windows hand the focus back through an activation. Menus,
    // hints, message boxes, the save dialog and other applications leave it where it was.
    const auto isWindowOf = [previous](const QWidget* window) {
        return window && window->windowHandle() && window->windowHandle() == previous;
    };
    // A null previous window, or Form2 and Form3 not yet existing or having no native window,
    // gives false.
    return previous && (isWindowOf(Form2) || isWindowOf(Form3));
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example on restore from minimised.
    // So FormShow runs only for a show requested by the program.
    if (!event->spontaneous())
        Guard([this] { FormShow(); });
}

void TForm1::changeEvent(QEvent* event)
{
    // The separator is re-read before the base class handles the change.
    if (event->type() == QEvent::LocaleChange)
        ReadDecimalSeparator();
    QMainWindow::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    SetRunning(false);
    event->accept();
    // Quits the whole application, so any help windows that are still open close with it.
    QApplication::quit();
}

} // namespace altavan
