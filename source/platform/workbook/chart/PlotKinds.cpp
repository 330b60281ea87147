// Which painter draws which kind of plot, by the plot's element in the chart part. A kind with
// no line here (today net, bubble and stock plots: radarChart, bubbleChart, stockChart) has no
// painter, and its chart is shown as a framed placeholder naming it.

#include "platform/workbook/chart/PlotPainter.h"

namespace xl::charting {

// Each kind's painter, defined in the file of its own.
const PlotPainter& BarPainter();
const PlotPainter& LinePainter();
const PlotPainter& AreaPainter();
const PlotPainter& ScatterPainter();
const PlotPainter& PiePainter();
const PlotPainter& DoughnutPainter();

const PlotPainter* PainterFor(const ChartPlot& plot) {
    struct Kind {
        const char* element;
        const PlotPainter& (*painter)();
    };
    static const Kind kinds[] = {
        {"barChart", BarPainter},           {"bar3DChart", BarPainter},
        {"lineChart", LinePainter},         {"line3DChart", LinePainter},
        {"areaChart", AreaPainter},         {"area3DChart", AreaPainter},
        {"scatterChart", ScatterPainter},   {"pieChart", PiePainter},
        {"pie3DChart", PiePainter},         {"ofPieChart", PiePainter},
        {"doughnutChart", DoughnutPainter},
    };
    const QByteArray element = plot.element.toUtf8();
    for (const Kind& k : kinds)
        if (element == k.element)
            return &k.painter();
    return nullptr;
}

}  // namespace xl::charting
