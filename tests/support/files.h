#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace altavan {

// The whole content of a file, or "<missing>".
inline QByteArray Content(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Creates (or replaces) a file with the given content; call through QVERIFY.
inline bool Put(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Every name in a folder, hidden ones, devices and dangling links included, sorted.
inline QStringList Names(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A path as the system calls take it.
inline QByteArray Local(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace altavan
