#include "app/application.h"
#include "platform/controls.h"
#include "app/form1.h"
#include "help/form2.h"
#include "help/form3.h"
#include "platform/opener.h"
#include "support/files.h"
#include "support/main_window.h"
#include "support/real_menu.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace altavan;

class TestDocumentEntries : public QObject, public MainWindowFixture {
    Q_OBJECT

private:
    QStringList Opened;
    QString StartDir;

private slots:
    void initTestCase()
    {
        ConfigureApplication();
        StartDir = QDir::currentPath();
    }

    void init()
    {
        Opened.clear();
        SetOpenerHook([this](const QString& path) { Opened << path; });
        QVERIFY(Open(HelpWindows));
    }

    void cleanup()
    {
        QDir::setCurrent(StartDir);
        Close();
        SetOpenerHook({});
    }

    void Entries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("running");
        const QList<QPair<const char*, const char*>> entries = {
            {"N11", "Spravka_viscosity_water_air.doc"}, {"xls1", "Spravka_viscosity_water_air.xls"},
            {"N8", "Altavan.doc"},  {"N7", "Kvartonsky.doc"},
            {"N9", "Mertal.doc"},   {"N10", "uprav.doc"}};
        for (const auto& [entry, file] : entries) {
            QTest::addRow("%s idle", entry) << entry << file << false;
            QTest::addRow("%s during a run", entry) << entry << file << true;
        }
    }

    // Each entry asks once for its file under the current directory of the moment, whether the
    // file is there or not, reports nothing and changes nothing, also during a run.
    void Entries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, file);
        QFETCH(bool, running);
        QTemporaryDir withFiles;
        QTemporaryDir without;
        QVERIFY(withFiles.isValid() && without.isValid());
        QVERIFY(QDir(withFiles.path()).mkdir(QStringLiteral("FILES")));
        QVERIFY(Put(withFiles.filePath(QStringLiteral("FILES/") + file), QByteArray()));

        Form1->SetRunning(running);
        Form1->Label15->setText(QStringLiteral("4"));
        Form1->RichEdit1->setPlainText(QStringLiteral("  5,6"));
        Form1->Edit1->setFocus();
        const QMap<QString, QAction*> items = {{"N11", Form1->N11}, {"xls1", Form1->xls1}, {"N8", Form1->N8},
                                               {"N7", Form1->N7},   {"N9", Form1->N9},     {"N10", Form1->N10}};
        QAction* item = items.value(entry);
        QVERIFY(item);

        QDir::setCurrent(withFiles.path());
        item->trigger();
        QDir::setCurrent(without.path());
        item->trigger();

        QCOMPARE(Opened, QStringList({QDir(withFiles.path()).absoluteFilePath(QStringLiteral("FILES/") + file),
                                      QDir(without.path()).absoluteFilePath(QStringLiteral("FILES/") + file)}));
        QVERIFY(Boxes.Seen.isEmpty());
        QCOMPARE(Form1->IsRunning(), running);
        QCOMPARE(Form1->Label15->text(), QStringLiteral("4"));
        QCOMPARE(Form1->RichEdit1->toPlainText(), QStringLiteral("  5,6"));
        QVERIFY(!Form2->isVisible());
        QVERIFY(!Form3->isVisible());
        QVERIFY(QApplication::activeWindow() == Form1);
        QVERIFY(Form1->Edit1->hasFocus());
    }

    // A document chosen with the mouse in the real menu is handed on, and the caret stays in the
    // box the user had clicked into, nothing selected.
    void EntryChosenInTheRealMenuKeepsTheFocus()
    {
        QTest::mouseClick(Form1->Edit3, Qt::LeftButton);
        QVERIFY(OpenFromMenuBar(Form1, Form1->N1));
        QTest::mouseClick(Form1->N1, Qt::LeftButton, Qt::NoModifier, Form1->N1->actionGeometry(Form1->N8).center());
        QTRY_VERIFY(!Form1->N1->isVisible());
        QCOMPARE(Opened, QStringList{QDir::current().absoluteFilePath(QStringLiteral("FILES/Altavan.doc"))});
        QVERIFY(FocusBackAfterMenu(Form1));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Form1->Edit3));
        QVERIFY(Form1->Edit3->selectedText().isEmpty());
        QVERIFY(Boxes.Seen.isEmpty());
    }

    // Inside a real run's pause: the document is asked for and the run goes on.
    void EntryDuringARealRun()
    {
        RecordPauses();
        OnPause = [this] {
            if (Pauses.size() == 2)
                Form1->N8->trigger();
            if (Pauses.size() == 3)
                Form1->SetRunning(false);
        };
        Form1->Button1->click();
        QCOMPARE(Pauses.size(), size_t(3));
        QCOMPARE(Form1->Simulation.MoveCount(), 3);
        QCOMPARE(Opened, QStringList{QDir::current().absoluteFilePath(QStringLiteral("FILES/Altavan.doc"))});
        QVERIFY(Boxes.Seen.isEmpty());
    }
};

QTEST_MAIN(TestDocumentEntries)
#include "test_document_entries.moc"
