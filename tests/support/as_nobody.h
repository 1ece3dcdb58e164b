#pragma once

#include <QString>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <csignal>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace altavan {

// The user and group "nobody", whose rights the system checks like anyone's.
inline constexpr uid_t Nobody = 65534;
inline constexpr gid_t NobodyGroup = 65534;

// Runs `work` as the user nobody in a child process and gives the text it returns (an error
// message, empty when it succeeded). `skipped` tells why it could not run as that user, empty
// when it did.
inline QString AsNobody(const std::function<std::string()>& work, QString& skipped)
{
    if (::geteuid() != 0) {
        skipped = "only the super-user can act as another user here";
        return QString();
    }
    int channel[2];
    if (::pipe(channel) != 0) {
        skipped = QString("no pipe: ") + std::strerror(errno);
        return QString();
    }
    const pid_t child = ::fork();
    if (child < 0) {
        skipped = QString("no child process: ") + std::strerror(errno);
        ::close(channel[0]);
        ::close(channel[1]);
        return QString();
    }
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyGroup) != 0 || ::setuid(Nobody) != 0) {
            _exit(2);
        }
        const std::string text = work();
        const bool sent = ::write(channel[1], text.data(), text.size()) == ssize_t(text.size());
        _exit(sent ? 0 : 3);
    }
    ::close(channel[1]);
    QByteArray text;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) != 0) {
        if (got > 0) {
            text.append(buffer, int(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(channel[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        skipped = QString("the child acting as nobody is lost: ") + std::strerror(errno);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        skipped = "the child cannot become the user nobody";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // Fails the comparison of the text.
        return QString("<the child acting as nobody ended with status %1>").arg(status);
    }
    return QString::fromUtf8(text);
}

// The columns folderMode, fileMode and reason (empty when the write succeeds) with the cases
// where an ordinary user's rights decide whether a file may be saved.
inline void OrdinaryUserCases()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QString>("reason");
    // The super-user's file, in a folder where the user may make and remove files: replacing
    // it would change its owner, and the user may not write it.
    QTest::newRow("another's file, open folder") << 0777 << 0644 << "Permission denied";
    // A file everyone may write, in a folder where the user may not make a file beside it.
    QTest::newRow("writable file, closed folder") << 0755 << 0666 << QString();
    // In a shared folder the user may make files but not put one in place of another's.
    QTest::newRow("writable file, shared folder") << 01777 << 0666 << QString();
}

// Runs `work` while the system refuses to write files past `bytes`, as a full disk would;
// whether the limit could be set.
inline bool WithFileSizeLimit(rlim_t bytes, const std::function<void()>& work)
{
    struct rlimit previous {};
    if (::getrlimit(RLIMIT_FSIZE, &previous) != 0) {
        return false;
    }
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = bytes;
    const bool set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    if (set) {
        work();
        ::setrlimit(RLIMIT_FSIZE, &previous);
    }
    std::signal(SIGXFSZ, previousHandler);
    return set;
}

} // namespace altavan
