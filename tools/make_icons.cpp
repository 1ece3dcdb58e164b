// Paints the program's icon, a particle and its path on black, at every size the desktop and
// Windows builds use, and writes the committed pictures under packaging/icons/:
// hicolor/<n>x<n>/apps/altavan.png and altavan.ico (the 32 x 32 picture in 24-bit colour),
// and altavan-lab.png, the same picture marked with a histogram, for the lab program.
// Built and run by tools/make_icons.sh; run it again only when the picture changes.

#include "app/icon_picture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <cstdio>

namespace altavan {

namespace {

// The sizes of the desktop icon theme; 32 is the one the window and Windows use.
constexpr int IconSizes[] = {16, 32, 48, 64, 128, 256};

// Appends a little-endian 16-bit value.
void PutWord(QByteArray& bytes, quint16 value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char(value >> 8));
}

// Appends a little-endian 32-bit value.
void PutDword(QByteArray& bytes, quint32 value)
{
    PutWord(bytes, quint16(value & 0xFFFF));
    PutWord(bytes, quint16(value >> 16));
}

// A Windows icon file holding one opaque picture as a 24-bit device-independent bitmap.
QByteArray IconFile(const QImage& image)
{
    const int size = image.width();
    const int colourRow = size * 3;                  // a multiple of 4 for the sizes used here
    const int maskRow = ((size + 31) / 32) * 4;      // 1 bit a pixel, rows padded to 32 bits
    const quint32 bitmapBytes = 40 + quint32(size) * (colourRow + maskRow);

    QByteArray bytes;
    PutWord(bytes, 0);          // reserved
    PutWord(bytes, 1);          // type: icon
    PutWord(bytes, 1);          // one picture
    bytes.append(char(size));   // width
    bytes.append(char(size));   // height
    bytes.append(char(0));      // no palette
    bytes.append(char(0));      // reserved
    PutWord(bytes, 1);          // planes
    PutWord(bytes, 24);         // bits per pixel
    PutDword(bytes, bitmapBytes);
    PutDword(bytes, 6 + 16);    // the bitmap follows the directory

    PutDword(bytes, 40);                // header size
    PutDword(bytes, quint32(size));     // width
    PutDword(bytes, quint32(size * 2)); // colour rows plus mask rows
    PutWord(bytes, 1);                  // planes
    PutWord(bytes, 24);                 // bits per pixel
    PutDword(bytes, 0);                 // no compression
    PutDword(bytes, quint32(size) * (colourRow + maskRow));
    PutDword(bytes, 0);
    PutDword(bytes, 0);
    PutDword(bytes, 0);
    PutDword(bytes, 0);
    // Rows run bottom-up, each pixel blue, green, red.
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, y);
            bytes.append(char(qBlue(pixel)));
            bytes.append(char(qGreen(pixel)));
            bytes.append(char(qRed(pixel)));
        }
    }
    // An all-clear mask: every pixel of the picture shows.
    bytes.append(QByteArray(size * maskRow, '\0'));
    return bytes;
}

// The lab program's icon: the program's picture with three green histogram bars in its free
// upper-left corner, so the two entries of the menu tell apart at every size.
QImage PaintLabIcon(int size)
{
    QImage image = PaintIcon(size);
    QPainter painter(&image);
    painter.scale(size / 32.0, size / 32.0);
    const QColor green(0, 200, 80);
    painter.fillRect(QRectF(1, 4, 3, 4), green);
    painter.fillRect(QRectF(5, 1, 3, 7), green);
    painter.fillRect(QRectF(9, 3, 3, 5), green);
    return image;
}

// Writes the bytes to path, creating its folder; false on failure.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes every picture under folder; the process's exit status.
int MakeIcons(const QString& folder)
{
    for (const int size : IconSizes) {
        const QString apps = QStringLiteral("%1/hicolor/%2x%2/apps/").arg(folder).arg(size);
        QDir().mkpath(apps);
        if (!PaintIcon(size).save(apps + QStringLiteral("altavan.png"), "PNG")
            || !PaintLabIcon(size).save(apps + QStringLiteral("altavan-lab.png"), "PNG")) {
            std::fprintf(stderr, "cannot write the pictures in %s\n", qPrintable(apps));
            return 1;
        }
    }
    const QString icoPath = folder + QStringLiteral("/altavan.ico");
    if (!WriteFile(icoPath, IconFile(PaintIcon(32)))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(icoPath));
        return 1;
    }
    return 0;
}

} // namespace

} // namespace altavan

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <icon folder>\n", argv[0]);
        return 2;
    }
    return altavan::MakeIcons(QString::fromLocal8Bit(argv[1]));
}
