#include "app/application.h"
#include "platform/controls.h"
#include "app/form1.h"
#include "results/save_dialog.h"
#include "support/files.h"
#include "support/main_window.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace altavan;

namespace {

// The folder and file names of every case: the program's own proposed name in a Cyrillic folder.
const QString FolderName = QStringLiteral("Результаты опыта");
const QString FileName = QStringLiteral("Частица_273К.doc");
const QByteArray Earlier = "earlier table\n";

// A filesystem of its own, small enough to fill, mounted on a temporary folder.
class SmallFilesystem {
public:
    // Mounts it; Error() tells why not.
    SmallFilesystem()
    {
        if (::mount("tmpfs", Local(Dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
            Reason = QString::fromLocal8Bit(std::strerror(errno));
        else
            Mounted = true;
    }
    // Unmounts it.
    ~SmallFilesystem()
    {
        if (Mounted)
            ::umount2(Local(Dir.path()).constData(), MNT_DETACH);
    }
    // Empty once mounted.
    QString Error() const { return Reason; }
    // Where it is mounted.
    QString Path() const { return Dir.path(); }
    // Makes the filesystem read-only.
    bool MakeReadOnly()
    {
        return ::mount("tmpfs", Local(Dir.path()).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                       "size=64k") == 0;
    }
    // Free blocks.
    qulonglong FreeBlocks() const
    {
        struct statvfs info {};
        return ::statvfs(Local(Dir.path()).constData(), &info) == 0 ? info.f_bfree : 0;
    }

private:
    QTemporaryDir Dir;
    bool Mounted = false;
    QString Reason;
};

} // namespace

class TestSaveFaults : public QObject, public MainWindowFixture {
    Q_OBJECT

private:
    QString ChosenPath;
    QStringList Proposed;

    // Presses "Запись в файл" with `path` chosen in the dialog; returns the box texts shown.
    QStringList Save(const QString& path)
    {
        Boxes.Clear();
        ChosenPath = path;
        Form->Button4->click();
        return Boxes.Seen;
    }

    // Whether the grid was drawn over the dot the test put on a grid crossing.
    bool GridRedrawn() const { return Form->Simulation.Drawing().Trajectory().Pixel(15, 15) == Grey; }

    // The case's folder made under `parent`, with an earlier file of the proposed name in it;
    // false when either cannot be made.
    static bool MakeEarlierFile(const QString& parent, QString& folder, QString& path)
    {
        folder = parent + "/" + FolderName;
        path = folder + "/" + FileName;
        return QDir().mkdir(folder) && Put(path, Earlier);
    }

    // After a failed save: the earlier file as it was, nothing beside it, no grid drawn.
    void VerifyEarlierFileKept(const QString& folder, const QString& path) const
    {
        QCOMPARE(Content(path), Earlier);
        QCOMPARE(Names(folder), QStringList{FileName});
        QVERIFY(!GridRedrawn());
    }

private slots:
    void initTestCase() { ConfigureApplication(); }

    void init()
    {
        SetSaveDialogHook([this](const SaveDialogRequest& request) {
            Proposed << request.ProposedPath;
            return SaveDialogAnswer{ChosenPath, request.SelectedFilter};
        });
        QVERIFY(Open());
        // Long enough to fill the small filesystem many times over.
        QString table = QStringLiteral("Таблица 1.\nЗначения перемещения частицы\n");
        for (int i = 0; i < 20000; ++i)
            table += QStringLiteral("  5,%1\n").arg(i % 100);
        Form->RichEdit1->setPlainText(table);
        // A black dot on a grid crossing: the grid drawn after a save turns it grey.
        Form->Simulation.Drawing().MarkTrajectoryPoint(15, 15);
        QVERIFY(!GridRedrawn());
        Proposed.clear();
    }

    void cleanup()
    {
        Close();
        SetSaveDialogHook({});
    }

    void FullDiskKeepsTheEarlierFile();
    void DeviceThatIsAlwaysFullStaysADevice();
    void ReadOnlyFilesystemKeepsTheEarlierFile();
    void ReadOnlyFolderKeepsTheEarlierFile();
    void MissingFolderIsNotCreated();
    void CyrillicPathIsWrittenAndReplaced();
};

void TestSaveFaults::FullDiskKeepsTheEarlierFile()
{
    SmallFilesystem disk;
    if (!disk.Error().isEmpty())
        QSKIP(qPrintable("a small filesystem cannot be mounted here: " + disk.Error()));
    QString folder;
    QString path;
    QVERIFY(MakeEarlierFile(disk.Path(), folder, path));
    const qulonglong freeBefore = disk.FreeBlocks();

    QCOMPARE(Save(path), QStringList{"Error|Failed to Save Stream."});
    // The part that was written is gone again: nothing beside the file, the space free.
    VerifyEarlierFileKept(folder, path);
    QCOMPARE(disk.FreeBlocks(), freeBefore);
    // The dialog proposes the chosen path next time, although the save failed.
    ChosenPath.clear();
    Form->Button4->click();
    QCOMPARE(Proposed.last(), path);
}

void TestSaveFaults::DeviceThatIsAlwaysFullStaysADevice()
{
    // A node of the device behind /dev/full, made where no one else depends on it.
    QTemporaryDir dir;
    const QString path = dir.filePath(FileName);
    if (::mknod(Local(path).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        QSKIP(qPrintable("device nodes cannot be made here: " + QString::fromLocal8Bit(std::strerror(errno))));

    QCOMPARE(Save(path), QStringList{"Error|Failed to Save Stream."});
    struct stat info {};
    QCOMPARE(::lstat(Local(path).constData(), &info), 0);
    QVERIFY2(S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 7), "the device was replaced by a file");
    QCOMPARE(Names(dir.path()), QStringList{FileName});
    QVERIFY(!GridRedrawn());
}

void TestSaveFaults::ReadOnlyFilesystemKeepsTheEarlierFile()
{
    SmallFilesystem disk;
    if (!disk.Error().isEmpty())
        QSKIP(qPrintable("a small filesystem cannot be mounted here: " + disk.Error()));
    QString folder;
    QString path;
    QVERIFY(MakeEarlierFile(disk.Path(), folder, path));
    QVERIFY(disk.MakeReadOnly());

    QCOMPARE(Save(path), QStringList{"Error|Cannot create file \"" + path + "\". Read-only file system."});
    VerifyEarlierFileKept(folder, path);
}

void TestSaveFaults::ReadOnlyFolderKeepsTheEarlierFile()
{
    QTemporaryDir dir;
    QString folder;
    QString path;
    QVERIFY(MakeEarlierFile(dir.path(), folder, path));
    QCOMPARE(::chmod(Local(folder).constData(), 0555), 0);

    // The super-user may write into any folder; the save then runs as an ordinary user, whose
    // rights the system checks as it would for anyone.
    const bool asRoot = ::geteuid() == 0;
    const uid_t nobody = 65534;
    if (asRoot) {
        QCOMPARE(::chmod(Local(dir.path()).constData(), 0755), 0);
        if (::seteuid(nobody) != 0)
            QSKIP("running as root, and the save cannot be made as an ordinary user here");
    }
    const QStringList boxes = Save(path);
    if (asRoot)
        QCOMPARE(::seteuid(0), 0);
    QCOMPARE(::chmod(Local(folder).constData(), 0755), 0);

    QCOMPARE(boxes, QStringList{"Error|Cannot create file \"" + path + "\". Permission denied."});
    VerifyEarlierFileKept(folder, path);
}

void TestSaveFaults::MissingFolderIsNotCreated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(FolderName) + "/" + FileName;
    QCOMPARE(Save(path), QStringList{"Error|Cannot create file \"" + path + "\". No such file or directory."});
    QCOMPARE(Names(dir.path()), QStringList{});
    QVERIFY(!GridRedrawn());
}

void TestSaveFaults::CyrillicPathIsWrittenAndReplaced()
{
    QTemporaryDir dir;
    QString folder;
    QString path;
    QVERIFY(MakeEarlierFile(dir.path(), folder, path));

    QCOMPARE(Save(path), QStringList{});
    QCOMPARE(Names(folder), QStringList{FileName});
    const QByteArray written = Content(path);
    QVERIFY(written.startsWith("{\\rtf1"));
    // "Таблица 1." as code page 1251 escapes, and the last value line of the box.
    QVERIFY(written.contains("\\'d2\\'e0\\'e1\\'eb\\'e8\\'f6\\'e0 1.\\par"));
    QVERIFY(written.contains("  5,99\\par"));
    QVERIFY(GridRedrawn());
}

QTEST_MAIN(TestSaveFaults)
#include "test_save_faults.moc"
