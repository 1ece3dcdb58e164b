#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// What one run of the lab program gave.
struct LabResult {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs the built altavan-lab with the arguments and waits for it to end; `environment`, when
// given, replaces the test's own; `input`, when given, is the file on its standard input.
inline LabResult RunLab(const QStringList& args, const QString& folder = QString(),
                        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                        const QString& input = QString())
{
    QProcess process;
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    if (!input.isEmpty()) {
        process.setStandardInputFile(input);
    }
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ALTAVAN_LAB_PROGRAM), args);
    LabResult result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Out = process.readAllStandardOutput();
    result.Err = process.readAllStandardError();
    return result;
}

// The test's environment without a display, so that a file alone is the command line's.
inline QProcessEnvironment HeadlessEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    return environment;
}
