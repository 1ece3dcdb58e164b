#include "platform/errors.h"
#include "results/safe_save.h"

#include "support/thrown.h"

#include <QtTest>

#include <csignal>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace altavan;

namespace {

// The whole content of a file, or "<missing>".
QByteArray Content(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return file.readAll();
}

// Creates a file with the given content.
void Put(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// The names in a folder, hidden ones included.
QStringList Names(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::Dirs, QDir::Name);
}

// The message of the error that saving raises, empty when it succeeds.
QString SaveError(const QString& path, const std::string& bytes)
{
    return ThrownText<PlatformError>([&] { SaveFileSafely(path.toStdString(), bytes); });
}

} // namespace

class TestSafeSave : public QObject {
    Q_OBJECT

private slots:
    void WritesANewFile();
    void ReplacesAnExistingFileKeepingItsMode();
    void CreationErrorsNameTheFullPath_data();
    void CreationErrorsNameTheFullPath();
    void ReadOnlyFileStaysUnchanged();
    void FailureMidwayLeavesTheEarlierFile();
};

void TestSafeSave::WritesANewFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8("Частица_273К.doc"));
    QCOMPARE(SaveError(path, "{\\rtf1 x}"), QString());
    QCOMPARE(Content(path), QByteArray("{\\rtf1 x}"));
    QCOMPARE(Names(dir.path()), QStringList{QString::fromUtf8("Частица_273К.doc")});
}

void TestSafeSave::ReplacesAnExistingFileKeepingItsMode()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("table.doc");
    Put(path, QByteArray(5000, 'a'));
    QCOMPARE(::chmod(path.toLocal8Bit().constData(), 0640), 0);
    QCOMPARE(SaveError(path, "short"), QString());
    QCOMPARE(Content(path), QByteArray("short"));
    struct stat info {};
    QCOMPARE(::stat(path.toLocal8Bit().constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    QCOMPARE(Names(dir.path()), QStringList{"table.doc"});
}

void TestSafeSave::CreationErrorsNameTheFullPath_data()
{
    QTest::addColumn<QString>("relativeTarget");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "missing/table.doc" << "No such file or directory";
    QTest::newRow("folder in the way") << "folder" << "Is a directory";
    QTest::newRow("file used as folder") << "plain.txt/table.doc" << "Not a directory";
}

void TestSafeSave::CreationErrorsNameTheFullPath()
{
    QFETCH(QString, relativeTarget);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    Put(dir.filePath("plain.txt"), "keep");
    const QStringList before = Names(dir.path());

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString error = SaveError(relativeTarget, "x");
    QVERIFY(QDir::setCurrent(previous));

    QCOMPARE(error, "Cannot create file \"" + dir.filePath(relativeTarget) + "\". " + reason);
    QCOMPARE(Names(dir.path()), before);
    QCOMPARE(Content(dir.filePath("plain.txt")), QByteArray("keep"));
}

void TestSafeSave::ReadOnlyFileStaysUnchanged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("table.doc");
    Put(path, "earlier table");
    QCOMPARE(::chmod(path.toLocal8Bit().constData(), 0444), 0);
    QCOMPARE(SaveError(path, "new table"), "Cannot create file \"" + path + "\". Permission denied");
    QCOMPARE(Content(path), QByteArray("earlier table"));
    QCOMPARE(Names(dir.path()), QStringList{"table.doc"});
}

void TestSafeSave::FailureMidwayLeavesTheEarlierFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("table.doc");
    Put(path, "earlier table");

    // A file size limit makes the system refuse the write past 4 KiB, as a full disk would.
    struct rlimit previous {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString error = SaveError(path, std::string(100000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(error, QString("Failed to Save Stream"));
    QCOMPARE(Content(path), QByteArray("earlier table"));
    QCOMPARE(Names(dir.path()), QStringList{"table.doc"});
}

QTEST_APPLESS_MAIN(TestSafeSave)
#include "test_safe_save.moc"
