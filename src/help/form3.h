#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace altavan {

// The Instructions window ("С чего начать"), hidden until its menu entry shows it.
class TForm3 : public QWidget {
    Q_OBJECT

public:
    // Builds the window, hidden, with the instruction label still empty.
    TForm3();
    // Clears the global instance when it is this window.
    ~TForm3() override;

    // Controls, in declaration order.
    QPushButton* Button1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;

    // On every activation: the instruction text into Label2.
    void FormActivate();
    // "ОК": the fresh picture on the main window's fields, then hides the window.
    void Button1Click();

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// The one Instructions window.
extern TForm3* Form3;

} // namespace altavan
