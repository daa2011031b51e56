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

#include "snippet.h"
#include "veltrumwidget.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int fieldMaximum = 32767;
constexpr int rounds = 7;
constexpr double minSecondsPerRun = 0.2;

struct FragmentSize
{
    const char *name;
    int targetLength; // 0: every field full
};

const FragmentSize fragmentSizes[] = {
    {"1kb", 1000}, {"10kb", 10000}, {"25kb", 25000}, {"50kb", 50000}, {"100kb", 100000}, {"max", 0}};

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

// Median of the ratios of the i-th runs of two benchmarks run in alternation.
double pairedRatio(const std::vector<double> &numerators, const std::vector<double> &denominators)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(numerators.size(), denominators.size()); ++i)
        ratios.push_back(numerators[i] / denominators[i]);
    return median(ratios);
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

    std::printf("Keystroke in link_Edit3 (median of %d alternating rounds)\n", rounds);
    std::printf("%-8s %10s %14s %14s %8s\n", "size", "fragment", "watched (ms)", "baseline (ms)",
                "ratio");
    std::vector<std::string> metrics;
    for (const FragmentSize &size : fragmentSizes) {
        const std::string watched = std::string("keystroke/watched/") + size.name;
        const std::string baseline = std::string("keystroke/baseline/") + size.name;
        if (t[watched].empty() || t[baseline].empty())
            continue; // left out by --benchmark_filter
        const double ratio = pairedRatio(t[watched], t[baseline]);
        std::printf("%-8s %10.0f %14.3f %14.3f %8.3f\n", size.name, collector.lengths[watched],
                    perKey(watched) / 1000, perKey(baseline) / 1000, ratio);
        metrics.push_back("keystroke_ratio_" + std::string(size.name) + " " + std::to_string(ratio));
        metrics.push_back("keystroke_ms_" + std::string(size.name) + " "
                          + std::to_string(perKey(watched) / 1000));
    }

    std::printf("\nComposition alone\n");
    std::printf("%-8s %10s %14s %18s\n", "fields", "fragment", "compose (us)", "share of keystroke");
    const std::pair<const char *, const char *> compositions[] = {{"default", "1kb"},
                                                                  {"max", "max"}};
    for (const auto &[fields, size] : compositions) {
        const std::string name = std::string("compose/") + fields;
        const std::string keystroke = std::string("keystroke/watched/") + size;
        if (t[name].empty() || t[keystroke].empty())
            continue;
        const double compose = median(t[name]);
        const double share = compose / perKey(keystroke);
        std::printf("%-8s %10.0f %14.2f %17.2f%%\n", fields, collector.lengths[name], compose,
                    share * 100);
        metrics.push_back("compose_us_" + std::string(fields) + " " + std::to_string(compose));
        metrics.push_back("compose_share_" + std::string(fields) + " " + std::to_string(share));
    }

    std::printf("\n");
    for (const std::string &metric : metrics)
        std::printf("METRIC %s\n", metric.c_str());
    return 0;
}
