#include "app/application.h"
#include "app/form1.h"
#include "app/pictures.h"
#include "help/form2.h"
#include "help/form3.h"

#include <QFile>
#include <QImage>
#include <QTest>

using namespace altavan;

namespace {

// A committed picture under packaging/icons, as plain 24-bit pixels.
QImage CommittedPicture(const QString& relativePath)
{
    const QImage image(QStringLiteral(ALTAVAN_SOURCE_DIR "/packaging/icons/") + relativePath);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB888);
}

} // namespace

class TestProgramIcon : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ConfigureApplication(); }

    // Reading a picture file loads Qt's image plugins, a few milliseconds of start-up on
    // every launch: building and showing the windows must read none. Runs first, before the
    // other checks read the committed pictures.
    void StartingReadsNoPicture()
    {
#ifdef Q_OS_LINUX
        {
            TForm1 form1;
            TForm2 form2;
            TForm3 form3;
            form1.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form1));
        }
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(!mapped.isEmpty());
        QVERIFY2(!mapped.contains("/imageformats/"), "an image plugin was loaded");
#else
        QSKIP("reads the process's mappings from /proc");
#endif
    }

    // The window shows the very picture the desktop installs: one 32 x 32 image, no
    // transparency, painted pixel for pixel like the committed one.
    void WindowIconIsTheInstalledPicture()
    {
        const QImage installed = CommittedPicture(QStringLiteral("hicolor/32x32/apps/altavan.png"));
        QVERIFY(!installed.isNull());
        QCOMPARE(installed.size(), QSize(32, 32));

        const QIcon icon = ProgramIcon();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
        const QImage shown = icon.pixmap(32, 32).toImage();
        QVERIFY(!shown.hasAlphaChannel());
        QCOMPARE(shown.convertToFormat(QImage::Format_RGB888), installed);

        TForm1 form;
        QCOMPARE(form.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_RGB888), installed);
    }

    // The Windows icon file carries the same 32 x 32 picture, pixel for pixel.
    void WindowsIconIsTheSamePicture()
    {
        const QImage windowsIcon = CommittedPicture(QStringLiteral("altavan.ico"));
        QVERIFY2(!windowsIcon.isNull(), "altavan.ico does not read as an icon");
        QCOMPARE(windowsIcon, CommittedPicture(QStringLiteral("hicolor/32x32/apps/altavan.png")));
    }
};

QTEST_MAIN(TestProgramIcon)
#include "test_program_icon.moc"
