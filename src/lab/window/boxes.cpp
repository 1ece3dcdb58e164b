#include "lab/window/boxes.h"

#include "lab/report/csv.h"

#include <QCheckBox>
#include <QHBoxLayout>

#include <cstring>

namespace altavan {

namespace {

// What each kind lets through besides backspace and Enter. The lab's own decimals take a point
// as well as a comma: its readers take both, and a point dropped would silently turn "0.5" into
// "05".
const char* Accepted(Quantity kind)
{
    switch (kind) {
    case Quantity::Count:
    case Quantity::Seed:
    case Quantity::ProgramTemperature:
    case Quantity::ProgramInterval:
    case Quantity::ProgramScale:
        return "0123456789";
    case Quantity::Positive:
    case Quantity::NonNegative:
        return "0123456789,.";
    case Quantity::PositiveOrAuto:
        // The letters of "авто" in either case as the boxes' keys come (Windows-1251), and of "auto".
        return "0123456789,.autoAUTO\xE0\xE2\xF2\xEE\xC0\xC2\xD2\xCE";
    case Quantity::Signed:
        return "0123456789,.-";
    case Quantity::Exponent:
        return "0123456789,.-e";
    case Quantity::ProgramRadius:
        return "0123456789,";
    case Quantity::ProgramViscosity:
        return "0123456789,-e";
    }
    return "";
}

// The boxes' width on the window's pages and in the dialog.
constexpr int BoxWidth = 150;

} // namespace

QuantityBox::QuantityBox(Quantity kind, QWidget* parent) : EditBox(parent)
{
    OnKeyPress = [this, accepted = Accepted(kind)](char& key) {
        if (key == '\b') {
            return;
        }
        if (key == '\r') {
            Enter();
            return;
        }
        if (key == 0 || std::strchr(accepted, key) == nullptr) {
            key = 0;
        }
    };
}

void QuantityBox::SetEnterTarget(QWidget* next)
{
    EnterTarget = next;
}

void QuantityBox::Enter()
{
    if (EnterTarget) {
        EnterTarget->setFocus(Qt::OtherFocusReason);
        return;
    }
    // On to the next control as Tab would go.
    QWidget* next = nextInFocusChain();
    while (next != this && !(next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus))) {
        next = next->nextInFocusChain();
    }
    next->setFocus(Qt::TabFocusReason);
}

QuantityBox* MakeBox(Quantity kind, const QString& name, const QString& hint, const QString& text, QWidget* parent)
{
    auto* box = new QuantityBox(kind, parent);
    box->setObjectName(name);
    box->setFont(TimesFont(15, false, false));
    box->setText(text);
    box->setToolTip(hint);
    box->setFixedWidth(BoxWidth);
    return box;
}

void LeadEnter(const std::vector<QWidget*>& order)
{
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        if (auto* box = qobject_cast<QuantityBox*>(order[i])) {
            box->SetEnterTarget(order[i + 1]);
        }
    }
}

QString BoxNumber(double value)
{
    return QString::fromStdString(NumberText(value)).replace(QLatin1Char('.'), QLatin1Char(','));
}

std::optional<std::string> BoxText(const EditBox* box)
{
    const QString text = box->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
}

QCheckBox* WaterChoice(const QString& name, QWidget* viscosityBox, QWidget* toleranceBox)
{
    auto* water = new QCheckBox(QStringLiteral("вода при T"));
    water->setObjectName(name);
    water->setToolTip(QStringLiteral("Вязкость воды при температуре образца (0 … 100 °C); её допуск — через допуск "
                                     "температуры"));
    QObject::connect(water, &QCheckBox::toggled, viscosityBox, [viscosityBox, toleranceBox](bool on) {
        viscosityBox->setEnabled(!on);
        toleranceBox->setEnabled(!on);
    });
    return water;
}

QHBoxLayout* WithWater(QWidget* viscosityBox, QCheckBox* water)
{
    auto* row = new QHBoxLayout;
    row->addWidget(viscosityBox, 1);
    row->addWidget(water);
    return row;
}

} // namespace altavan
