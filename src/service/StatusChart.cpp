/*
 * Draws the history as one SVG string in two passes. CallChartSvg first looks for the busiest and
 * the slowest bucket to fix both scales, then hands the same stream, bar width and scales to one
 * helper per layer. SVG paints later elements over earlier ones, so the order of those calls is
 * the stacking order: shading, axes, bars, percentile line, baseline. Nothing is kept between
 * calls. DurationText and BucketTimeText word the tooltips here and serve other callers too, so
 * their figures read alike.
 */
#include "service/StatusChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "platform/DateTime.h"

namespace relay {
namespace {

using Bucket = CallHistory::Bucket;
using std::chrono::nanoseconds;

// The drawing's own units; the page scales it to its width.
constexpr double kWidth = 720, kHeight = 236;
// The plot area, with call counts labelled on its left and durations on its right. In SVG y grows
// downwards, so kTop is the smaller number and the plot is 212 - 30 = 182 units high.
constexpr double kLeft = 52, kRight = 636, kTop = 30, kBottom = 212;

// 1, 2 or 5 times a power of ten, at least aValue and at least 1.
double NiceCeiling(double aValue) {
  // For 137 the loop stops at power 100, and of 100, 200, 500 and 1000 the first to reach 137 is
  // 200. For 0 the result is 1, which keeps Bars from dividing by zero.
  double power = 1;
  while (power * 10 < aValue) power *= 10;
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (step * power >= aValue) return step * power;
  return 10 * power;
}

std::string Number(double aValue) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", aValue);
  return text;
}

// The largest finite duration class stands for a call slower than every class.
nanoseconds Drawn(nanoseconds aP95) {
  // CallChartSvg and PercentileLine both cap through here, so the scale and the points agree.
  return std::min(aP95, CallHistory::DurationClassEdge(CallHistory::kDurationClasses - 2));
}

std::string BucketTitle(const Bucket& aBucket) {
  std::string title = BucketTimeText(aBucket.start) + "–" +
                      BucketTimeText(aBucket.start + CallHistory::kBucketLength) + ": " +
                      std::to_string(aBucket.answered) + " answered, " + std::to_string(aBucket.fault) + " fault, " +
                      std::to_string(aBucket.refused) + " refused";
  // Without a percentile the title ends after the counts; p95 must not be read when it is empty.
  if (aBucket.p95) title += "; 95 % within " + DurationText(*aBucket.p95);
  return title;
}

void Defs(std::ostream& out) {
  // Bars names these patterns as url(#fault) and url(#refused), so the ids must change in both
  // places together. userSpaceOnUse sizes the tiles in drawing units, so the stripes and dots look
  // the same in a low bar as in a tall one.
  out << "<defs>"
         "<pattern id=\"fault\" width=\"5\" height=\"5\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(45)\"><rect width=\"5\" height=\"5\" fill=\"#c62828\"/>"
         "<rect width=\"2\" height=\"5\" fill=\"#ffffff\" fill-opacity=\"0.6\"/></pattern>"
         "<pattern id=\"refused\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\">"
         "<rect width=\"4\" height=\"4\" fill=\"#e6a700\"/><circle cx=\"2\" cy=\"2\" r=\"1\" fill=\"#000000\" "
         "fill-opacity=\"0.45\"/></pattern></defs>\n";
}

// The percentile's scale: powers of ten from 1 ms up to the first at or above the slowest bucket,
// at least 1 s, so a slow spike leaves the usual durations readable.
struct DurationAxis {
  double decades;  // from 1 ms to the top
  double Y(nanoseconds aDuration) const {
    // Anything under 1 ms is lifted to 1 ms, whose logarithm is 0, and so lands on the bottom
    // line, not below it. With 3 decades, 100 ms lies at 212 - 182 * 2 / 3 = 90.7.
    const double ms = std::max(1.0, std::chrono::duration<double, std::milli>(aDuration).count());
    return kBottom - (kBottom - kTop) * std::log10(ms) / decades;
  }
};

DurationAxis DurationScale(nanoseconds aSlowest) {
  const double ms = std::chrono::duration<double, std::milli>(aSlowest).count();
  // A slowest bucket of 2.5 s is 2500 ms with a logarithm of about 3.4, so the scale gets 4
  // decades and ends at 10 s. The inner max keeps a slowest of zero, as in a history without
  // calls, away from the logarithm.
  return {std::max(3.0, std::ceil(std::log10(std::max(ms, 1.0))))};
}

// "1 ms", "100 ms", "10 s".
std::string DecadeText(nanoseconds aDecade) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(aDecade).count();
  return ms < 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " s";
}

void Axes(std::ostream& out, double aMaxCalls, const DurationAxis& aScale) {
  const double height = kBottom - kTop;
  for (int step = 0; step <= 2; ++step) {
    // The grid lines lie at y 212, 121 and 30; for a maximum of 200 they read 0, 100 and 200. Text
    // is placed by its baseline, so the 4 units added below bring the digits level with the line.
    const double y = kBottom - height * step / 2;
    out << "<line x1=\"" << kLeft << "\" x2=\"" << kRight << "\" y1=\"" << Number(y) << "\" y2=\"" << Number(y)
        << "\" stroke=\"#cccccc\" stroke-width=\"0.5\"/>"
        << "<text x=\"" << kLeft - 4 << "\" y=\"" << Number(y + 4) << "\" text-anchor=\"end\">"
        << static_cast<long long>(aMaxCalls * step / 2) << "</text>\n";
  }
  nanoseconds decade = std::chrono::milliseconds(1);
  // DurationScale rounds decades up to a whole number, so the last tick falls on kTop. These ticks
  // stay outside the plot; the grid lines belong to the call counts.
  for (int step = 0; step <= aScale.decades; ++step, decade *= 10) {
    const double y = aScale.Y(decade);
    out << "<line x1=\"" << kRight << "\" x2=\"" << kRight + 3 << "\" y1=\"" << Number(y) << "\" y2=\"" << Number(y)
        << "\" stroke=\"#555555\"/><text x=\"" << kRight + 5 << "\" y=\"" << Number(y + 4) << "\">"
        << DecadeText(decade) << "</text>\n";
  }
  out << "<line x1=\"" << kRight << "\" x2=\"" << kRight << "\" y1=\"" << kTop << "\" y2=\"" << kBottom
      << "\" stroke=\"#555555\"/><text x=\"" << kLeft << "\" y=\"20\">calls per 10 minutes</text>"
      << "<text x=\"" << kRight << "\" y=\"20\" text-anchor=\"end\">95th percentile duration</text>\n";
}

// A tick and the time at each bucket that begins a third hour, local time.
void TimeAxis(std::ostream& out, const std::vector<Bucket>& someBuckets, double aBarWidth) {
  for (std::size_t i = 0; i < someBuckets.size(); ++i) {
    const std::tm parts = LocalCalendar(std::chrono::system_clock::to_time_t(someBuckets[i].start));
    // Testing the local clock instead of counting buckets keeps the labels on 00:00, 03:00 and so
    // on, wherever the window begins and also across a clock change.
    if (parts.tm_min != 0 || parts.tm_hour % 3 != 0) continue;
    // The tick stands at the bucket's left edge, its start, while PercentileLine puts its points
    // at the middle.
    const double x = kLeft + i * aBarWidth;
    out << "<line x1=\"" << Number(x) << "\" x2=\"" << Number(x) << "\" y1=\"" << kBottom << "\" y2=\""
        << kBottom + 4 << "\" stroke=\"#555555\"/><text x=\"" << Number(x) << "\" y=\"" << kBottom + 18
        << "\" text-anchor=\"middle\">" << BucketTimeText(someBuckets[i].start) << "</text>\n";
  }
}

void Bars(std::ostream& out, const std::vector<Bucket>& someBuckets, double aBarWidth, double aMaxCalls) {
  // With a maximum of 200 one call is 0.91 units high: 100 answered calls fill 91 units, and the
  // next part stands on y 121.
  const double scale = (kBottom - kTop) / aMaxCalls;
  for (std::size_t i = 0; i < someBuckets.size(); ++i) {
    const Bucket& bucket = someBuckets[i];
    if (bucket.Calls() == 0) continue;
    // A title inside the group gives all the bar's parts one tooltip.
    out << "<g><title>" << BucketTitle(bucket) << "</title>";
    double y = kBottom;
    for (const auto& [count, fill] : {std::pair{bucket.answered, "#3f8f3a"}, std::pair{bucket.fault, "url(#fault)"},
                                      std::pair{bucket.refused, "url(#refused)"}}) {
      if (count == 0) continue;
      const double height = count * scale;
      // A rect is placed by its top edge, so y moves up before the part is drawn and then serves
      // as the floor of the next one.
      y -= height;
      out << "<rect x=\"" << Number(kLeft + i * aBarWidth + 0.3) << "\" y=\"" << Number(y) << "\" width=\""
          << Number(aBarWidth - 0.6) << "\" height=\"" << Number(height) << "\" fill=\"" << fill << "\"/>";
    }
    out << "</g>\n";
  }
}

// The percentile as a line through the buckets that had calls, broken over those that had none,
// with a dot on each so a lone bucket shows too.
void PercentileLine(std::ostream& out, const std::vector<Bucket>& someBuckets, double aBarWidth,
                    const DurationAxis& aScale) {
  std::ostringstream path, dots;
  bool drawing = false;
  for (std::size_t i = 0; i < someBuckets.size(); ++i) {
    if (!someBuckets[i].p95) {
      // The next point then begins with M, a move that draws nothing, which leaves the gap.
      drawing = false;
      continue;
    }
    const double x = kLeft + (i + 0.5) * aBarWidth;
    const double y = aScale.Y(Drawn(*someBuckets[i].p95));
    path << (drawing ? " L" : " M") << Number(x) << ' ' << Number(y);
    dots << "<circle cx=\"" << Number(x) << "\" cy=\"" << Number(y) << "\" r=\"1.6\"/>";
    drawing = true;
  }
  // With no percentile at all there is nothing to draw. Otherwise the path begins with a space,
  // which substr(1) drops.
  if (path.str().empty()) return;
  out << "<path d=\"" << path.str().substr(1) << "\" fill=\"none\" stroke=\"#1a1a1a\" stroke-width=\"1.2\"/>\n"
      << "<g fill=\"#ffffff\" stroke=\"#1a1a1a\" stroke-width=\"0.8\">" << dots.str() << "</g>\n";
}

// The time before the record began is shaded and said to be so, not shown as a quiet time.
void BeforeTheStart(std::ostream& out, const CallHistory::BucketSeries& aHistory, double aBarWidth) {
  if (aHistory.buckets.empty() || aHistory.since <= aHistory.buckets.front().start) return;
  // Parts of a bucket count too: a record that began 95 minutes after the first bucket's start
  // gives 9.5.
  const double buckets = std::chrono::duration<double>(aHistory.since - aHistory.buckets.front().start) /
                         std::chrono::duration<double>(CallHistory::kBucketLength);
  // The cap keeps the shading inside the plot even if the record began after the last bucket.
  const double width = std::min(kRight - kLeft, buckets * aBarWidth);
  out << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << Number(width) << "\" height=\""
      << kBottom - kTop << "\" fill=\"#eeeeee\"/>";
  // A narrower band has no room for the words and is only shaded.
  if (width > 200)
    out << "<text x=\"" << Number(kLeft + width / 2) << "\" y=\"" << Number((kTop + kBottom) / 2)
        << "\" text-anchor=\"middle\" fill=\"#666666\">before the relay started</text>";
  out << '\n';
}

}  // namespace

std::string DurationText(nanoseconds aDuration) {
  const nanoseconds largest = CallHistory::DurationClassEdge(CallHistory::kDurationClasses - 2);
  // The inner call goes no deeper, since the largest edge is not greater than itself.
  if (aDuration > largest) return "over " + DurationText(largest);
  const double ms = std::chrono::duration<double, std::milli>(aDuration).count();
  char text[32];
  if (ms < 10)
    std::snprintf(text, sizeof text, "%.1f ms", ms);
  else if (ms < 1000)
    std::snprintf(text, sizeof text, "%.0f ms", ms);
  else
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000);
  return text;
}

std::string CallChartLegendHtml() {
  return "<p class=\"legend\"><span class=\"swatch answered\"></span> answered <span class=\"swatch fault\"></span> "
         "fault <span class=\"swatch refused\"></span> refused <span class=\"percentile\"></span> 95th percentile "
         "duration (right scale)</p>\n";
}

std::string BucketTimeText(std::chrono::system_clock::time_point aStart) {
  const std::tm parts = LocalCalendar(std::chrono::system_clock::to_time_t(aStart));
  char text[16];
  std::strftime(text, sizeof text, "%H:%M", &parts);
  return text;
}

std::string CallChartSvg(const CallHistory::BucketSeries& aHistory) {
  const std::vector<Bucket>& buckets = aHistory.buckets;
  std::uint32_t busiest = 0;
  nanoseconds slowest{0};
  for (const Bucket& bucket : buckets) {
    busiest = std::max(busiest, bucket.Calls());
    if (bucket.p95) slowest = std::max(slowest, Drawn(*bucket.p95));
  }
  const double maxCalls = NiceCeiling(busiest);
  const DurationAxis durations = DurationScale(slowest);
  // An empty history counts as one bucket, so nothing is divided by zero. 144 buckets would give
  // about 4.06 units each.
  const double barWidth = (kRight - kLeft) / std::max<std::size_t>(buckets.size(), 1);

  std::ostringstream out;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << kWidth << ' ' << kHeight
      << "\" role=\"img\" aria-labelledby=\"chart-title\" font-family=\"sans-serif\" font-size=\"11\" "
         "fill=\"#1a1a1a\">\n<title id=\"chart-title\">Calls per 10 minutes by result and their 95th-percentile "
         "duration, last 24 hours</title>\n";
  Defs(out);
  BeforeTheStart(out, aHistory, barWidth);
  Axes(out, maxCalls, durations);
  TimeAxis(out, buckets, barWidth);
  Bars(out, buckets, barWidth, maxCalls);
  PercentileLine(out, buckets, barWidth, durations);
  // The baseline comes last so that it covers the feet of the bars.
  out << "<line x1=\"" << kLeft << "\" x2=\"" << kRight << "\" y1=\"" << kBottom << "\" y2=\"" << kBottom
      << "\" stroke=\"#555555\"/>\n";
  out << "</svg>\n";
  return out.str();
}

}  // namespace relay
