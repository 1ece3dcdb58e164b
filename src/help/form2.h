#pragma once
// Temporary: replaced by the About window when it lands.
#include <QWidget>
namespace altavan {
class TForm2 : public QWidget {
public:
    TForm2() = default;
};
}
