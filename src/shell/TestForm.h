#pragma once
// The main window: the commands, the display of the two tests, the error list
// and the throughput meter. The tests' work is the engine's (src/engine); the
// window runs it and turns each of its events into the display, in handlers
// defined with their test (freespacetest/, foldertest/). The later tools plug
// in through TTool (shell/ToolHost.h) and add nothing to this class.
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <optional>
#include <vector>
#include <string_view>

#include "engine/TestObserver.h"
#include "platform/SystemServices.h"
#include "shell/EngineThread.h"
#include "shell/ImageList.h"
#include "shell/LiveLabel.h"
#include "shell/RunLog.h"
#include "shell/StopSignalWatcher.h"
#include "shell/ToolHost.h"

class QAction;
class QActionGroup;
class QCloseEvent;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QToolBar;
class TBevel;

class TProgressBar;
class TStatusBar;

class TTestForm : public QWidget, private engine::TEventHandler {
    Q_OBJECT
public:
    // Both tests move their data in blocks of this size, and count it per block.
    static constexpr std::int64_t BlockSize = engine::BlockSize;

    // `services` gives the tick count and the free space; a test may pass its own.
    explicit TTestForm(const platform::SystemServices& services = platform::RealSystemServices(),
                       QWidget* parent = nullptr);
    ~TTestForm() override;

    // The window's components; the window owns them all.
    QActionGroup* ActionManager;
    QToolBar* ActionToolBar;
    QMenuBar* ActionMainMenuBar;
    QLabel* Label1;
    TBevel* Bevel1;
    TLiveLabel* LabelStatusFichier;
    TStatusBar* StatusBar;
    TProgressBar* ProgressBarRecurse;
    QListWidget* ListBoxErreur;
    QLabel* Label4;
    TBevel* Bevel2;
    QLabel* LabelStatusFree;
    TProgressBar* ProgressBarCreateTemp;
    TBevel* Bevel3;
    QLabel* LabelStatusFree2;
    TProgressBar* ProgressBarVerifTemp;
    TImageList ImageListVF;
    QAction* Action1;
    QAction* Action2;
    QAction* Action3;
    QLabel* ImageTest1;
    QLabel* ImageTest2;
    TLiveLabel* LabelStatusSize;
    TProgressBar* ProgressBarFile;

    // The controls of a run, beside the three commands.
    QAction* ActionVerify;  // an option of the free-space test, off unless the user chose it
    QAction* ActionStop;    // enabled only while a test runs
    QAction* ActionReport;  // enabled once a test has run, while none runs
    QAction* ActionQuit;
    QAction* ActionCopy;  // of the selected error lines

    // A tool plugs in: its entries join the menus and the tool bar, and it is
    // asked at Ctrl+S and when the program is asked to end.
    void AddTool(std::unique_ptr<TTool> tool);
    // A tool's work under way has ended: a stop asked for meanwhile closes the window once nothing runs.
    void ToolEnded();

    void FormCreate(QObject* sender);
    void Action1Execute(QObject* sender);
    void Action2Execute(QObject* sender);
    void Action3Execute(QObject* sender);

    // The display that the tests write to.
    void ResetDisplay();
    // Shows the failure (false) or success (true) image for test 0 (file
    // analysis) or test 1 (free space); any other test number does nothing.
    void ShowResult(std::int32_t test, bool outcome);
    // Counts the bytes of one block and, once more than 5,000 ms have passed
    // since the interval began, shows the rate per minute in the status bar.
    void UpdateThroughput(std::int64_t count);
    // Appends "[Erreur] <context>: <message>" to the error list.
    void AddErrorLine(std::string_view context, std::string_view message);

    // Tests the free space of the drive whose root is given.
    void TestFreeSpace(const std::string& driveRoot);

    // Stops the running test at its next block, both parts of the disk test,
    // as closing the window does, but the window stays open.
    void StopTest();
    // Asks where to keep the report of the last run, then saves it there.
    void SaveReport();
    // Saves the report of the last run as `path`; a failure is told in a message box.
    bool SaveReportTo(const QString& path);
    // Where the report is offered to go: the user's documents, a name with the run's date and time.
    QString DefaultReportPath() const;
    // What is kept of the last run, for its report and the time panel.
    const TRunLog& RunLog() const { return FRunLog; }

    std::int64_t RateBytes() const { return FRateBytes; }
    std::uint32_t RateTick() const { return FRateTick; }
    std::int64_t TotalRead() const { return FTotalRead; }
    // The bytes the last free-space test wrote into its temporary file.
    std::int64_t LastTempFileSize() const { return FTempFileSize; }
    bool TestRunning() const { return FRunningTests > 0; }
    // Asked by the engine from its own thread, between blocks.
    bool StopRequested() const override {
        return FStopRequested || FTestStopRequested || (FStopSignals != nullptr && FStopSignals->Caught());
    }
    // Shows at once what the running test has reported so far, rather than at the next frame.
    void ShowPendingEvents() { FEngine.DeliverPending(); }
    // Tests that act at a given moment of a test: the engine waits for the
    // window after each event, as when both ran on one thread.
    void SetEngineLockstep(bool lockstep) { FEngine.SetLockstep(lockstep); }
    // Where requests to end the program arrive (SIGINT, SIGTERM, SIGHUP): a test's
    // engine asks it directly from its own thread, as soon as a signal is caught.
    void WatchStopSignals(const TStopSignalWatcher* watcher) { FStopSignals = watcher; }

public slots:
    // The program is asked to end: a running test stops at its next block and
    // cleans up, then the window closes; with no test running it closes now.
    void RequestStop();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Marks a test as running for its lifetime: the commands are disabled, and a
    // stop asked for meanwhile closes the window once the last test has ended.
    class TTestRun {
    public:
        TTestRun(TTestForm& form, TRunCommand command);
        ~TTestRun();
        TTestRun(const TTestRun&) = delete;
        TTestRun& operator=(const TTestRun&) = delete;

    private:
        TTestForm& FForm;
    };

    void BuildLayout();
    // The option, stop, report and quit commands, in the file menu and the tool bar.
    void BuildRunControls(QMenu* fileMenu);
    // Asks every tool to end what it runs; true while one still has to.
    bool EndTools();
    // The rate interval begins again once the user has chosen in the dialog,
    // so that its first figure leaves out the time spent choosing.
    void RestartRateInterval();
    void BeginTest(TRunCommand command);
    void EndTest();
    // The enabled state of the run's controls, as a test runs or not.
    void UpdateRunControls();

public:
    // Reads every file under `folder` while a worker counts them; shows the result on test 0.
    // `stayOnDrive`: the disk test's analysis, which reads nothing of another file system.
    void AnalyseFolder(const std::string& folder, bool stayOnDrive = false);

private:
    // An error that belongs to no test: shown in a message box.
    void ReportError(std::string_view message);

    // The engine's events, shown as the window shows them.
    void FileStarted(const std::string& folder, const std::string& path) override;
    void FileSized(std::int64_t size) override;
    void FileDone(const engine::TFileDone& file) override;
    void TempFileNamed(const std::string& fileName) override;
    void FillStarted(std::int64_t startingFree) override;
    void ReadBackStarted(std::int64_t size) override;
    void FillStoppedEarly(const engine::TEarlyStop& stop) override;
    void StepChanged(engine::TStep step) override;
    void BlockDone(const engine::TBlockDone& block) override;
    void SpeedInterval(const engine::TSpeedInterval& interval) override;
    void ErrorLine(std::string_view context, std::string_view message) override;
    void NoticeLine(std::string_view context, std::string_view message) override;
    void TestEnded(engine::TTestId test, engine::TOutcome outcome) override;
    void TestStarted(engine::TTestId test, const std::string& folderOrDrive) override;
    void FilesCounted(std::int32_t count) override;
    // Status panel 0 at `tick`: the time gone by and left, at most once a second unless `now`.
    void ShowTimes(bool now, std::uint32_t tick);
    void ShowTimes(bool now) { ShowTimes(now, FServices.TickCount()); }
    // A test stopped on request says so where its progress was shown.
    void ShowStopped(engine::TTestId test);
    // The folder line of the analysis, measured once per folder.
    void ShowFolderLine(const std::string& folder);
    // One block as each test's bar and labels show it.
    void ShowFileBlock(const engine::TBlockDone& block);
    // The analysis's byte counts of the last block, into their label: after
    // each batch of the engine's events, the only times it can be seen.
    void ShowBytesRead();
    void ShowFillBlock(const engine::TBlockDone& block);
    void ShowReadBackBlock(const engine::TBlockDone& block);

    // The tick count of the event being shown: when the engine told it, not
    // when it reached the window; outside an event, now.
    std::uint32_t EventTick() const { return FEngine.EventTick().value_or(FServices.TickCount()); }

    // The engine of the test under way, on its own thread.
    TEngineThread FEngine{*this, [this] { ShowBytesRead(); }, [this] { return FServices.TickCount(); }};
    // The time panel moves while a test runs, also while its engine waits on a read.
    QTimer FTimesTimer;
    // The analysis's last block whose byte counts the label does not show yet.
    std::optional<engine::TBlockDone> FBytesReadDue;
    // The bytes of the current file shown by its last block; -1 before its first.
    std::int64_t FFileBytesShown = -1;
    std::uint32_t FRateTick = 0;
    std::int64_t FTotalRead = 0;
    std::int64_t FRateBytes = 0;
    std::int64_t FTempFileSize = 0;
    std::int32_t FFilesTried = 0;  // by the analysis under way, apart from its bar
    std::string FFolderShown;  // the folder whose line LabelStatusFichier holds

    const platform::SystemServices& FServices;
    int FRunningTests = 0;
    std::atomic<bool> FStopRequested{false};      // the program is ending
    std::atomic<bool> FTestStopRequested{false};  // the user stopped the running test
    const TStopSignalWatcher* FStopSignals = nullptr;
    TRunLog FRunLog;
    std::uint32_t FTimesShown = 0;  // the tick of the last time panel
    std::vector<std::unique_ptr<TTool>> FTools;  // in the order they were registered
    QMenu* FFileMenu = nullptr;
    QMenu* FViewMenu = nullptr;  // made when a tool first has an entry for it
    QAction* FHelpMenu = nullptr;
};

// The program's main window.
extern TTestForm* TestForm;
