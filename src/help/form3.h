#pragma once
// Temporary: replaced by the Instructions window when it lands.
#include <QWidget>
namespace altavan {
class TForm3 : public QWidget {
public:
    TForm3() = default;
};
}
