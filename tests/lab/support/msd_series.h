#pragma once

// The series of a tracks' MSD chart as the window draws them: the points, the fitted line and
// the band of its interval.

#include <QAreaSeries>
#include <QChart>
#include <QLineSeries>
#include <QScatterSeries>

struct MsdSeries {
    QScatterSeries* Points = nullptr;
    QLineSeries* Fit = nullptr;
    QAreaSeries* Band = nullptr;
};

// The chart's series by their kind; those missing stay null.
inline MsdSeries FindMsdSeries(QChart* chart)
{
    MsdSeries found;
    for (QAbstractSeries* series : chart->series()) {
        if (auto* points = qobject_cast<QScatterSeries*>(series)) {
            found.Points = points;
        } else if (auto* band = qobject_cast<QAreaSeries*>(series)) {
            found.Band = band;
        } else if (auto* fit = qobject_cast<QLineSeries*>(series)) {
            found.Fit = fit;
        }
    }
    return found;
}
