#include "lab/cli/help.h"

#include "lab/cli/outcome.h"
#include "lab/engine/experiment.h"
#include "lab/engine/link.h"
#include "lab/engine/locate.h"
#include "lab/engine/render.h"
#include "lab/engine/track_steps.h"
#include "lab/report/figures_text.h"
#include "lab/settings/tracks_settings.h"
#include "platform/convert.h"
#include "sim/fields.h"
#include "sim/model.h"
#include "sim/run.h"

#include <cstdint>
#include <limits>

namespace altavan {

namespace {

// A default as the help shows it: the lab's number text, with a decimal comma.
std::string Shown(double value)
{
    return Number(value, 6);
}

} // namespace

std::string HelpText()
{
    // The defaults come from where they are set, so the text cannot drift from them.
    const ExperimentSettings experiment;
    const LocateSettings locate;
    const LinkSettings link;
    const RenderSettings render;
    const std::string usage = "Использование: altavan-lab [параметры]\n"
                              "       altavan-lab FILE\n"
                              "\n"
                              "FILE без параметров — запись, файл треков или таблица, узнанные по содержимому:\n"
                              "на экране открывается окно с ним, без экрана он обрабатывается, как с --recording,\n"
                              "--tracks или --table.\n"
                              "\n"
                              "Моделирует броуновское движение многих частиц по модели программы altavan или как\n"
                              "броуновское движение в плоскости и оценивает по их шагам коэффициент диффузии,\n"
                              "постоянную Больцмана и число Авогадро.\n"
                              "С --table FILE вместо опыта обрабатывает таблицу, сохранённую программой altavan.\n"
                              "\n"
                              "Параметры модели (тексты как в полях программы, десятичная запятая или точка):\n";
    return usage + "  --temperature T     температура, К (" + DefaultBoxTexts.Temperature + ")\n"
           "  --radius A          радиус частицы, мкм (" + DefaultBoxTexts.ParticleRadius + ")\n"
           "  --viscosity ETA     вязкость среды, Па·с (" + DefaultBoxTexts.Viscosity + ")\n"
           "  --interval T        интервал регистрации, с (" + DefaultBoxTexts.Interval +
           "); для таблицы берётся из её заголовка\n"
           "  --scale S           масштаб: пиксель = " + FloatToStr(MicrometresPerPixel, ",") + " / S мкм (" +
           DefaultBoxTexts.Scale + ")\n"
           "\n"
           "Опыт:\n"
           "  --particles N       число частиц (" + std::to_string(DefaultParticles) + ")\n"
           "  --moves N           перемещений каждой частицы (" + std::to_string(DefaultMoves) + ")\n"
           "  --seed N            зерно 0 .. " + std::to_string(std::numeric_limits<uint64_t>::max()) +
           " (по умолчанию от часов)\n"
           "  --model M           program — шаги программы altavan (по умолчанию); brownian — смещения\n"
           "                      по x и по y нормальны с дисперсией 2Dt, стенки отражают как зеркало\n"
           "  --localisation-error UM\n"
           "                      с brownian: к каждому записанному положению добавляется нормальная\n"
           "                      ошибка с этим стандартным отклонением по каждой оси, мкм (" +
           Shown(experiment.LocalisationErrorUm) + ")\n"
           "  --exposure S        с brownian и --no-walls: выдержка камеры, с (0 … интервал); записанное\n"
           "                      положение — среднее пути за выдержку, кончающуюся в момент кадра (" +
           Shown(experiment.ExposureSeconds) + ")\n"
           "  --no-walls          без стенок поля " + std::to_string(Fields::Size) + " x " +
           std::to_string(Fields::Size) + " пикселей\n"
           "  --threads N         потоков (по умолчанию все ядра); результат от него не зависит\n"
           "\n"
           "Треки настоящих шариков (--tracks FILE вместо опыта):\n"
           "  --tracks FILE       CSV треков: x,y,frame,particle; TrackMate (TRACK_ID, POSITION_X,\n"
           "                      POSITION_Y, FRAME); траектории altavan-lab\n"
           "  --pixel-size UM     размер пикселя, мкм (координаты в пикселях)\n"
           "  --pixels-per-um P   или он же в пикселях на мкм: 2,85 — это 1/2,85 мкм\n"
           "  --frame-interval S  интервал между кадрами, с (если в файле нет времени)\n"
           "  --fps F             или он же как частота кадров, кадр/с: 24 — это 1/24 с\n"
           "  --exposure S        экспозиция кадра, с; без неё ошибка локализации дана для обоих\n"
           "                      пределов: мгновенных кадров и экспозиции во весь кадр\n"
           "  --no-drift          не вычитать общий снос\n"
           "  --keep-stuck        оставить в оценках треки неподвижных (прилипших к стеклу) бусин и\n"
           "                      короткие, меньше " + std::to_string(MinTestedSteps) + " смещений между соседними кадрами; без него\n"
           "                      они отбрасываются: смещения трека слишком малы для остальных (χ²)\n"
           "  --radius-tolerance UM  допуск радиуса шариков, ± мкм: входит в интервал k\n"
           "  --temperature-tolerance K  допуск температуры, ± К: входит в интервал k\n"
           "  --viscosity-tolerance PA_S  допуск вязкости, ± Па·с: входит в интервал k\n"
           "  --viscosity water   вязкость воды при --temperature (0 … 100 °C); её допуск — через\n"
           "                      допуск температуры\n"
           "  --seed N            зерно бутстрепа (по умолчанию " + std::to_string(DefaultTrackSeed) + ")\n"
           "  T, a и η для k и N_A — --temperature, --radius, --viscosity (без них только D)\n"
           "  --msd F             с --tracks: lag_s,msd_um2,pairs,tracks,fit_um2,fit_low_um2,fit_high_um2\n"
           "\n"
           "Запись микроскопа (--recording FILE вместо опыта): бусины находятся на каждом кадре,\n"
           "связываются в треки и обрабатываются, как треки выше (те же параметры и --trajectories)\n"
           "  --recording FILE    стопка TIFF (8 или 16 бит), папка или нумерованные кадры, видео\n"
           "                      (AVI, MP4, MOV, MKV); размер пикселя и интервал — из файла, если есть\n"
           "  --diameter PX       диаметр бусины, пикселей, нечётный (" + std::to_string(locate.Diameter) + ")\n"
           "  --min-mass N        наименьшая суммарная яркость бусины (по умолчанию — выше\n"
           "                      пиков шума фона на первых кадрах)\n"
           "  --search-range PX   наибольшее смещение за кадр, пикселей, или auto (по умолчанию): " +
           Number(RangePerDeviation, 3) + "\n"
           "                      стандартного отклонения шага по оси, подобранного по самим шагам,\n"
           "                      — отрезается 0,1 % шагов\n"
           "  --memory FRAMES     сколько кадров бусина может пропасть (" + std::to_string(link.Memory) + ")\n"
           "  --min-length FRAMES наименьшая длина трека, положений (" + std::to_string(link.MinLength) + ")\n"
           "  --first-frame N     анализировать с кадра N (номера с 0, как в CSV; по умолчанию 0);\n"
           "                      кадры до него читаются, но бусины на них не ищутся\n"
           "  --last-frame N      по кадр N включительно (по умолчанию до конца записи)\n"
           "  --roi X,Y,W,H       только прямоугольник кадра в пикселях: левый верхний угол X,Y,\n"
           "                      ширина W и высота H; положения в выводе — по всему кадру\n"
           "  --contrast C        бусины светлее фона (bright), темнее (dark, светлое поле школьного\n"
           "                      микроскопа) или auto — по первым кадрам (по умолчанию); если\n"
           "                      по кадрам не понять, программа не гадает и просит указать\n"
           "  --channel C         цветные кадры: luma — яркость 0,299 R + 0,587 G + 0,114 B (по\n"
           "                      умолчанию), red, green или blue — один канал\n"
           "  --threads N         потоков поиска (по умолчанию все ядра); результат от него не зависит\n"
           "  --trajectories F    треки в CSV: particle,frame,t_s,x_um,y_um,mass\n"
           "\n"
           "Синтетическая запись (--render FILE: .tif — 16-битная стопка TIFF, .mkv или .avi —\n"
           "8-битное видео FFV1 без потерь; рядом FILE.truth.csv с истинными положениями):\n"
           "  --beads N           бусин (" + std::to_string(render.Beads) + ")\n"
           "  --frames N          кадров (" + std::to_string(render.Frames) + ")\n"
           "  --size WxH          размер кадра, пикселей (" + std::to_string(render.Width) + "x" +
           std::to_string(render.Height) + ")\n"
           "  --spot-width PX     стандартное отклонение пятна, пикселей (" + Shown(render.SpotWidthPx) + ")\n"
           "  --photons N         фотонов от бусины за кадр (" + Shown(render.Photons) + ")\n"
           "  --background N      фотонов фона на пиксель (" + Shown(render.Background) + ")\n"
           "  --read-noise N      шум считывания, отсчётов (" + Shown(render.ReadNoise) + ")\n"
           "  --drift PX          снос по x, пикселей за кадр (" + Shown(render.DriftPxPerFrame) + ")\n"
           "  --contrast C        bright — светлые бусины (по умолчанию), dark — тёмные на светлом\n"
           "                      фоне, как в светлом поле (фон тогда нужен ярче бусины: --background)\n"
           "  --halo H            светлый ореол вокруг бусины: яркость кольца в долях глубины\n"
           "                      (или яркости) её середины (" + Shown(render.Halo) + ": без ореола)\n"
           "  --exposure S        экспозиция, с (" + Shown(render.ExposureS) + ": мгновенные кадры)\n"
           "  --pixel-size UM     размер пикселя, мкм (" + Shown(render.PixelSizeUm) +
           "); --frame-interval S — интервал, с (" + Shown(render.FrameIntervalS) + ")\n"
           "  --pixels-per-um P, --fps F — они же в пикселях на мкм и в кадрах в секунду\n"
           "  D — из --temperature, --viscosity, --radius; --seed N — зерно (по умолчанию от часов)\n"
           "\n"
           "Вывод:\n"
           "  --table FILE        обработать сохранённую таблицу (RTF, DOCX, ODT или текст)\n"
           "  --trajectories F    траектории в CSV: particle,frame,t_s,x_um,y_um,step_um\n"
           "  --msd F             средний квадрат смещения в CSV: lag_s,msd_um2,model_um2,particles\n"
           "                      (\"-\" вместо имени файла: стандартный вывод; сводка тогда\n"
           "                      выводится в стандартный поток ошибок)\n"
           "  --json              сводка в JSON\n"
           "  --help, --version\n"
           "\n"
           "Коды выхода: " + std::to_string(ExitDone) + " готово, " + std::to_string(ExitWriteFailure) +
           " ошибка записи, " + std::to_string(ExitBadInput) + " неверные данные, " + std::to_string(ExitInterrupted) +
           " прервано (Ctrl+C).\n";
}

} // namespace altavan
