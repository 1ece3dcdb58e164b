#pragma once

#include "platform/controls.h"

#include <QPointer>

class QCheckBox;
class QHBoxLayout;
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace altavan {

// What a box of the lab holds. The kind alone decides which characters the box lets through, so
// that a quantity is typed alike on every page and in the dialog.
enum class Quantity {
    // A whole number: particles, frames, pixels, a diameter, a memory of frames.
    Count,
    // A seed, 0 … 2^64 − 1; an empty box asks for a new one.
    Seed,
    // A decimal above zero, with a comma or a point (the lab reads both): a pixel's size.
    Positive,
    // The same, or the word "авто" ("auto"): the search range.
    PositiveOrAuto,
    // A decimal of zero or more: an exposure, a background, a tolerance.
    NonNegative,
    // A decimal with its sign: the drift.
    Signed,
    // A decimal above zero that may take an exponent, as 1e-3: a viscosity the lab reads itself.
    Exponent,
    // The main program's parameter boxes, each taking what that box takes there: the temperature,
    // the interval and the scale digits alone, the radius a comma, the viscosity a comma, a minus
    // and an "e". Read as the main program reads them, so that the same text means the same.
    ProgramTemperature,
    ProgramRadius,
    ProgramViscosity,
    ProgramInterval,
    ProgramScale,
};

// A box of one kind of quantity: backspace and the kind's characters pass, any other character
// is dropped; Enter moves the focus on, to the control LeadEnter gave it, or else to the next
// control as Tab goes.
class QuantityBox : public EditBox {
    Q_OBJECT
public:
    QuantityBox(Quantity kind, QWidget* parent);
    // Where Enter sends the focus instead of the Tab order's next control.
    void SetEnterTarget(QWidget* next);

private:
    void Enter();

    QPointer<QWidget> EnterTarget;
};

// A box of the lab's look for a quantity, with its object name, hint and starting text.
QuantityBox* MakeBox(Quantity kind, const QString& name, const QString& hint, const QString& text = QString(),
                     QWidget* parent = nullptr);

// Enter in each box of `order` moves the focus to the control after it (the last is typically
// the button the boxes are for).
void LeadEnter(const std::vector<QWidget*>& order);

// A number as the boxes show it: the shortest text that reads back the same, with a decimal comma.
QString BoxNumber(double value);

// A box's text for a setting that may be left open: absent when the box holds only blanks.
std::optional<std::string> BoxText(const EditBox* box);

// The choice "вода при T" beside a viscosity box: checked, the viscosity is water's at the
// sample's temperature, and the viscosity's box and its tolerance's are disabled (water's
// uncertainty comes through T's).
QCheckBox* WaterChoice(const QString& name, QWidget* viscosityBox, QWidget* toleranceBox);

// The viscosity box with the choice to its right, for a form's row.
QHBoxLayout* WithWater(QWidget* viscosityBox, QCheckBox* water);

} // namespace altavan
