#pragma once

#include "lab/engine/histogram.h"
#include "lab/engine/statistics.h"
#include "lab/jobs/background_job.h"
#include "lab/report/experiment_report.h"
#include "lab/settings/values.h"

#include <string>
#include <vector>

namespace altavan {

// A table saved by the main program, to be analysed: its file, and the five parameters' texts
// (the interval's is replaced by the table's own); and whether the histogram's bars are wanted (the window draws them).
struct TableRequest {
    std::string Path;
    BoxTexts Texts;
    bool WithBars = false;
};

// What a saved table gives: its figures, their source for the summary, and the histogram's bars
// of its step lengths against the model's when asked for.
struct TableAnalysis {
    Summary Figures;
    ReportSource Source;
    std::vector<HistogramBar> Bars;
};

// The one analysis of a saved table, for the command line and the window: reads the file
// (TableError naming it; TableStopped once the job is cancelled), then the parameters with the
// table's interval (SettingsError naming the parameter), then the statistics (PlatformError for
// parameters the model cannot compute with).
TableAnalysis RunTableJob(const TableRequest& request, JobControl& control);

} // namespace altavan
