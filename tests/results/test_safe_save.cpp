/*
 * Tests SaveFileSafely on a real file system: writing a new file, replacing one, and failing. A
 * replaced file must keep its content type, permission bits, owner and group, and writing through
 * a hard or symbolic link must change the file it names. After any failure the earlier content
 * must remain and the folder must hold the same names, so no partial or temporary file is left
 * behind. Errors come through PlatformError: creation failures read "Cannot create file" with the
 * absolute path and the system reason, while a failed write reads "Failed to Save Stream". Some
 * cases run as the user nobody in a child process and are skipped when that user cannot be used.
 */
#include "platform/errors.h"
#include "results/safe_save.h"

#include "support/as_nobody.h"
#include "support/files.h"
#include "support/thrown.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace altavan;

namespace {

// The message of the error that saving raises, empty when it succeeds.
QString SaveError(const QString& path, const std::string& bytes)
{
    return ThrownText<PlatformError>([&] { SaveFileSafely(path.toStdString(), bytes); });
}

// Saves as the user nobody in a child process. Returns the error text (empty when saved);
// `skipped` tells why the save could not be made as that user, empty when it was.
QString SaveErrorAsNobody(const QString& path, const std::string& bytes, QString& skipped)
{
    // The path is converted to a local std::string before AsNobody runs, and the child returns its
    // error as text, so no exception escapes the other process.
    const std::string local = Local(path).toStdString();
    return AsNobody(
        [&] {
            try {
                SaveFileSafely(local, bytes);
            } catch (const PlatformError& thrown) {
                return std::string(thrown.what());
            }
            return std::string();
        },
        skipped);
}

// The owner, group and permission bits of a file (following links); -1 each when missing.
struct Owned {
    // long long holds both the uid_t/gid_t values and the -1 that marks a file stat could not
    // reach.
    long long Owner = -1;
    long long Group = -1;
    long long Mode = -1;
};

Owned Ownership(const QString& path)
{
    struct stat info {};
    if (::stat(Local(path).constData(), &info) != 0) {
        return Owned{};
    }
    // The 07777 mask keeps the set-user-id, set-group-id and sticky bits along with rwx, so the
    // test with mode 06750 can check them.
    return Owned{info.st_uid, info.st_gid, info.st_mode & 07777};
}

} // namespace

class TestSafeSave : public QObject {
    Q_OBJECT

private slots:
    void WritesANewFile();
    void ReplacesAnExistingFileKeepingItsMode_data();
    void ReplacesAnExistingFileKeepingItsMode();
    void CreationErrorsNameTheFullPath_data();
    void CreationErrorsNameTheFullPath();
    void ReadOnlyFileStaysUnchanged();
    void FailureMidwayLeavesTheEarlierFile();
    void OrdinaryUserSavesWhereTheSystemLetsThemWrite_data();
    void OrdinaryUserSavesWhereTheSystemLetsThemWrite();
    void SavesThroughEveryNameOfTheFile_data();
    void SavesThroughEveryNameOfTheFile();
};

void TestSafeSave::WritesANewFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8("Частица_273К.doc"));
    QCOMPARE(SaveError(path, "{\\rtf1 x}"), QString());
    QCOMPARE(Content(path), QByteArray("{\\rtf1 x}"));
    QCOMPARE(Names(dir.path()), QStringList{QString::fromUtf8("Частица_273К.doc")});
}

void TestSafeSave::ReplacesAnExistingFileKeepingItsMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("owner and group read") << 0640;
    // Giving a file its owner clears these bits, so they must survive that step.
    QTest::newRow("set-user-id and set-group-id") << 06750;
}

void TestSafeSave::ReplacesAnExistingFileKeepingItsMode()
{
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath("table.doc");
    // 5000 bytes are replaced with five, so any tail of the old content left after the save would
    // show up in Content.
    QVERIFY(Put(path, QByteArray(5000, 'a')));
    // Where the process may give files away, the replaced file's owner and group stay too.
    if (::geteuid() == 0) {
        // Only root can chown, and giving the file to nobody makes its owner differ from the
        // saving process, so keeping the owner is really tested.
        QCOMPARE(::chown(Local(path).constData(), Nobody, NobodyGroup), 0);
    }
    QCOMPARE(::chmod(Local(path).constData(), mode_t(mode)), 0);
    const Owned before = Ownership(path);

    QCOMPARE(SaveError(path, "short"), QString());
    QCOMPARE(Content(path), QByteArray("short"));
    const Owned after = Ownership(path);
    QCOMPARE(after.Mode, (long long)mode);
    QCOMPARE(after.Owner, before.Owner);
    QCOMPARE(after.Group, before.Group);
    // A single name in the folder shows that no temporary file was left beside the target.
    QCOMPARE(Names(dir.path()), QStringList{"table.doc"});
}

void TestSafeSave::CreationErrorsNameTheFullPath_data()
{
    QTest::addColumn<QString>("relativeTarget");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "missing/table.doc" << "No such file or directory";
    QTest::newRow("folder in the way") << "folder" << "Is a directory";
    QTest::newRow("file used as folder") << "plain.txt/table.doc" << "Not a directory";
    // A new file would replace the link.
    QTest::newRow("link to nothing") << "dangling.doc" << "No such file or directory";
    QTest::newRow("loop of links") << "loop.doc" << "Too many levels of symbolic links";
}

void TestSafeSave::CreationErrorsNameTheFullPath()
{
    QFETCH(QString, relativeTarget);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY(Put(dir.filePath("plain.txt"), "keep"));
    QCOMPARE(::symlink("gone/table.doc", Local(dir.filePath("dangling.doc")).constData()), 0);
    QCOMPARE(::symlink("loop.doc", Local(dir.filePath("loop.doc")).constData()), 0);
    const QStringList before = Names(dir.path());

    const QString previous = QDir::currentPath();
    // Changing the current folder makes the relative target resolve inside the temporary folder;
    // the error must still show the absolute path.
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString error = SaveError(relativeTarget, "x");
    // The previous folder is restored before any QCOMPARE, since a failed comparison returns from
    // the test and would leave the process in a folder about to be deleted.
    QVERIFY(QDir::setCurrent(previous));

    QCOMPARE(error, "Cannot create file \"" + dir.filePath(relativeTarget) + "\". " + reason);
    QCOMPARE(Names(dir.path()), before);
    QCOMPARE(Content(dir.filePath("plain.txt")), QByteArray("keep"));
}

void TestSafeSave::ReadOnlyFileStaysUnchanged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("table.doc");
    QVERIFY(Put(path, "earlier table"));
    QCOMPARE(::chmod(Local(path).constData(), 0444), 0);
    // Read-only permissions alone block the save; the failure comes at creation, with the usual
    // message.
    QCOMPARE(SaveError(path, "new table"), "Cannot create file \"" + path + "\". Permission denied");
    QCOMPARE(Content(path), QByteArray("earlier table"));
    QCOMPARE(Names(dir.path()), QStringList{"table.doc"});
}

void TestSafeSave::FailureMidwayLeavesTheEarlierFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("table.doc");
    QVERIFY(Put(path, "earlier table"));

    QString error;
    // The system refuses the write past 4 KiB, as a full disk would.
    QVERIFY(WithFileSizeLimit(4096, [&] { error = SaveError(path, std::string(100000, 'x')); }));

    // A write failure gives this fixed message, unlike the creation errors, which name the path
    // and the reason.
    QCOMPARE(error, QString("Failed to Save Stream"));
    QCOMPARE(Content(path), QByteArray("earlier table"));
    QCOMPARE(Names(dir.path()), QStringList{"table.doc"});
}

void TestSafeSave::OrdinaryUserSavesWhereTheSystemLetsThemWrite_data()
{
    // OrdinaryUserCases supplies the folderMode, fileMode and reason columns; an empty reason
    // means the save must succeed.
    OrdinaryUserCases();
}

void TestSafeSave::OrdinaryUserSavesWhereTheSystemLetsThemWrite()
{
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("table.doc");
    QVERIFY(Put(path, "earlier table"));
    QCOMPARE(::chmod(Local(path).constData(), mode_t(fileMode)), 0);
    QCOMPARE(::chmod(Local(dir.path()).constData(), mode_t(folderMode)), 0);
    const Owned before = Ownership(path);

    QString skipped;
    const QString error = SaveErrorAsNobody(path, "new table", skipped);
    // The folder is made usable again before any skip or comparison, which might return early, so
    // the temporary folder can still be removed.
    QCOMPARE(::chmod(Local(dir.path()).constData(), 0700), 0);
    if (!skipped.isEmpty()) {
        QSKIP(qPrintable(skipped));
    }

    if (reason.isEmpty()) {
        QCOMPARE(error, QString());
        QCOMPARE(Content(path), QByteArray("new table"));
    } else {
        QCOMPARE(error, "Cannot create file \"" + path + "\". " + reason);
        QCOMPARE(Content(path), QByteArray("earlier table"));
    }
    const Owned after = Ownership(path);
    // Owner, group and mode are compared whether the save failed or succeeded, so a save by nobody
    // must keep the original owner's metadata.
    QCOMPARE(after.Owner, before.Owner);
    QCOMPARE(after.Group, before.Group);
    QCOMPARE(after.Mode, before.Mode);
    QCOMPARE(Names(dir.path()), QStringList{"table.doc"});
}

void TestSafeSave::SavesThroughEveryNameOfTheFile_data()
{
    QTest::addColumn<bool>("symbolic");
    QTest::newRow("second hard link") << false;
    QTest::newRow("symbolic link into another folder") << true;
}

void TestSafeSave::SavesThroughEveryNameOfTheFile()
{
    QFETCH(bool, symbolic);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("kept"));
    const QString file = dir.filePath("kept/table.doc");
    const QString name = dir.filePath("other name.doc");
    QVERIFY(Put(file, "earlier table"));
    if (symbolic) {
        // The link target is relative to the link's own folder, so the symbolic link points into
        // "kept" from the parent folder.
        QCOMPARE(::symlink("kept/table.doc", Local(name).constData()), 0);
    } else {
        QCOMPARE(::link(Local(file).constData(), Local(name).constData()), 0);
    }

    QCOMPARE(SaveError(name, "new table"), QString());
    QCOMPARE(Content(file), QByteArray("new table"));
    QCOMPARE(Content(name), QByteArray("new table"));
    struct stat info {};
    QCOMPARE(::lstat(Local(name).constData(), &info), 0);
    // lstat does not follow links: the name must still be a link when symbolic and a plain file
    // for the hard link, so the save wrote through the name instead of replacing it.
    QCOMPARE(S_ISLNK(info.st_mode), symbolic);
    // Both folders are checked so that no temporary file is left next to either the name used or
    // the file it points to.
    QCOMPARE(Names(dir.path()), (QStringList{"kept", "other name.doc"}));
    QCOMPARE(Names(dir.filePath("kept")), QStringList{"table.doc"});
}

QTEST_APPLESS_MAIN(TestSafeSave)
#include "test_safe_save.moc"
