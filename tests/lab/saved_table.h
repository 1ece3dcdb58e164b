#pragma once

#include "lab/io/table/table_reader.h"
#include "results/value_text.h"

#include <QFile>
#include <QString>
#include <QtTest>

#include <string>
#include <vector>

// Step lengths in pixels: the examples whose last hundredth the extended arithmetic decides, a
// zero and a negative draw, and a run of ordinary lengths.
inline std::vector<double> StepLengths()
{
    std::vector<double> lengths{80, 76, 71, 84, 3, 6, 7, 0, 1, -3, 20, 60};
    for (int d = 55; d <= 95; d += 2) {
        lengths.push_back(d);
    }
    return lengths;
}

// The value lines of the lengths at scale 5, as the main program records them.
inline std::string ValueLines(const std::string& separator)
{
    std::string lines;
    for (const double d : StepLengths()) {
        lines += altavan::ValueLine(d, 5, separator);
    }
    return lines;
}

// The values in µm that the table shows, read with Qt's own conversion.
inline std::vector<double> ShownValues()
{
    std::vector<double> values;
    for (const double d : StepLengths()) {
        values.push_back(QString::fromStdString(altavan::ValueText(d, 5, ".")).toDouble());
    }
    return values;
}

// Writes bytes to a file.
inline void Put(const QString& path, const std::string& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// The table read from a file; a refusal leaves its message in `error`.
inline altavan::SavedTable ReadTable(const QString& path, QString& error)
{
    try {
        return altavan::ReadTableFile(path.toStdString());
    } catch (const altavan::TableError& refusal) {
        error = QString::fromUtf8(refusal.what());
        return {};
    }
}
