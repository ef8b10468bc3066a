// The status page's chart of the last 24 hours: calls per 10 minutes stacked by result, and the
// 95th-percentile duration as a line on its own scale, by powers of ten. Plain inline SVG, no script and nothing
// fetched: fault and refused bars carry patterns besides their colours and the legend names each,
// so the chart also reads in grey; each bucket's figures are in its tooltip. The legend is the
// page's own text below the chart, so it wraps on a narrow screen.
#pragma once
#include <chrono>
#include <string>

#include "log/CallHistory.h"

namespace relay {

std::string CallChartSvg(const CallHistory::BucketSeries& aHistory);

// The legend, as HTML whose swatches the page's style sheet draws (classes answered, fault,
// refused, percentile).
std::string CallChartLegendHtml();

// A duration as the page shows it: "0.8 ms", "12 ms", "1.4 s"; more than every class: "over 524 s".
std::string DurationText(std::chrono::nanoseconds aDuration);

// A bucket's start as the page shows it, in local time: "09:10".
std::string BucketTimeText(std::chrono::system_clock::time_point aStart);

}  // namespace relay
