#include "lab/window/application.h"

#include "lab/window/lab_window.h"
#include "platform/guard.h"
#include "platform/qt_translations.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <clocale>
#include <vector>

namespace altavan {

std::optional<int> RunLabWindow([[maybe_unused]] int argc, char** argv, const char* file)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt aborts when no platform starts, and an X display named but not answering is common
    // (a closed session, a forwarded display gone); offscreen, tried last, always starts and
    // so tells that no screen answered. With neither display nor platform named there is none.
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty()) {
        QByteArrayList named;
        if (!qgetenv("DISPLAY").isEmpty()) {
            named.append("xcb");
        }
        if (!qgetenv("WAYLAND_DISPLAY").isEmpty()) {
            named.append("wayland");
        }
        if (named.isEmpty()) {
            return std::nullopt;
        }
        platforms = named.join(';');
    }
    platforms.append(";offscreen");
    QByteArray platformOption("-platform");
    std::vector<char*> arguments{argv[0], platformOption.data(), platforms.data(), nullptr};
    int count = 3;
    // The platforms that fail say so on standard error; the command line speaks for itself,
    // unless Qt's plugins are being debugged (QT_DEBUG_PLUGINS), when their reasons are wanted.
    const bool quiet = qEnvironmentVariableIntValue("QT_DEBUG_PLUGINS") == 0;
    const QtMessageHandler previous =
        quiet ? qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}) : nullptr;
    std::optional<QApplication> application(std::in_place, count, arguments.data());
    if (quiet) {
        qInstallMessageHandler(previous);
    }
    const QString platform = QGuiApplication::platformName();
    // Offscreen or minimal: a window there could never be seen nor closed.
    if (platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal")) {
        // The application set the user's locale; the command line runs in the C locale, as
        // when no application was made.
        application.reset();
        std::setlocale(LC_ALL, "C");
        return std::nullopt;
    }
#else
    std::optional<QApplication> application(std::in_place, argc, argv);
#endif
    LoadQtRussianTranslations(*application);
    LabWindow window;
    window.show();
    if (file != nullptr) {
        // Once the loop runs, so that the window is up behind a box the file may bring.
        const QString path = QFile::decodeName(file);
        QTimer::singleShot(0, &window, [&window, path] { Guard([&window, path] { window.OpenFile(path); }); });
    }
    return application->exec();
}

} // namespace altavan
