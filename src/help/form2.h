#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace altavan {

// The About window: credits, hidden until its menu entry shows it; only its "ОК" closes it.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    // Builds the window, hidden, with the creation texts.
    TForm2();
    // Clears the global instance when it is this window.
    ~TForm2() override;

    // Controls, in declaration order.
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Label8 = nullptr;

    // On every activation: outer size 444 x 600, the full texts, focus on "ОК".
    void FormActivate();
    // "ОК": hides the window, then the fresh picture on the main window's fields.
    void Button1Click();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// The one About window.
extern TForm2* Form2;

} // namespace altavan
