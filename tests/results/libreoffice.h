#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace altavan {

// Whether the LibreOffice command line is installed.
inline bool HasLibreOffice()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

// Converts RTF files with LibreOffice into outDir, in one call since each start costs seconds.
// Uses a private profile so no user settings take part. Returns the error text, empty on success.
inline QString ConvertRtfWithLibreOffice(const QStringList& files, const QString& format, const QString& outDir)
{
    QTemporaryDir profile;
    QStringList arguments{QStringLiteral("--headless"),
                          QStringLiteral("-env:UserInstallation=file://") + profile.path(),
                          QStringLiteral("--infilter=Rich Text Format"),
                          QStringLiteral("--convert-to"),
                          format,
                          QStringLiteral("--outdir"),
                          outDir};
    arguments << files;
    QProcess process;
    process.start(QStringLiteral("soffice"), arguments);
    if (!process.waitForFinished(180000) || process.exitCode() != 0) {
        return QStringLiteral("soffice failed: ") + QString::fromUtf8(process.readAllStandardError());
    }
    return QString();
}

// The paragraphs of a text file that LibreOffice wrote as UTF-8 with a byte-order mark.
// Its RTF reader keeps each space of a run of spaces as a six-per-em space plus a space;
// those pairs are read back as the plain spaces they came from.
inline QStringList LibreOfficeParagraphs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("<missing ") + path + QStringLiteral(">")};
    }
    QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        return {QStringLiteral("<no byte-order mark>")};
    }
    QString text = QString::fromUtf8(bytes.mid(3));
    text.replace(QStringLiteral("\u2006 "), QStringLiteral(" "));
    if (text.endsWith('\n')) {
        text.chop(1);
    }
    return text.split('\n');
}

// A stretch of text in a document LibreOffice wrote as flat ODF, with the text properties of
// its style ("fo:font-weight", "fo:color", "style:font-name", "fo:font-size", ...).
struct LibreOfficeSpan {
    QString Text;
    QMap<QString, QString> Properties;
};

// The paragraphs of a flat ODF text document, each as its spans.
inline QList<QList<LibreOfficeSpan>> LibreOfficeSpans(const QString& path)
{
    QList<QList<LibreOfficeSpan>> paragraphs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return paragraphs;
    }
    QMap<QString, QMap<QString, QString>> styles;
    QString style;
    bool inParagraph = false;
    bool inSpan = false;
    QXmlStreamReader xml(&file);
    auto current = [&]() -> LibreOfficeSpan& {
        if (!inSpan && (paragraphs.last().isEmpty() || !paragraphs.last().last().Properties.isEmpty())) {
            paragraphs.last().append(LibreOfficeSpan{});
        }
        return paragraphs.last().last();
    };
    while (!xml.atEnd()) {
        xml.readNext();
        const QString name = xml.qualifiedName().toString();
        if (xml.isStartElement()) {
            if (name == QLatin1String("style:style")) {
                style = xml.attributes().value(QLatin1String("style:name")).toString();
            } else if (name == QLatin1String("style:text-properties") && !style.isEmpty()) {
                for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                    styles[style][attribute.qualifiedName().toString()] = attribute.value().toString();
                }
            } else if (name == QLatin1String("text:p")) {
                paragraphs.append(QList<LibreOfficeSpan>{});
                inParagraph = true;
            } else if (name == QLatin1String("text:span") && inParagraph) {
                const QString spanStyle = xml.attributes().value(QLatin1String("text:style-name")).toString();
                paragraphs.last().append(LibreOfficeSpan{QString(), styles.value(spanStyle)});
                inSpan = true;
            } else if (name == QLatin1String("text:s") && inParagraph) {
                const int count = xml.attributes().value(QLatin1String("text:c")).toInt();
                current().Text += QString(qMax(count, 1), QLatin1Char(' '));
            }
        } else if (xml.isEndElement()) {
            if (name == QLatin1String("style:style")) {
                style.clear();
            } else if (name == QLatin1String("text:p")) {
                inParagraph = false;
            } else if (name == QLatin1String("text:span")) {
                inSpan = false;
            }
        } else if (xml.isCharacters() && inParagraph) {
            current().Text += xml.text().toString();
        }
    }
    return paragraphs;
}

} // namespace altavan
