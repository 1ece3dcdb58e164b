#include "app/application.h"

#include "app/form1.h"
#include "help/form2.h"
#include "help/form3.h"

#include <QApplication>
#include <QMenuBar>
#include <QProxyStyle>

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
    QApplication application(argc, argv);
    ConfigureApplication();
    TForm1 form1;
    TForm2 form2;
    TForm3 form3;
    form1.show();
    return QApplication::exec();
}

} // namespace altavan
