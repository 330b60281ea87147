#pragma once
// A chart's data from the cells its series refer to, where the chart part leaves it out: a
// cache that is missing (as openpyxl and other writers leave it) or shorter than the
// reference, categories that LibreOffice Calc caches as texts though its cells hold dates, and
// the cells of hidden rows and columns, which a chart that plots visible cells only leaves out.

namespace xl {

struct ChartData;
class WorkbookData;

// Fills `chart` from the cells of `book`. A reference it can't follow (another workbook, a
// name, a sheet that is missing or can't be read) leaves the series as the part gives it.
void FillChartFromCells(ChartData& chart, const WorkbookData& book);

}  // namespace xl
