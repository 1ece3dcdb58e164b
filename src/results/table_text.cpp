#include "results/table_text.h"

namespace altavan {

std::string TableHeading(const std::string& intervalText)
{
    return std::string("Таблица 1.\rЗначения перемещения частицы\rза интервал времени ") + intervalText +
           " с " + "\r" + " r, мкм" + "\r";
}

std::string TableText(const std::string& intervalText, const std::string& valueLines)
{
    return TableHeading(intervalText) + valueLines;
}

} // namespace altavan
