#include "lab/jobs/table_job.h"

#include "lab/io/table/table_reader.h"

namespace altavan {

TableAnalysis RunTableJob(const TableRequest& request, JobControl& control)
{
    // A pipe or a device may keep the read waiting past the reader's stop flag.
    const SavedTable table =
        control.BlockingRead([&] { return ReadTableFile(request.Path, &control.CancelFlag()); });
    BoxTexts texts = request.Texts;
    texts.Interval = table.IntervalText;
    TableAnalysis analysis;
    analysis.Source.Params = ReadParameterTexts(texts);
    analysis.Source.Table = request.Path;
    analysis.Figures = Statistics::OfTable(analysis.Source.Params, table.StepsUm);
    if (request.WithBars) {
        analysis.Bars = TableHistogram(table.StepsUm, analysis.Source.Params);
    }
    return analysis;
}

} // namespace altavan
