#include "help/help_texts.h"

namespace altavan {

const char* const AboutCaption = "О программе";
const char* const AboutDepartment = "Кафедра Тальмира";
const char* const AboutProjectKind = "Дипломный проект:";
const char* const AboutProjectName = "\"Альтавановское движение\"";
const char* const AboutCreatedInitial = "Проект создан в среде Арвента ";
const char* const AboutCreated = "Проект создан в среде Арвента в 2009 году\rс изменениями 2022 год";
const char* const AboutVersion = "Версия 3.0";
const char* const AboutDeveloperInitial = "Разработчик:   Ольтравина";
// "cтудентка" starts with the Latin c on purpose: the caption is kept as the program has it.
const char* const AboutDeveloper =
    "Разработчик: \r   cтудентка 5 курса \"Д\" группы\r   факультета ЛТВ\r   Ольтравина";
const char* const AboutSupervisorInitial = "Научный руководитель: Квестанов";
const char* const AboutSupervisor = "Научный руководитель:\r   к.ф.-м.н., доцент Квестанов";
const char* const AboutSummaryInitial = "Программа моделирует ";
const char* const AboutSummary = "Программа моделирует движение\r       альтавановской частицы";

const char* const InstructionsCaption = "С чего начать";
const char* const InstructionsHeading = "Правила работы с программой";
// Latin T, e and t in "T=500", "1e-3" and "t=5"; every other letter is Cyrillic.
const char* const InstructionsText =
    "1. Рассмотрите составляющие интерфейса модели. Обратите\r"
    "внимание на активные  элементы управления работой модели.\r"
    "\r"
    "2. Запустите модель альтавановского движения, для чего нажмите\r"
    "кнопку \"Построить\".Пронаблюдаете особенности работы модели,\r"
    "произвольно изменяя значения параметров в блоке ввода данных.\r"
    "\r"
    "3. В окнах ввода установлены следующие параметры:температура\r"
    "системы T=500 К, радиус частицы а=0,35 мкм, вязкость среды\r"
    " 1e-3 Пс*с, время регистрации t=5 с, масштаб изображения 5.\r"
    "Нажмите кнопку.\"Построить\". Просмотрите результат.\r"
    "\r"
    "4. Чтобы получить и просмотреть результаты проделанного\r"
    "эксперимента, нажмите кнопку \"Запись в файл\",в раскрывшемся\r"
    "окне выберите диск, папку, в который вы хотите сохранить\r"
    "значения средних смещений альтавановской частицы. \r"
    "\r"
    "5. Просмотрите результаты, записанные вами в файл.\r";
const char* const InstructionsWish = "Желаем Вам успехов!";

const char* const OkCaption = "ОК";
const char* const OkHint = "Закрыть приложение";

const char* const InstructionsRefusal =
    "Чтобы просмотреть файл \"С чего начать\" остановите работу приложения нажав на кнопку \"стоп\".";
const char* const AboutRefusal =
    "Чтобы просмотреть файл \"О программе\" остановите работу приложения нажав на кнопку \"стоп\".";

} // namespace altavan
