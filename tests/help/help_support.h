#pragma once

#include "app/form1.h"
#include "help/form2.h"
#include "help/form3.h"

#include <QTest>

namespace altavan {

// Builds the three windows as the program does and shows the main one; call through QVERIFY.
inline bool OpenProgramWindows()
{
    new TForm1;
    new TForm2;
    new TForm3;
    Form1->show();
    return QTest::qWaitForWindowActive(Form1);
}

// Ends any run and deletes the three windows.
inline void CloseProgramWindows()
{
    Form1->SetRunning(false);
    delete Form3;
    delete Form2;
    delete Form1;
}

} // namespace altavan
