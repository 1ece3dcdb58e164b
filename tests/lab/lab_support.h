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
// given, replaces the test's own.
inline LabResult RunLab(const QStringList& args, const QString& folder = QString(),
                        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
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
