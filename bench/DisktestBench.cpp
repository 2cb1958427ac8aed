// Runs one of the program's tests headless, on the real main window, exactly
// as its command does once the dialog is accepted, and prints what it moved:
//   disktest-bench analyse DIR     the file analysis of DIR
//   disktest-bench freespace DIR   the free-space test of the drive holding DIR
//   disktest-bench count DIR       the file-count worker alone on DIR
// The last line is "files=N bytes=N seconds=S"; the exit code is 0 when the
// test succeeded, 1 when it failed, 2 on bad use.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/FileCountWorker.h"
#include "platform/SystemCalls.h"
#include "shell/ProgramWindows.h"
#include "shell/TestForm.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

void PrintResult(long long files, long long bytes, double seconds) {
    std::printf("files=%lld bytes=%lld seconds=%.3f\n", files, bytes, seconds);
}

bool Succeeded(const QLabel* resultImage) {
    return resultImage->accessibleDescription() == QStringLiteral("Réussi");
}

void PrintErrors(const TTestForm& form) {
    for (int row = 0; row < form.ListBoxErreur->count(); ++row)
        std::fprintf(stderr, "%s\n", form.ListBoxErreur->item(row)->text().toUtf8().constData());
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3 || (std::strcmp(argv[1], "analyse") != 0 && std::strcmp(argv[1], "freespace") != 0 &&
                      std::strcmp(argv[1], "count") != 0)) {
        std::fprintf(stderr, "usage: disktest-bench analyse|freespace|count DIR\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::string folder = argv[2];

    if (mode == "count") {
        const auto start = Clock::now();
        TNombreFichier worker(folder);
        worker.WaitFor();
        PrintResult(worker.GetCount(), 0, SecondsBetween(start, Clock::now()));
        return 0;
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The windows as the program makes them, stop-signal watch included: a
    // stopped test ends at its next block and removes its temporary file.
    TProgramWindows windows;
    TTestForm* form = &windows.Form();
    form->show();

    int exitCode = 0;
    if (mode == "analyse") {
        form->ResetDisplay();
        const auto start = Clock::now();
        form->AnalyseFolder(folder);
        const auto end = Clock::now();
        TNombreFichier counter(folder);  // untimed: how many files the walk met
        counter.WaitFor();
        PrintErrors(*form);
        PrintResult(counter.GetCount(), form->TotalRead(), SecondsBetween(start, end));
        exitCode = Succeeded(form->ImageTest1) ? 0 : 1;
    } else {
        form->ResetDisplay();
        const std::string drive = platform::DriveOf(folder);
        const auto start = Clock::now();
        form->TestFreeSpace(drive);
        const auto end = Clock::now();
        PrintErrors(*form);
        // Written, then read back: both passes move the file's size.
        PrintResult(1, 2 * form->LastTempFileSize(), SecondsBetween(start, end));
        exitCode = Succeeded(form->ImageTest2) ? 0 : 1;
    }
    return exitCode;
}
