/*
 * Tests of the results box and of saving it: the table the form shows after each step, how user
 * edits and scrolling are reset, the save dialog's requests and remembered choice, and the files
 * written. init opens a fresh window and installs a save dialog hook that records each request and
 * returns the queued answers in order. Most tests drive the form's handlers directly, some run the
 * simulation with a callback at its pauses, and one uses Qt's real file dialog. Saved files are
 * checked as RTF text and, where LibreOffice is installed, after conversion to flat ODF.
 */
#include "app/application.h"
#include "platform/controls.h"
#include "app/form1.h"
#include "platform/guard.h"
#include "results/rtf.h"
#include "results/save_dialog.h"
#include "results/table_text.h"
#include "results/value_text.h"
#include "support/files.h"
#include "support/main_window.h"
#include "support/typing.h"

#include "libreoffice.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <functional>

#include <sys/stat.h>

using namespace altavan;

namespace {

// Both filters are in the exact text the dialog request carries; a request lists Word first, then
// text.
const QString WordFilter = QStringLiteral("Microsoft Office Word [*.doc] (*.doc)");
const QString TextFilter = QStringLiteral("Текстовый файл (*.txt*) (*.txt)");

// Whether the grey grid is on the trajectory field (a grid point off the field's edges).
bool GridDrawn(const TForm1& form)
{
    // Two grid points chosen off the field's edges, so a line drawn only along a border does not
    // count as the grid.
    const Canvas& field = form.Simulation.Drawing().Trajectory();
    return field.Pixel(15, 7) == Grey && field.Pixel(7, 30) == Grey;
}

// Whether every piece of text in the box is in the box's default format.
bool AllDefaultFormat(const QTextEdit& box)
{
    // Walks every fragment of every block; an empty document has none and counts as default.
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Only weight, colour, font family and size are checked, so italic or underline alone
            // would still pass as default.
            if (format.hasProperty(QTextFormat::FontWeight) || format.hasProperty(QTextFormat::ForegroundBrush) ||
                format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontPointSize)) {
                return false;
            }
        }
    }
    return true;
}

// How a test changes the box between two steps.
enum class BoxEdit { TypeAtEnd, TypeAtStart, PasteFormatted, DeleteAll, FormatOnly };

} // namespace

// Registered so QFETCH can read the BoxEdit column of the data-driven test.
Q_DECLARE_METATYPE(BoxEdit)

class TestResultsForm : public QObject, public MainWindowFixture {
    Q_OBJECT

private:
    // Every request the hook received since init, in order.
    QList<SaveDialogRequest> Requests;
    // Queued answers, taken from the front; once it is empty the hook answers with an empty
    // SaveDialogAnswer, which the tests treat as a cancel.
    QList<SaveDialogAnswer> Answers;

    // The table the box should show for the interval box's text and the given lines.
    QString Table(const std::string& lines) const
    {
        // Builds the expected text from the interval box's current text, so a test that changes
        // Edit4 gets the new heading.
        return Shown(TableText(Form->Edit4->text().toStdString(), lines));
    }

    // A value line in the form's decimal separator.
    std::string Line(double stepLength) const { return ValueLine(stepLength, 5, Form->DecimalSeparator()); }

    // Starts a run with the default parameters and lets `atPause` act at each pause.
    void RunWith(const std::function<void()>& atPause)
    {
        // Reset after the run so no later pause calls a lambda whose captured locals are gone.
        OnPause = atPause;
        Form->Button1->click();
        OnPause = nullptr;
    }

private slots:
    void initTestCase()
    {
        // The file dialog keeps its history in the user's settings; keep tests out of them.
        QStandardPaths::setTestModeEnabled(true);
        ConfigureApplication();
    }

    void init()
    {
        Requests.clear();
        Answers.clear();
        // Replaces the dialog so no window appears; each test queues the answers it needs before
        // the save.
        SetSaveDialogHook([this](const SaveDialogRequest& request) {
            Requests << request;
            return Answers.isEmpty() ? SaveDialogAnswer{} : Answers.takeFirst();
        });
        QVERIFY(Open(CountingSeeds));
        RecordPauses(200);
    }

    void cleanup()
    {
        Close();
        SetSaveDialogHook({});
    }

    void TableFollowsTheSteps();
    void UserEditsAreReplacedAtTheNextStep_data();
    void UserEditsAreReplacedAtTheNextStep();
    void EveryStepShowsTheTableFromTheTop_data();
    void EveryStepShowsTheTableFromTheTop();
    void NewRunKeepsOldTableUntilItsFirstStep();
    void DialogRequestsAndRemembersTheChoice();
    void SaveHandlersStopAndRedraw_data();
    void SaveHandlersStopAndRedraw();
    void SavedFileHoldsTheBoxContent_data();
    void SavedFileHoldsTheBoxContent();
    void SaveErrorsReachTheErrorBox_data();
    void SaveErrorsReachTheErrorBox();
    void CancelDuringARunStopsItAndWritesNothing();
    void SaveDuringARunMissesTheLineOfItsStep();
    void RealDialogShowsTypesAndRemembersTheChoice();
    void PastedFormattingReachesTheFile();
};

// One value line gives 6 blocks and a second gives 7; a replay that records nothing must leave it
// at 7, proving the table is rebuilt, not appended to.
void TestResultsForm::TableFollowsTheSteps()
{
    // Scale 5 from the default texts; a new window has no value lines yet.
    Form->ReadParameters();
    Form->Simulation.RecordValue(80, Form->DecimalSeparator());
    Form->ShowTable();
    QCOMPARE(Form->RichEdit1->toPlainText(), Table(Line(80)));
    QCOMPARE(Form->RichEdit1->document()->blockCount(), 6);

    Form->Simulation.RecordValue(76, Form->DecimalSeparator());
    Form->ShowTable();
    QCOMPARE(Form->RichEdit1->toPlainText(), Table(Line(80) + Line(76)));

    // A replayed step after a wall records nothing, yet the table is shown again.
    Form->ShowTable();
    QCOMPARE(Form->RichEdit1->toPlainText(), Table(Line(80) + Line(76)));
    QCOMPARE(Form->RichEdit1->document()->blockCount(), 7);

    // With the interval text changed to "12", the next table's heading uses the new value while
    // the recorded lines stay.
    Form->Edit4->setText("12");
    Form->Simulation.RecordValue(-3, Form->DecimalSeparator());
    Form->ShowTable();
    QCOMPARE(Form->RichEdit1->toPlainText(),
             Shown(TableText("12", Line(80) + Line(76) + Line(-3))));
    QVERIFY(Form->RichEdit1->toPlainText().contains(QString::fromUtf8("за интервал времени 12 с \n")));

    // The rebuilt table carries no explicit format, and Label6 stays empty and hidden throughout.
    QVERIFY(AllDefaultFormat(*Form->RichEdit1));
    QVERIFY(Form->Label6->text().isEmpty());
    QVERIFY(!Form->Label6->isVisible());
}

void TestResultsForm::UserEditsAreReplacedAtTheNextStep_data()
{
    QTest::addColumn<BoxEdit>("edit");
    QTest::addColumn<bool>("newLine");
    QTest::newRow("typed at the end, then a new line") << BoxEdit::TypeAtEnd << true;
    QTest::newRow("typed at the start, then a replay") << BoxEdit::TypeAtStart << false;
    QTest::newRow("pasted bold red text, then a new line") << BoxEdit::PasteFormatted << true;
    QTest::newRow("everything deleted, then a replay") << BoxEdit::DeleteAll << false;
    QTest::newRow("only the format changed, then a new line") << BoxEdit::FormatOnly << true;
}

// Each row changes the box in a way the user could, then checks that the next ShowTable, with or
// without a new line, puts the plain table back.
void TestResultsForm::UserEditsAreReplacedAtTheNextStep()
{
    QFETCH(BoxEdit, edit);
    QFETCH(bool, newLine);
    // Scale 5 from the default texts; a new window has no value lines yet.
    Form->ReadParameters();
    Form->Simulation.RecordValue(80, Form->DecimalSeparator());
    Form->ShowTable();
    Form->Simulation.RecordValue(76, Form->DecimalSeparator());
    Form->ShowTable();

    QTextEdit* box = Form->RichEdit1;
    box->setFocus();
    QTextCursor cursor = box->textCursor();
    switch (edit) {
    case BoxEdit::TypeAtEnd:
        cursor.movePosition(QTextCursor::End);
        box->setTextCursor(cursor);
        // Typed character by character, a value-like line plus a Cyrillic letter.
        Type(box, QString::fromUtf8("  9,99 Ж"));
        break;
    case BoxEdit::TypeAtStart:
        cursor.movePosition(QTextCursor::Start);
        box->setTextCursor(cursor);
        QTest::keyClicks(box, "x");
        break;
    case BoxEdit::PasteFormatted: {
        cursor.movePosition(QTextCursor::End);
        box->setTextCursor(cursor);
        // The clipboard takes ownership of the mime data.
        auto* data = new QMimeData;
        data->setHtml("<b style=\"color:#ff0000\">  1,23</b>");
        QGuiApplication::clipboard()->setMimeData(data);
        box->paste();
        break;
    }
    case BoxEdit::DeleteAll:
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        break;
    case BoxEdit::FormatOnly: {
        cursor.select(QTextCursor::Document);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(bold);
        break;
    }
    }
    // Proves the edit took effect: FormatOnly keeps the text but not the default format, every
    // other edit changes the text.
    QVERIFY(!AllDefaultFormat(*box) || box->toPlainText() != Table(Line(80) + Line(76)));

    std::string lines = Line(80) + Line(76);
    if (newLine) {
        Form->Simulation.RecordValue(71, Form->DecimalSeparator());
        lines += Line(71);
    }
    Form->ShowTable();
    QCOMPARE(box->toPlainText(), Table(lines));
    QVERIFY(AllDefaultFormat(*box));

    // And the step after that appends to the fresh table again.
    Form->Simulation.RecordValue(84, Form->DecimalSeparator());
    Form->ShowTable();
    QCOMPARE(box->toPlainText(), Table(lines + Line(84)));
}

void TestResultsForm::EveryStepShowsTheTableFromTheTop_data()
{
    QTest::addColumn<bool>("newLine");
    QTest::newRow("a step with a new line") << true;
    QTest::newRow("a replay after a wall") << false;
}

void TestResultsForm::EveryStepShowsTheTableFromTheTop()
{
    QFETCH(bool, newLine);
    // Scale 5 from the default texts; a new window has no value lines yet.
    Form->ReadParameters();
    // Forty lines make the box taller than its view; the last value recorded is 76 + 39 % 8 = 83.
    for (int i = 0; i < 40; ++i) {
        Form->Simulation.RecordValue(76 + i % 8, Form->DecimalSeparator());
        Form->ShowTable();
    }
    QTextEdit* box = Form->RichEdit1;
    QScrollBar* scroll = box->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);

    // The user selects the end of the table and leaves it scrolled down, changing no text.
    QTextCursor cursor = box->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    scroll->setValue(scroll->maximum());
    QVERIFY(box->textCursor().hasSelection());

    if (newLine) {
        Form->Simulation.RecordValue(80, Form->DecimalSeparator());
    }
    Form->ShowTable();
    // ShowTable puts the cursor at 0 with no selection and the scroll bar at its top.
    QCOMPARE(box->textCursor().position(), 0);
    QVERIFY(!box->textCursor().hasSelection());
    QCOMPARE(scroll->value(), scroll->minimum());
    // With a replay the last line is still the 83 recorded in the loop.
    QVERIFY(box->toPlainText().endsWith(Shown(newLine ? Line(80) : Line(76 + 39 % 8))));
}

void TestResultsForm::NewRunKeepsOldTableUntilItsFirstStep()
{
    // Scale 5 from the default texts; a new window has no value lines yet.
    Form->ReadParameters();
    Form->Simulation.RecordValue(3, Form->DecimalSeparator());
    Form->Simulation.RecordValue(6, Form->DecimalSeparator());
    Form->ShowTable();
    const QString previous = Form->RichEdit1->toPlainText();

    QStringList seen;
    // Every pause records the box; the third pause clicks Button1 again, which stops the run.
    RunWith([&] {
        seen << Form->RichEdit1->toPlainText();
        if (Pauses.size() == 3) {
            Form->Button1->click();
        }
    });
    QCOMPARE(seen.size(), 3);
    // The start pause and the first step's pause come before the first table of the run.
    QCOMPARE(seen[0], previous);
    QCOMPARE(seen[1], previous);
    const QString heading = Shown(TableHeading(Form->Edit4->text().toStdString()));
    QVERIFY(seen[2].startsWith(heading));
    // What follows the heading is exactly one line plus the empty piece after its trailing
    // newline.
    const QStringList firstLines = seen[2].mid(heading.size()).split('\n');
    QCOMPARE(firstLines.size(), 2);
    QCOMPARE(firstLines[1], QString());
    QStringList possible;
    // The first step's value depends on the run, so any of 76 to 83 is accepted.
    for (int length = 76; length <= 83; ++length) {
        possible << QString::fromStdString("  " + ValueText(length, 5, Form->DecimalSeparator()));
    }
    QVERIFY2(possible.contains(firstLines[0]), qPrintable(firstLines[0]));
    // The run ends after the step in which it was stopped, which shows its table too.
    QVERIFY(Form->RichEdit1->toPlainText().startsWith(seen[2]));
    // A stopped run gives Button1 back its Build text.
    QCOMPARE(Form->Button1->text(), Build);
}

void TestResultsForm::DialogRequestsAndRemembersTheChoice()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QString::fromUtf8("Частица_273К.doc"));
    const QString second = dir.filePath("table.txt");
    Answers << SaveDialogAnswer{first, TextFilter};
    // Saves with the first answer, then the second N5Click finds the queue empty and cancels.
    Form->N5Click();
    Form->N5Click();
    Answers << SaveDialogAnswer{second, WordFilter};
    Form->Button4Click();
    Form->N5Click();

    // Four requests: save, cancel, save through Button4Click, cancel.
    QCOMPARE(Requests.size(), 4);
    for (const SaveDialogRequest& request : Requests) {
        QCOMPARE(request.Title, QString::fromUtf8("Сохранение файла"));
        QCOMPARE(request.Filters, (QStringList{WordFilter, TextFilter}));
        QCOMPARE(request.DefaultSuffix, QString("doc"));
    }
    // The first proposal is the bare name, without folder or extension, with the Word type
    // selected.
    QCOMPARE(Requests[0].ProposedPath, QString::fromUtf8("Частица_273К"));
    QCOMPARE(Requests[0].SelectedFilter, WordFilter);
    // After a save: its full path and file type; a cancel changes neither.
    QCOMPARE(Requests[1].ProposedPath, first);
    QCOMPARE(Requests[1].SelectedFilter, TextFilter);
    QCOMPARE(Requests[2].ProposedPath, first);
    QCOMPARE(Requests[2].SelectedFilter, TextFilter);
    QCOMPARE(Requests[3].ProposedPath, second);
    QCOMPARE(Requests[3].SelectedFilter, WordFilter);
    // Both files are RTF whatever type the answer selected.
    QVERIFY(Content(first).startsWith("{\\rtf1"));
    QVERIFY(Content(second).startsWith("{\\rtf1"));
}

void TestResultsForm::SaveHandlersStopAndRedraw_data()
{
    QTest::addColumn<bool>("button");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("gridDrawn");
    QTest::newRow("button, saved") << true << "saved" << true;
    QTest::newRow("button, cancelled") << true << "cancelled" << false;
    QTest::newRow("button, failed") << true << "failed" << false;
    QTest::newRow("menu, saved") << false << "saved" << false;
    QTest::newRow("menu, cancelled") << false << "cancelled" << false;
}

void TestResultsForm::SaveHandlersStopAndRedraw()
{
    QFETCH(bool, button);
    QFETCH(QString, outcome);
    QFETCH(bool, gridDrawn);
    QTemporaryDir dir;
    // A path in a folder that does not exist makes the save fail.
    const QString path = dir.filePath(outcome == "failed" ? "missing/table.doc" : "table.doc");
    // No queued answer means the hook returns an empty one, which cancels.
    if (outcome != "cancelled") {
        Answers << SaveDialogAnswer{path, WordFilter};
    }
    Form->ClearFields();
    QVERIFY(!GridDrawn(*Form));
    Form->Edit3->setFocus();
    Form->Button1->setText("x");
    // A pretended run state, so the test can see the handler end it.
    Form->SetRunning(true);

    // Guard wraps the handler as the program wraps its event handlers.
    Guard([&] { button ? Form->Button4Click() : Form->N5Click(); });

    QVERIFY(!Form->IsRunning());
    QCOMPARE(Form->Button1->text(), Build);
    // Each handler moves the focus from Edit3 to Edit1.
    QVERIFY(Form->Edit1->hasFocus());
    QCOMPARE(Requests.size(), 1);
    // Only a successful save through Button4Click draws the grid; N5Click does not, even when it
    // saves.
    QCOMPARE(GridDrawn(*Form), gridDrawn);
    QCOMPARE(QFile::exists(path), outcome == "saved");
    // A failure shows one box; a save or a cancel shows none.
    QCOMPARE(Boxes.Seen.size(), outcome == "failed" ? 1 : 0);
}

void TestResultsForm::SavedFileHoldsTheBoxContent_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("table");
    QTest::newRow("table of two lines") << QString() << true;
    QTest::newRow("empty box before any run") << QString() << false;
    // Braces and a backslash are RTF's special characters, so the writer has to escape them.
    QTest::newRow("text typed into the box, no run")
        << QString::fromUtf8("Опыт {1}\\ 5,6") << false;
}

void TestResultsForm::SavedFileHoldsTheBoxContent()
{
    QFETCH(QString, typed);
    QFETCH(bool, table);
    std::string expected;
    if (table) {
        // Scale 5 from the default texts; a new window has no value lines yet.
        Form->ReadParameters();
        Form->Simulation.RecordValue(71, Form->DecimalSeparator());
        Form->Simulation.RecordValue(84, Form->DecimalSeparator());
        Form->ShowTable();
        expected = TableText("5", Line(71) + Line(84));
    }
    if (!typed.isEmpty()) {
        Form->RichEdit1->setFocus();
        Type(Form->RichEdit1, typed);
        expected = typed.toStdString();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("table.txt");
    // An existing file is replaced without a question.
    QVERIFY(Put(path, QByteArray(10000, 'o')));
    Answers << SaveDialogAnswer{path, TextFilter};
    Form->N5Click();
    QVERIFY(Boxes.Seen.isEmpty());
    // The box's default look is the table's: Times New Roman, 10 pt, black, regular.
    QCOMPARE(QString::fromLatin1(Content(path)), QString::fromStdString(WriteRtf(PlainRtfDocument(expected))));
}

void TestResultsForm::SaveErrorsReachTheErrorBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only file") << "table.doc" << "Permission denied";
    QTest::newRow("missing folder") << "missing/table.doc" << "No such file or directory";
}

// In both rows the read-only table.doc exists; the second row saves into a missing folder beside
// it.
void TestResultsForm::SaveErrorsReachTheErrorBox()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const QString readOnly = dir.filePath("table.doc");
    QVERIFY(Put(readOnly, "earlier"));
    QCOMPARE(::chmod(Local(readOnly).constData(), 0444), 0);

    Answers << SaveDialogAnswer{path, WordFilter};
    Guard([this] { Form->Button4Click(); });
    // For example the first row expects "Error|Cannot create file \"<path>\". Permission denied.".
    QCOMPARE(Boxes.Seen, QStringList{QStringLiteral("Error|Cannot create file \"%1\". %2.").arg(path, reason)});
    QCOMPARE(Content(readOnly), QByteArray("earlier"));
    // The folder still holds only the old file: nothing written beside it and the missing folder
    // not created.
    QCOMPARE(Names(dir.path()), QStringList{"table.doc"});
    // The failed path is still the one proposed next time.
    Form->N5Click();
    QCOMPARE(Requests.last().ProposedPath, path);
}

void TestResultsForm::CancelDuringARunStopsItAndWritesNothing()
{
    // At the third pause Button4 opens the dialog, which cancels since no answer is queued.
    RunWith([&] {
        if (Pauses.size() == 3) {
            Form->Button4->click();
        }
    });
    QCOMPARE(Requests.size(), 1);
    // The run finishes the step in which it was stopped, then ends.
    QCOMPARE(Pauses.size(), size_t(3));
    QVERIFY(!Form->IsRunning());
    QCOMPARE(Form->Button1->text(), Build);
    // The third pause leaves Label15 at "2".
    QCOMPARE(Form->Label15->text(), QString("2"));
    QVERIFY(Boxes.Seen.isEmpty());
}

void TestResultsForm::SaveDuringARunMissesTheLineOfItsStep()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("run.doc");
    Answers << SaveDialogAnswer{path, WordFilter};
    QString shownAtSave;
    RunWith([&] {
        if (Pauses.size() == 3) {
            shownAtSave = Form->RichEdit1->toPlainText();
            // The save happens inside the pause, before the step adds its own line.
            Form->N5->trigger();
        }
    });
    QVERIFY(Boxes.Seen.isEmpty());
    QCOMPARE(Pauses.size(), size_t(3));
    // The file holds the table of the first step; the box shows the second step's line too.
    QString expected = shownAtSave;
    // The file is compared with the box text of the pause after each '\n' is made '\r' and the
    // text goes through PlainRtfDocument.
    expected.replace('\n', '\r');
    QCOMPARE(QString::fromLatin1(Content(path)), QString::fromStdString(WriteRtf(PlainRtfDocument(expected.toStdString()))));
    const QString heading = Shown(TableHeading("5"));
    // At the pause the table has one value line; after the run it has two, and starts with the
    // saved text.
    QCOMPARE(shownAtSave.mid(heading.size()).count('\n'), 1);
    const QString after = Form->RichEdit1->toPlainText();
    QVERIFY(after.startsWith(shownAtSave));
    QCOMPARE(after.mid(heading.size()).count('\n'), 2);
}

void TestResultsForm::RealDialogShowsTypesAndRemembersTheChoice()
{
    // No hook, so N5Click shows Qt's real QFileDialog and blocks until it closes.
    SetSaveDialogHook({});
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    QStringList problems;
    // Acts on the save dialog once it is up, as the user would.
    auto whenShown = [&](const std::function<void(QFileDialog*, QComboBox*, QLineEdit*)>& act) {
        // Queued with a zero delay so it runs inside the dialog's own event loop; act is copied
        // because whenShown has returned by then.
        QTimer::singleShot(0, [&, act] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // These object names are those of the widgets in Qt's own dialog; without them nothing
            // is done and the dialog is not answered.
            auto* types = dialog ? dialog->findChild<QComboBox*>("fileTypeCombo") : nullptr;
            auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (types == nullptr || name == nullptr) {
                problems << "no save dialog";
                return;
            }
            if (!QTest::qWaitForWindowActive(dialog)) {
                problems << "save dialog not active";
            }
            act(dialog, types, name);
        });
    };
    // Failures are gathered and compared after the dialog closes, since a failing QVERIFY in the
    // lambda would only return from it and leave the dialog open.
    auto expect = [&](bool ok, const QString& what) {
        if (!ok) {
            problems << what;
        }
    };

    whenShown([&](QFileDialog* dialog, QComboBox* types, QLineEdit* name) {
        expect(dialog->windowTitle() == QString::fromUtf8("Сохранение файла"), "title " + dialog->windowTitle());
        QStringList shown;
        for (int i = 0; i < types->count(); ++i) {
            shown << types->itemText(i);
        }
        // The list shows the filter names without their trailing patterns.
        expect(shown == QStringList{"Microsoft Office Word [*.doc]", QString::fromUtf8("Текстовый файл (*.txt*)")},
               "types " + shown.join('|'));
        expect(types->currentIndex() == 0, "first type not selected");
        expect(name->text() == QString::fromUtf8("Частица_273К"), "proposed " + name->text());
        // The proposed name is typed again after the folder changes, so the dialog saves into the
        // temporary folder.
        dialog->setDirectory(dir.path());
        name->setText(QString::fromUtf8("Частица_273К"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    Form->N5Click();
    // The default extension is added to the proposed name.
    QVERIFY(Content(dir.filePath(QString::fromUtf8("Частица_273К.doc"))).startsWith("{\\rtf1"));

    whenShown([&](QFileDialog* dialog, QComboBox* types, QLineEdit* name) {
        // The second dialog opens in the folder of the first save and proposes its full name with
        // the added extension.
        expect(QDir(dialog->directory()).canonicalPath() == QDir(dir.path()).canonicalPath(), "folder of last save");
        expect(name->text() == QString::fromUtf8("Частица_273К.doc"), "proposed again " + name->text());
        types->setCurrentIndex(1);
        // Typing into the name box drops the selection the proposed path made in the list.
        name->setFocus();
        expect(name->hasFocus(), "name box without focus");
        name->selectAll();
        QTest::keyClicks(name, "table.txt");
        QTest::keyClick(name, Qt::Key_Return);
    });
    Form->N5Click();
    // A name typed with an extension keeps it, and the file holds RTF whatever the type.
    QVERIFY2(Content(dir.filePath("table.txt")).startsWith("{\\rtf1"), qPrintable(problems.join('|')));

    // The third dialog proposes the text type and the last name; Escape cancels it.
    whenShown([&](QFileDialog*, QComboBox* types, QLineEdit* name) {
        expect(types->currentIndex() == 1, "text type not remembered");
        expect(name->text() == "table.txt", "proposed after second save " + name->text());
        QTest::keyClick(name, Qt::Key_Escape);
    });
    Form->N5Click();

    QCOMPARE(problems, QStringList());
    // The cancel wrote nothing, so only the two saved files are there.
    QCOMPARE(Names(dir.path()), (QStringList{"table.txt", QString::fromUtf8("Частица_273К.doc")}));
    // The folder of the last save is the current one; a cancel leaves it so.
    const QString current = QDir::current().canonicalPath();
    // Restored before the compare so a failure cannot leave the process in the temporary folder.
    QDir::setCurrent(before);
    QCOMPARE(current, QDir(dir.path()).canonicalPath());
}

void TestResultsForm::PastedFormattingReachesTheFile()
{
    auto* data = new QMimeData;
    data->setHtml("<p>plain <b>bold</b> <span style=\"color:#ff0000\">red</span> "
                  "<span style=\"font-family:Arial; font-size:12pt\">arial</span> <i><u>slanted</u></i></p>");
    QGuiApplication::clipboard()->setMimeData(data);
    Form->RichEdit1->setFocus();
    Form->RichEdit1->paste();
    // The pasted HTML keeps its words and their spaces as one line.
    QCOMPARE(Form->RichEdit1->toPlainText(), QString("plain bold red arial slanted"));

    QTemporaryDir dir;
    const QString path = dir.filePath("pasted.doc");
    Answers << SaveDialogAnswer{path, WordFilter};
    Form->N5Click();
    const QByteArray rtf = Content(path);
    // Checked in the saved bytes first, before LibreOffice reads them.
    QVERIFY2(rtf.contains("\\b bold\\b0 "), rtf.constData());
    QVERIFY2(rtf.contains("\\red255\\green0\\blue0;"), rtf.constData());
    QVERIFY2(rtf.contains("\\fcharset204 Arial;"), rtf.constData());
    // RTF gives font sizes in half-points, so 12 pt is \fs24.
    QVERIFY2(rtf.contains("\\fs24 arial"), rtf.constData());
    QVERIFY2(rtf.contains("\\i\\ul slanted"), rtf.constData());

    if (!HasLibreOffice()) {
        QSKIP("LibreOffice (soffice) is not installed");
    }
    // Converted to flat ODF so LibreOfficeSpans can read each span's text properties.
    const QString error = ConvertRtfWithLibreOffice({path}, "fodt", dir.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QList<QList<LibreOfficeSpan>> paragraphs = LibreOfficeSpans(dir.filePath("pasted.fodt"));
    QCOMPARE(paragraphs.size(), 1);
    QMap<QString, QMap<QString, QString>> byText;
    QString text;
    // Spans are keyed by their trimmed text, so the spaces between words do not split a key.
    for (const LibreOfficeSpan& span : paragraphs.first()) {
        text += span.Text;
        byText[span.Text.trimmed()] = span.Properties;
    }
    // The joined spans give back the whole line, so no text was lost or added.
    QCOMPARE(text, QString("plain bold red arial slanted"));
    // Unformatted text takes the box's default look: Times New Roman, 10 pt, black.
    QCOMPARE(byText["plain"]["style:font-name"], QString("Times New Roman"));
    QCOMPARE(byText["plain"]["fo:font-size"], QString("10pt"));
    QCOMPARE(byText["plain"]["fo:color"], QString("#000000"));
    QCOMPARE(byText["bold"]["fo:font-weight"], QString("bold"));
    QCOMPARE(byText["red"]["fo:color"], QString("#ff0000"));
    // Bold ends with its word and does not reach the red span after it.
    QVERIFY(byText["red"]["fo:font-weight"] != "bold");
    QCOMPARE(byText["arial"]["style:font-name"], QString("Arial"));
    QCOMPARE(byText["arial"]["fo:font-size"], QString("12pt"));
    QCOMPARE(byText["slanted"]["fo:font-style"], QString("italic"));
    QCOMPARE(byText["slanted"]["style:text-underline-style"], QString("solid"));
}

QTEST_MAIN(TestResultsForm)
#include "test_results_form.moc"
