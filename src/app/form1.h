#pragma once

#include "results/table_display.h"
#include "sim/run.h"

#include <QEventLoop>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QTextEdit;
class QMenu;
class QAction;
class QWindow;

namespace altavan {

class Panel;
class FieldView;
class EditBox;
class PushButton;

// The main window: parameter boxes, start/stop, the two fields, the results box and the menu.
// Controls, menu entries and handlers keep the program's historical names (kind and number:
// Button1, Label15, N8, ...); each is described where it is declared. The handlers live in the
// files of their subsystems, as the section headings below say; the run itself is the core
// object Simulation, which the window only drives.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window from its layout, then runs FormCreate.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // --- Controls (built in app/form1.cpp) ---
    // Buttons of the left column: "Построить"/"Стоп", "Выход", "Очистить", "Запись в файл".
    PushButton* Button1 = nullptr;
    PushButton* Button2 = nullptr;
    PushButton* Button3 = nullptr;
    PushButton* Button4 = nullptr;
    // The parameter boxes: temperature, radius, viscosity, interval, scale.
    EditBox* Edit1 = nullptr;
    EditBox* Edit2 = nullptr;
    EditBox* Edit3 = nullptr;
    EditBox* Edit4 = nullptr;
    EditBox* Edit5 = nullptr;
    // Panels: Panel5 the parameter panel, Panel1 the working-field panel, Panel3 and Panel4
    // the frames of the particle field and the trajectory field.
    Panel* Panel5 = nullptr;
    Panel* Panel1 = nullptr;
    Panel* Panel3 = nullptr;
    Panel* Panel4 = nullptr;
    // The particle field (left) and the trajectory field (right).
    FieldView* PaintBox1 = nullptr;
    FieldView* PaintBox2 = nullptr;
    // The results box, which shows the table of step lengths.
    QTextEdit* RichEdit1 = nullptr;
    // The move counter.
    QLabel* Label15 = nullptr;
    // Never visible and kept empty: a run's value lines live in Simulation, since copying the
    // whole table into a label at every step would make long runs slow.
    QLabel* Label6 = nullptr;
    // Headings: "Параметры задачи" (Label1), "Рабочее поле" (Label11).
    QLabel* Label1 = nullptr;
    QLabel* Label11 = nullptr;
    // Captions before the boxes: temperature, viscosity, radius, interval, scale.
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label7 = nullptr;
    // Units after the boxes: "К", "мкм", "с"; "Па", "." and "c" together make Pa·s.
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label16 = nullptr;
    QLabel* Label17 = nullptr;
    // "Количество" / "перемещений:", the counter's caption on two lines.
    QLabel* Label12 = nullptr;
    QLabel* Label14 = nullptr;

    // --- Menu (built in app/form1.cpp) ---
    // The menu bar's "Меню" (N1) and "Справка" (N4).
    QMenu* N1 = nullptr;
    QMenu* N4 = nullptr;
    // "Меню": the documents "Справка Вязкость (doc)" (N11), "Справка Вязкость (xls)" (xls1),
    // "Альтаван" (N8), "Квартонский" (N7), "Мерталь" (N9); "Запись в файл" (N5), "Выход" (N3).
    QAction* N11 = nullptr;
    QAction* xls1 = nullptr;
    QAction* N8 = nullptr;
    QAction* N7 = nullptr;
    QAction* N9 = nullptr;
    QAction* N5 = nullptr;
    QAction* N3 = nullptr;
    // "Справка": "Инструкция" (N2), the document "Управление" (N10), "О программе" (N6).
    QAction* N2 = nullptr;
    QAction* N10 = nullptr;
    QAction* N6 = nullptr;

    // --- app/form1.cpp: start-up, hints, focus, keys, leaving ---
    // Panel colours once the window is built.
    void FormCreate();
    // Caption "Построить" and the fresh picture when the window is shown.
    void FormShow();
    // Focus into Edit1 at the first activation and when the window takes the focus back from the
    // About or the Instructions window.
    void FormActivate();
    // Button1's hint follows its caption.
    void Button1MouseMove();
    // Carriage return on Button1 moves the focus to Button3.
    void Button1KeyPress(char& key);
    // Carriage return on Button4 moves the focus to Button2.
    void Button4KeyPress(char& key);
    // "Выход": clears Running, asks, closes on Yes.
    void Button2Click();
    // Menu "Выход": the same as Button2Click.
    void N3Click();
    // The regional decimal separator, read at start-up and on every locale change.
    std::string DecimalSeparator() const;
    // Repaints both field views from their buffers after drawing.
    void RefreshFields();

    // --- app/form1_input.cpp: the key filters of the five boxes ---
    void Edit1KeyPress(char& key);
    void Edit2KeyPress(char& key);
    void Edit3KeyPress(char& key);
    void Edit4KeyPress(char& key);
    void Edit5KeyPress(char& key);

    // --- sim/form1_run.cpp: the run and the field drawing ---
    // Whether a run is in progress (false at start-up).
    bool IsRunning() const;
    // Sets or clears Running; clearing it also ends the run's current pause at once.
    void SetRunning(bool running);
    // Start or stop a run.
    void Button1Click();
    // Converts the box texts into the run's parameters.
    void ReadParameters();
    // The texts of the five parameter boxes.
    BoxTexts ParameterTexts() const;
    // Both fields to their background colours.
    void ClearFields();
    // The grey grid on the trajectory field.
    void DrawGrid();
    // "Очистить".
    void Button3Click();
    // When set, replaces every pause of a run (tests); receives the pause in milliseconds.
    std::function<void(int64_t ms)> PauseHook;
    // The run the window drives: parameters, walk, fields, value lines, Running, MoveCount.
    Run Simulation;

    // --- results/form1_results.cpp: the table in RichEdit1, saving ---
    // At a run's start: Label6 hidden and emptied.
    void ResetValueLines();
    // End of every step: RichEdit1 shows the table text.
    void ShowTable();
    // "Запись в файл" button.
    void Button4Click();
    // Menu "Запись в файл".
    void N5Click();

    // --- help/form1_help.cpp: the help windows and the reference documents ---
    // "Инструкция" and "О программе": show their windows unless a run is in progress.
    void N2Click();
    void N6Click();
    // The reference documents, handed to the applications the desktop associates with them.
    void N11Click();
    void xls1Click();
    void N8Click();
    void N7Click();
    void N9Click();
    void N10Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // app/form1.cpp
    void BuildLayout();
    void BuildMenu();
    void ReadDecimalSeparator();
    // Stops a run, asks, and closes `window` (the main window) on Yes.
    void LeaveProgram(QWidget* window);
    // Whether the main window taking the focus now counts as an activation: the first time, or
    // when it takes the focus over from the About or the Instructions window.
    bool ActivationFromOwnWindow(QWindow* previous);

    std::string Separator = ",";
    QPointer<QWindow> PreviousFocusWindow;
    bool FirstActivationDone = false;

    // sim/form1_run.cpp
    // The start sequence and the loop of a run, until Running is cleared.
    void RunLoop();
    // Waits while the window goes on handling the events `flags` let through; clearing Running
    // cuts it short.
    void Pause(int64_t ms, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    // The counter label shows `value`.
    void ShowCounter(int32_t value);

    // The pauses in progress, innermost last.
    std::vector<QEventLoop*> ActivePauses;

    // results/form1_results.cpp
    // Stops a run, asks for a file and writes the results box to it; false when cancelled.
    bool SaveTable();

    // Keeps RichEdit1 showing the table.
    TableDisplay Table;
    // The full path of the last save that was not cancelled; empty before.
    QString SaveFileName;
    // The file type selected when the dialog was last closed with OK.
    QString SaveFilter;
};

// The one main window of the program.
extern TForm1* Form1;

} // namespace altavan
