// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Measures the tool's per-keystroke work against the least any Qt program
// must spend to show the same text, in the same run, so that the ratios hold
// on a shared, noisy machine.
//
// watched:  a key typed into link_Edit3 (the tool rebuilds the fragment and
//           replaces the preview), events processed until it is painted;
// baseline: the same key typed into the unwatched title_Edit3 plus one
//           setPlainText of the same fragment into a bare QPlainTextEdit of
//           the preview's size, events processed likewise.
// Each benchmark types a character and erases it again, so the fragment keeps
// its size; the pairs run in alternating rounds and each ratio is the median
// of the rounds' ratios.
//
// Prints Markdown tables (bench/run writes them into docs/benchmarks.md),
// then one "METRIC <name> <value>" line per figure. BENCH_ROUNDS and
// BENCH_MIN_TIME (seconds a benchmark runs at least) shorten a trial run.

#include "snippet.h"
#include "veltrumwidget.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int fieldMaximum = 32767;

double environmentNumber(const char *name, double fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? std::atof(value) : fallback;
}

const int rounds = std::max(1, int(environmentNumber("BENCH_ROUNDS", 7)));
const double minSecondsPerRun = environmentNumber("BENCH_MIN_TIME", 0.2);

struct FragmentSize
{
    const char *name;
    const char *label;
    int targetLength; // 0: every field full
};

const FragmentSize fragmentSizes[] = {
    {"1kb", "1 KB", 1000},
    {"10kb", "10 KB", 10000},
    {"25kb", "25 KB", 25000},
    {"50kb", "50 KB", 50000},
    {"100kb", "100 KB", 100000},
    {"max", "every field full", 0},
};

// Words rather than one endless token, so that the preview wraps lines as
// it would for real text.
QString filler(int length)
{
    static const QString words = QStringLiteral("lorem ipsum dolor sit amet ");
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += words;
    text.truncate(length);
    return text;
}

// The tool's window and a bare plain-text edit of its preview's size, filled
// so that the fragment has about the wanted length.
struct KeystrokeFixture
{
    VeltrumWidget window;
    QPlainTextEdit bare;
    QLineEdit *watched = nullptr;
    QLineEdit *unwatched = nullptr;
    QString fragmentWithKey;
    QString fragmentWithoutKey;

    explicit KeystrokeFixture(const FragmentSize &size)
    {
        watched = window.findChild<QLineEdit *>(QStringLiteral("link_Edit3"));
        unwatched = window.findChild<QLineEdit *>(QStringLiteral("title_Edit3"));
        watched->setText(QStringLiteral("https://pan.example/3"));
        if (size.targetLength == 0)
            fillEveryField();
        else
            growTo(size.targetLength);

        fragmentWithoutKey = window.generateHtml();
        watched->setText(watched->text() + QLatin1Char('a'));
        fragmentWithKey = window.generateHtml();
        watched->setText(watched->text().chopped(1));

        window.show();
        bare.resize(window.findChild<QPlainTextEdit *>(QStringLiteral("textEdit"))->size());
        bare.setPlainText(fragmentWithoutKey);
        bare.show();
        if (!QTest::qWaitForWindowExposed(&window) || !QTest::qWaitForWindowExposed(&bare))
            qFatal("the benchmark windows were not shown");
        QCoreApplication::processEvents();
    }

    void fillEveryField()
    {
        for (QLineEdit *edit : window.findChildren<QLineEdit *>())
            edit->setText(filler(edit == watched ? fieldMaximum - 1 : fieldMaximum));
    }

    // Fills the name, then further fields, until the fragment is long enough.
    void growTo(int targetLength)
    {
        int missing = targetLength - window.generateHtml().size();
        for (QLineEdit *edit : window.findChildren<QLineEdit *>()) {
            if (missing <= 0)
                break;
            if (edit == watched || edit == unwatched)
                continue;
            const int added = std::min(missing, fieldMaximum - edit->text().size());
            edit->setText(edit->text() + filler(added));
            missing -= added;
        }
    }

    void typeAndEraseWatched()
    {
        QTest::keyClick(watched, Qt::Key_A);
        QCoreApplication::processEvents();
        QTest::keyClick(watched, Qt::Key_Backspace);
        QCoreApplication::processEvents();
    }

    void typeAndEraseBaseline()
    {
        QTest::keyClick(unwatched, Qt::Key_A);
        bare.setPlainText(fragmentWithKey);
        QCoreApplication::processEvents();
        QTest::keyClick(unwatched, Qt::Key_Backspace);
        bare.setPlainText(fragmentWithoutKey);
        QCoreApplication::processEvents();
    }
};

// One fixture per size, made when first needed and kept for the later rounds;
// main() clears them while the application object still exists.
std::map<std::string, std::unique_ptr<KeystrokeFixture>> fixtures;

KeystrokeFixture &fixture(const FragmentSize &size)
{
    auto &slot = fixtures[size.name];
    if (!slot)
        slot = std::make_unique<KeystrokeFixture>(size);
    return *slot;
}

SnippetFields defaultFields()
{
    SnippetFields fields;
    fields.titles[0] = QStringLiteral("毕业设计任务书");
    fields.titles[1] = QStringLiteral("毕业设计产品说明书");
    fields.titles[2] = QStringLiteral("毕业设计成果照片");
    return fields;
}

SnippetFields fullFields()
{
    SnippetFields fields;
    fields.name = filler(fieldMaximum);
    fields.titles.fill(filler(fieldMaximum));
    fields.links.fill(filler(fieldMaximum));
    return fields;
}

void registerComposition(const char *name, SnippetFields fields)
{
    benchmark::RegisterBenchmark(name, [fields](benchmark::State &state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(composeSnippet(fields));
        state.counters["length"] = composeSnippet(fields).size();
    })->MinTime(minSecondsPerRun)
        ->Repetitions(rounds)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
}

void registerKeystrokes(const FragmentSize &size)
{
    const std::string watchedName = std::string("keystroke/watched/") + size.name;
    const std::string baselineName = std::string("keystroke/baseline/") + size.name;
    benchmark::RegisterBenchmark(watchedName.c_str(), [size](benchmark::State &state) {
        KeystrokeFixture &f = fixture(size);
        for (auto _ : state)
            f.typeAndEraseWatched();
        state.counters["length"] = f.fragmentWithKey.size();
    })->MinTime(minSecondsPerRun)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(baselineName.c_str(), [size](benchmark::State &state) {
        KeystrokeFixture &f = fixture(size);
        for (auto _ : state)
            f.typeAndEraseBaseline();
    })->MinTime(minSecondsPerRun)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
}

// Keeps every run's time per iteration, in microseconds, by benchmark name.
class Collector : public benchmark::BenchmarkReporter
{
public:
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, double> lengths;

    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            times[name].push_back(run.GetAdjustedRealTime());
            const auto length = run.counters.find("length");
            if (length != run.counters.end())
                lengths[name] = length->second;
            std::fprintf(stderr, ".");
        }
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The ratios of the i-th runs of two benchmarks run in alternation.
std::vector<double> pairRatios(const std::vector<double> &numerators,
                               const std::vector<double> &denominators)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(numerators.size(), denominators.size()); ++i)
        ratios.push_back(numerators[i] / denominators[i]);
    return ratios;
}

// A value as the tables print it, and read back, so that a ratio computed
// from printed columns is computed from exactly what they show.
double printed(const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return std::atof(text);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    registerComposition("compose/default", defaultFields());
    registerComposition("compose/max", fullFields());
    for (int round = 0; round < rounds; ++round) {
        for (const FragmentSize &size : fragmentSizes)
            registerKeystrokes(size);
    }

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    fixtures.clear();
    std::fprintf(stderr, "\n");

    auto &t = collector.times;
    // Each keystroke benchmark iteration is two keystrokes.
    auto perKey = [&](const std::string &name) { return median(t[name]) / 2; };

    std::printf("Qt %s on %s\n\n", qVersion(), qPrintable(QGuiApplication::platformName()));
    std::printf("A key typed into `link_Edit3` and erased again, against the baseline;"
                " per keystroke, median of %d alternating rounds. The ratio is the median"
                " of the rounds' own ratios, not the quotient of the two medians.\n\n",
                rounds);
    std::printf("| fragment | length (chars) | keystroke (ms) | baseline (ms)"
                " | ratio, median of the rounds' | rounds' ratios, lowest to highest |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: | --- |\n");
    std::vector<std::string> metrics;
    for (const FragmentSize &size : fragmentSizes) {
        const std::string watched = std::string("keystroke/watched/") + size.name;
        const std::string baseline = std::string("keystroke/baseline/") + size.name;
        if (t[watched].empty() || t[baseline].empty())
            continue; // left out by --benchmark_filter
        const std::vector<double> ratios = pairRatios(t[watched], t[baseline]);
        const double ratio = median(ratios);
        std::printf("| %s | %.0f | %.2f | %.2f | %.3f | %.3f to %.3f |\n", size.label,
                    collector.lengths[watched], perKey(watched) / 1000, perKey(baseline) / 1000,
                    ratio, *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
        metrics.push_back("keystroke_ratio_" + std::string(size.name) + " " + std::to_string(ratio));
        metrics.push_back("keystroke_ms_" + std::string(size.name) + " "
                          + std::to_string(perKey(watched) / 1000));
    }

    std::printf("\nComposing the fragment alone, median of %d runs, and its share of a keystroke"
                " of the table above.\n\n",
                rounds);
    std::printf("| fields | length (chars) | compose (µs) | keystroke (ms)"
                " | compose ÷ keystroke |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: |\n");
    // The default fields make a fragment of about 1 KB.
    struct Composition
    {
        const char *fields;
        const char *name;
        const char *keystrokeSize;
    };
    const Composition compositions[] = {{"default", "default", "1kb"},
                                        {"every field full", "max", "max"}};
    for (const Composition &composition : compositions) {
        const std::string name = std::string("compose/") + composition.name;
        const std::string keystroke = std::string("keystroke/watched/") + composition.keystrokeSize;
        if (t[name].empty() || t[keystroke].empty())
            continue;
        const double compose = printed("%.3f", median(t[name]));
        const double keystrokeMs = printed("%.2f", perKey(keystroke) / 1000);
        const double share = compose / (keystrokeMs * 1000);
        std::printf("| %s | %.0f | %.3f | %.2f | %.4f %% |\n", composition.fields,
                    collector.lengths[name], compose, keystrokeMs, share * 100);
        metrics.push_back("compose_us_" + std::string(composition.name) + " "
                          + std::to_string(median(t[name])));
        metrics.push_back("compose_share_" + std::string(composition.name) + " "
                          + std::to_string(share));
    }

    std::printf("\n");
    for (const std::string &metric : metrics)
        std::printf("METRIC %s\n", metric.c_str());
    return 0;
}
