// Runs one of the program's tests headless and prints what it moved:
//   disktest-bench analyse DIR           the engine's file analysis of DIR, no window
//   disktest-bench freespace DIR         the engine's free-space test of the drive holding DIR
//   disktest-bench freespace-verify DIR  the same with every sector stamped and compared
//   disktest-bench analyse-window DIR    the same analysis run by the real main window
//   disktest-bench freespace-window DIR  the same free-space test run by the real main window
//   disktest-bench count DIR             the file-count worker alone on DIR
//   disktest-bench analyse-ahead THREADS FILES BYTES LARGE DIR
//                                        the engine's analysis with these read-ahead limits
//   disktest-bench read-ahead DIR        prints the read-ahead limits chosen for DIR's medium
// The last line is "files=N bytes=N seconds=S" (the free-space modes print
// "fill=S readback=S" before it); the exit code is 0 when the
// test succeeded, 1 when it failed, 2 on bad use. SIGINT, SIGTERM and SIGHUP
// stop a test at its next block; its temporary file is removed.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/analysis/FileCountWorker.h"
#include "engine/analysis/FolderAnalysisEngine.h"
#include "engine/freespace/FreeSpaceEngine.h"
#include "engine/speed/SpeedMeter.h"
#include "platform/Exception.h"
#include "platform/StopSignals.h"
#include "platform/SystemCalls.h"
#include "shell/ProgramWindows.h"
#include "shell/TestForm.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void PrintResult(long long files, long long bytes, double seconds) {
    std::printf("files=%lld bytes=%lld seconds=%.3f\n", files, bytes, seconds);
}

// The engine's observer for a benchmark: error lines to standard error, and a stop on a signal.
class TBenchObserver : public engine::TEventHandler {
public:
    TBenchObserver() {
        try {
            FSignals = std::make_unique<platform::StopSignals>();
        } catch (const platform::Exception&) {
        }
    }
    bool StopRequested() const override { return FSignals && FSignals->CaughtSignal() != 0; }
    // When the free-space test's fill and read-back began: where a run's time went.
    void StepChanged(engine::TStep step) override {
        if (step == engine::TStep::CreatingTempFile) FillStart = Clock::now();
        if (step == engine::TStep::TestingTempFile || step == engine::TStep::VerifyingTempFile) ReadBackStart = Clock::now();
    }
    void FillStoppedEarly(const engine::TEarlyStop&) override { EarlyStop = Clock::now(); }
    Clock::time_point FillStart, ReadBackStart, EarlyStop;
    void ErrorLine(std::string_view context, std::string_view message) override {
        std::fprintf(stderr, "[Erreur] %.*s: %.*s\n", static_cast<int>(context.size()), context.data(),
                     static_cast<int>(message.size()), message.data());
    }

private:
    std::unique_ptr<platform::StopSignals> FSignals;
};

int CountFiles(const std::string& folder) {
    const auto start = Clock::now();
    TNombreFichier worker(folder);
    worker.WaitFor();
    PrintResult(worker.GetCount(), 0, SecondsSince(start));
    return 0;
}

int EngineAnalysis(const std::string& folder, std::optional<engine::TReadAheadLimits> limits = {}) {
    TBenchObserver observer;
    engine::TFolderAnalysis analysis(observer, engine::TAnalysisOptions{false, limits});
    const auto start = Clock::now();
    const engine::TOutcome outcome = analysis.Run(folder);
    PrintResult(analysis.FilesTried(), analysis.TotalRead(), SecondsSince(start));
    return outcome == engine::TOutcome::Passed ? 0 : 1;
}

int EngineFreeSpace(const std::string& folder, bool verify, bool lookBack = true) {
    TBenchObserver observer;
    // Measured as the command line and the window run it: its speed measured interval by interval.
    engine::TSpeedMeter meter(observer);
    engine::TFreeSpaceTest test(meter, platform::RealSystemServices(), engine::TFreeSpaceOptions{verify, lookBack});
    const std::string drive = platform::DriveOf(folder);
    const auto start = Clock::now();
    const engine::TOutcome outcome = test.Run(drive);
    // Written, then read back: both passes move the file's size.
    const double seconds = SecondsSince(start);
    // A test that ended before its read-back (no free space, a write error) spent it all filling.
    const bool readBack = observer.ReadBackStart > observer.FillStart;
    const double fill = readBack ? std::chrono::duration<double>(observer.ReadBackStart - observer.FillStart).count() : seconds;
    std::printf("fill=%.3f readback=%.3f\n", fill, seconds - fill);
    // The checked fill on a counterfeit drive: when the drive was proven to lose data.
    if (observer.EarlyStop > start)
        std::printf("early_stop=%.3f written=%lld\n", std::chrono::duration<double>(observer.EarlyStop - start).count(),
                    static_cast<long long>(test.BytesWritten()));
    PrintResult(1, test.BytesWritten() + test.BytesReadBack(), seconds);
    return outcome == engine::TOutcome::Passed ? 0 : 1;
}

bool Succeeded(const QLabel* resultImage) {
    // "Réussi — <the summary line>"
    return resultImage->accessibleDescription().startsWith(QStringLiteral("Réussi"));
}

void PrintErrors(const TTestForm& form) {
    for (int row = 0; row < form.ListBoxErreur->count(); ++row)
        std::fprintf(stderr, "%s\n", form.ListBoxErreur->item(row)->text().toUtf8().constData());
}

int WindowTest(int argc, char* argv[], bool analyse, const std::string& folder) {
    // Offscreen unless the caller names a display platform (xcb on Xvfb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The windows as the program makes them, stop-signal watch included.
    TProgramWindows windows;
    TTestForm* form = &windows.Form();
    form->show();
    form->ResetDisplay();
    // A user's window is on the screen before a test starts: its first paint
    // (fonts loaded, every widget drawn) is not part of the test.
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    if (analyse) {
        form->AnalyseFolder(folder);
        const double seconds = SecondsSince(start);
        TNombreFichier counter(folder);  // untimed: how many files the walk met
        counter.WaitFor();
        PrintErrors(*form);
        PrintResult(counter.GetCount(), form->TotalRead(), seconds);
        return Succeeded(form->ImageTest1) ? 0 : 1;
    }
    form->TestFreeSpace(platform::DriveOf(folder));
    const double seconds = SecondsSince(start);
    PrintErrors(*form);
    PrintResult(1, 2 * form->LastTempFileSize(), seconds);
    return Succeeded(form->ImageTest2) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 7 && std::string_view(argv[1]) == "analyse-ahead") {
        const engine::TReadAheadLimits limits{std::atoi(argv[2]), std::atoi(argv[3]), std::atoll(argv[4]),
                                              std::atoll(argv[5])};
        return EngineAnalysis(argv[6], limits);
    }
    const std::string_view mode = argc == 3 ? argv[1] : "";
    const std::string folder = argc == 3 ? argv[2] : "";
    if (mode == "read-ahead") {
        const engine::TReadAheadLimits limits = engine::ReadAheadLimitsFor(folder);
        std::printf("threads=%d files=%d bytes=%lld large=%lld\n", limits.threads, limits.files,
                    static_cast<long long>(limits.bytes), static_cast<long long>(limits.largeFile));
        return 0;
    }
    if (mode == "count") return CountFiles(folder);
    if (mode == "analyse") return EngineAnalysis(folder);
    if (mode == "freespace") return EngineFreeSpace(folder, false);
    if (mode == "freespace-verify") return EngineFreeSpace(folder, true);
    // The checked test without its look back at what the fill wrote: what the look back costs.
    if (mode == "freespace-verify-unsampled") return EngineFreeSpace(folder, true, false);
    if (mode == "analyse-window") return WindowTest(argc, argv, true, folder);
    if (mode == "freespace-window") return WindowTest(argc, argv, false, folder);
    std::fprintf(stderr,
                 "usage: disktest-bench analyse|freespace|freespace-verify|freespace-verify-unsampled|analyse-window|freespace-window|count DIR\n");
    return 2;
}
