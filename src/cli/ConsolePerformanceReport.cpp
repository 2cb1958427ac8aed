// The command line's report of the benchmark: its error and notice lines as
// the other tests', a header once the file or the device is open, one line a
// cell as it is done, the two class verdicts and the summary; with --json, each
// of these an event; on a terminal, the preparation's progress, then the cell
// and the run being measured.
#include "cli/ConsoleReport.h"

#include "cli/CommandLineTexts.h"
#include "cli/JsonLine.h"
#include "engine/EventSchema.h"
#include "engine/performance/PerformanceGrid.h"
#include "engine/performance/PerformanceSummary.h"
#include "engine/performance/PerformanceTexts.h"
#include "platform/PlatformTexts.h"
#include "utils/DurationText.h"
#include "utils/FileTools.h"
#include "utils/TimeLeft.h"

namespace cli {

using engine::events::Code;
namespace field = engine::events::field;
namespace name = engine::events::name;

namespace {

// The index must be a valid one of GridCells, since nothing here checks it. The text joins the
// cell's label with the word for writing or reading, so a label shared by a read cell and a write
// cell still gives two names.
std::string CellName(int cell) {
    const engine::TGridCell& grid = engine::GridCells[static_cast<std::size_t>(cell)];
    return platform::FormatText(texts::PerformanceCell,
                                {grid.label, grid.write ? texts::PerformanceWrite : texts::PerformanceRead});
}

// What the JSON events use to identify a cell, where the terminal shows CellName; the index has
// the same precondition.
std::string_view CellCode(int cell) { return engine::GridCells[static_cast<std::size_t>(cell)].code; }

}  // namespace

// Keeps the run count, the number of planned cells and the span before it writes anything, because
// the progress text and the summary read them in both modes. It has to come after TestStarted,
// which sets the counts back to 0, and before the first run or cell.
void TConsoleReport::PerformanceTarget(const engine::TPerformanceTarget& target) {
    FPerformanceRuns = target.runs;
    // A read-only target is planned without its write cells. Halving relies on the grid holding as
    // many write cells as read cells: a grid of 8 would leave 4, and a grid with uneven halves
    // would need a real count here.
    FCellsPlanned = target.readOnly ? engine::GridCellCount / 2 : engine::GridCellCount;
    // The preparation's progress is measured against the span until BlockDone brings a total of
    // its own.
    FStepTotal = target.span;
    if (FOptions.json) {
        WriteLine(TJsonLine()
                      .Add(field::Event, name::PerformanceTarget)
                      .Add(field::Test, TestName())
                      .Add(field::Path, target.path)
                      .Add(field::Span, target.span)
                      .Add(field::RequestedSize, target.requested)
                      .Add(field::ReadOnly, target.readOnly)
                      .Add(field::Runs, static_cast<std::int64_t>(target.runs))
                      .AddSeconds(field::RunSeconds, target.runMilliseconds)
                      .Text());
        return;
    }
    const std::string runLength = FormatDuration(target.runMilliseconds);
    // Both formats take the same five values in the same order, so a change to the list of one has
    // to be made in the other and in both texts.
    WriteLine(
        (target.readOnly
             ? platform::FormatText(texts::cli::PerformanceWholeDevice,
                                    {texts::PerformanceName, target.path, FormatByteSize(target.span),
                                     std::to_string(target.runs), runLength})
             : platform::FormatText(texts::cli::PerformanceHeader,
                                    {texts::PerformanceName, target.path, FormatByteSize(target.span),
                                     std::to_string(target.runs), runLength})) +
        "\n");
}

void TConsoleReport::PerformanceRun(const engine::TPerformanceRun& run) {
    // Kept in both modes, as PerformanceProgressText takes the cell and the run number from here.
    FPerformanceRun = run;
    if (FOptions.json) {
        WriteLine(TJsonLine()
                      .Add(field::Event, name::PerformanceRun)
                      .Add(field::Test, TestName())
                      .Add(field::Cell, CellCode(run.cell))
                      .Add(field::Run, static_cast<std::int64_t>(run.run))
                      .Add(field::Runs, static_cast<std::int64_t>(FPerformanceRuns))
                      .Text());
    }
    // Passing true skips the refresh delay, so a terminal names the new run at once. With JSON the
    // call ends in WritePerformanceProgress, which writes nothing outside the preparation step.
    ShowProgress(true);
}

void TConsoleReport::PerformanceCell(const engine::TPerformanceCell& cell) {
    // Two counts, because a cell can be reported without having been measured. With 8 planned and
    // 3 reported, one of them not measured, the progress text moves on to cell 4 while the summary
    // counts 2 of 8.
    ++FCellsDone;
    if (cell.state == engine::TCellState::Measured) ++FCellsMeasured;
    // Built once for both modes, so the JSON's text field has the same words as the terminal's
    // line.
    const std::string line = engine::CellLine(cell);
    if (!FOptions.json) {
        WriteLine(line + "\n");
        return;
    }
    // The first wrong offset can be absent and goes through AddOrNull, as 0 would read as a real
    // place on the device.
    WriteLine(TJsonLine()
                  .Add(field::Event, name::PerformanceCell)
                  .Add(field::Test, TestName())
                  .Add(field::Cell, CellCode(cell.cell))
                  .Add(field::State, Code(cell.state))
                  .Add(field::Bytes, cell.bytes)
                  .Add(field::Operations, cell.operations)
                  .Add(field::Nanoseconds, cell.nanoseconds)
                  .Add(field::BytesPerSecond, cell.bytesPerSecond)
                  .Add(field::Iops, cell.iops)
                  .Add(field::MeanLatencyNs, cell.meanLatency)
                  .Add(field::P99LatencyNs, cell.p99Latency)
                  .Add(field::SlowestBytesPerSecond, cell.slowestBytesPerSecond)
                  .Add(field::RunsDone, static_cast<std::int64_t>(cell.runsDone))
                  .Add(field::WrongSectors, cell.wrongSectors)
                  .AddOrNull(field::FirstWrongOffset, cell.firstWrongOffset)
                  .Add(field::Text, line)
                  .Text());
}

void TConsoleReport::PerformanceVerdict(const engine::TPerformanceVerdict& verdict) {
    if (!FOptions.json) {
        WriteLine(verdict.speedClassLine + "\n");
        WriteLine(verdict.appClassLine + "\n");
        return;
    }
    // The figures behind the verdict can each be absent and are then null; the two lines are the
    // same texts that the terminal gets.
    WriteLine(TJsonLine()
                  .Add(field::Event, name::PerformanceVerdict)
                  .Add(field::Test, TestName())
                  .AddOrNull(field::SustainedWriteBytesPerSecond, verdict.sustainedWrite)
                  .AddOrNull(field::RandomReadIops, verdict.randomReadIops)
                  .AddOrNull(field::RandomWriteIops, verdict.randomWriteIops)
                  .Add(field::ApplicationClass, verdict.appClass)
                  .Add(field::SpeedClassText, verdict.speedClassLine)
                  .Add(field::ApplicationClassText, verdict.appClassLine)
                  .Text());
}

// TestEnded calls this for the benchmark. It sets the cells measured, not the cells reported,
// against the plan. If the test ended before PerformanceTarget was called, both counts are still
// the 0 set by TestStarted.
void TConsoleReport::WritePerformanceSummary(engine::TOutcome outcome, std::int64_t milliseconds) {
    const std::string summary =
        engine::PerformanceSummaryLine(outcome, FCellsMeasured, FCellsPlanned, milliseconds);
    if (!FOptions.json) {
        WriteLine(summary + "\n");
        return;
    }
    // Done and total count cells here, whereas in this test's progress events they count the
    // preparation's bytes.
    WriteLine(TJsonLine()
                  .Add(field::Event, name::Summary)
                  .Add(field::Test, TestName())
                  .Add(field::Result, Code(outcome))
                  .Add(field::Done, static_cast<std::int64_t>(FCellsMeasured))
                  .Add(field::Total, static_cast<std::int64_t>(FCellsPlanned))
                  .AddSeconds(field::Seconds, milliseconds)
                  .Add(field::Text, summary)
                  .Text());
}

// The preparation is told in bytes, with rate and time left; the measure by its cell and run.
// Another step gives an empty text.
std::string TConsoleReport::PerformanceProgressText() const {
    if (FStep == engine::TStep::PreparingTestFile) {
        const std::int64_t stepMs = MillisecondsSince(FStepStart);
        // In the step's first millisecond the elapsed time is still 0, and the test avoids a
        // division by it. Later, 50,000,000 bytes in 2,000 ms give 25,000,000 bytes a second.
        const std::int64_t rate = stepMs > 0 ? FStepDone * 1000 / stepMs : 0;
        // The last argument says that the total will not grow, as the span is known before the
        // preparation starts.
        const std::string left = FormatTimeLeft(EstimateTimeLeft(FStepDone, FStepTotal - FStepDone, stepMs, true));
        // The percentage rounds down and stops at 100: 300 of 1,200 bytes give 25. A total of 0
        // gives "0" instead of a division by zero. An empty estimate is passed on as it is, so
        // that the words around it do not appear alone.
        return platform::FormatText(texts::cli::PrepareProgress,
                                    {FStepTotal > 0 ? std::to_string(std::min<std::int64_t>(100, FStepDone * 100 / FStepTotal)) : "0",
                                     FormatByteSize(FStepDone), FormatByteSize(rate),
                                     left.empty() ? left : platform::FormatText(texts::cli::TimeLeft, {left})});
    }
    if (FStep != engine::TStep::Measuring) return {};
    // FCellsDone counts finished cells, so the one being measured is the next: with 2 done, the
    // text shows 3.
    return platform::FormatText(texts::cli::MeasureProgress,
                                {CellName(FPerformanceRun.cell), std::to_string(FPerformanceRun.run),
                                 std::to_string(FPerformanceRuns), std::to_string(FCellsDone + 1),
                                 std::to_string(FCellsPlanned)});
}

// Reached only through ShowProgress with JSON, which also does the pacing.
void TConsoleReport::WritePerformanceProgress() {
    // The measure's runs are events of their own; the preparation of the file has its progress.
    if (FStep != engine::TStep::PreparingTestFile) return;
    // The seconds run from the start of the test, while the terminal's rate runs from the start of
    // the step.
    WriteLine(TJsonLine()
                  .Add(field::Event, name::Progress)
                  .Add(field::Test, TestName())
                  .Add(field::Step, Code(FStep))
                  .Add(field::Done, FStepDone)
                  .Add(field::Total, FStepTotal)
                  .AddSeconds(field::Seconds, MillisecondsSince(FTestStart))
                  .Text());
}

}  // namespace cli
