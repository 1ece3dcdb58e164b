// The smallest Qt Widgets program that shows a line of text in a window of the main window's
// size: what the start-up time and memory of altavan are compared with. Its text makes it load
// the fonts, as every program with a label does.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("minimal"));
    window.resize(938, 600);
    window.show();
    return app.exec();
}
