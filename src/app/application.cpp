#include "app/application.h"

#include "app/form1.h"
#include "help/form2.h"
#include "help/form3.h"

#include <QApplication>
#include <QProxyStyle>

namespace altavan {

namespace {

// Hints wake up after the pointer has rested 500 ms.
class HintStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 500;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void ConfigureApplication()
{
    QApplication::setStyle(new HintStyle);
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
