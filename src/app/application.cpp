#include "app/application.h"

#include "app/form1.h"
#include "help/form2.h"
#include "help/form3.h"
#include "platform/qt_translations.h"

#include <QApplication>
#include <QMenuBar>
#include <QProxyStyle>
#include <QSettings>
#include <QTemporaryDir>

namespace altavan {

namespace {

// The program's style: the platform's, with hints waking up after the pointer has rested 500 ms.
class ProgramStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 500;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override
    {
        // The menu bar's overflow button never shows, the main window being of fixed size and
        // its menu short; its picture would be read from a file, loading Qt's image plugins,
        // a few milliseconds of start-up.
        if (icon == SP_ToolBarHorizontalExtensionButton && qobject_cast<const QMenuBar*>(widget))
            return QIcon();
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

} // namespace

void ConfigureApplication()
{
    QApplication::setStyle(new ProgramStyle);
    QApplication::setApplicationVersion(QStringLiteral(ALTAVAN_FILE_VERSION));
}

int RunApplication(int argc, char* argv[])
{
    // Qt's file dialog keeps its history, last folder and view in the user's settings and reads
    // them back at the next start; the program keeps no state between starts, so Qt's settings
    // live in a folder of this start only, removed at the end.
    // Where no such folder can be made, they go nowhere: no folder can be made under /dev/null.
    const QTemporaryDir settings;
    const QString folder = settings.isValid() ? settings.path() : QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QApplication application(argc, argv);
    LoadQtRussianTranslations(application);
    ConfigureApplication();
    TForm1 form1;
    TForm2 form2;
    TForm3 form3;
    form1.show();
    return QApplication::exec();
}

} // namespace altavan
