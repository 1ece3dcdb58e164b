#include "help/help_widgets.h"

#include "help/help_texts.h"

#include <QLabel>
#include <QPushButton>

namespace altavan {

QFont HelpFont(const QString& face, int pixelHeight, bool bold, bool italic)
{
    QFont font(face);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QString LabelText(const char* text)
{
    QString shown = QString::fromUtf8(text);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void SetLabelText(QLabel* label, const char* text)
{
    label->setText(LabelText(text));
    label->adjustSize();
}

QLabel* MakeHelpLabel(QWidget* parent, int left, int top, const QFont& font, const QColor& color,
                      const char* text)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setFont(font);
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    label->move(left, top);
    // Left unsized: Qt sizes a widget never resized to its contents when it is first shown, so
    // building the hidden help windows at start-up loads none of their fonts.
    label->setText(LabelText(text));
    return label;
}

QPushButton* MakeOkButton(QWidget* parent, int left, int top)
{
    auto* button = new QPushButton(QString::fromUtf8(OkCaption), parent);
    button->setGeometry(left, top, 55, 30);
    button->setFont(HelpFont(QStringLiteral("Times New Roman"), 16, true, true));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(QString::fromUtf8(OkHint));
    // Hints of the program stay up for 2.5 s.
    button->setToolTipDuration(2500);
    button->setFocusPolicy(Qt::StrongFocus);
    // Enter presses the button as Space does, in a plain window as in a dialog.
    button->setAutoDefault(true);
    button->setDefault(true);
    return button;
}

void MakeWhite(QWidget* window)
{
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

} // namespace altavan
