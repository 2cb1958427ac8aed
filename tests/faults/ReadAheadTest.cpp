// The analysis reads the next files of the walk ahead, on threads of its own.
// On the faulty file system: whatever those threads meet is told for the right
// file, in walk order, from the thread that runs the analysis; a read that
// hangs holds back no earlier file; a stop leaves no thread and no open file.
// Plain GoogleTest on the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/analysis/FolderAnalysisEngine.h"
#include "faultfs/FaultFsMount.h"

namespace {

constexpr std::int64_t Block = engine::BlockSize;

#define MOUNT_OR_SKIP(mount, description)         \
    testsupport::FaultFsMount mount(description); \
    if (!mount.Mounted()) GTEST_SKIP() << "faulty file system not mounted: " << mount.Why()

std::string Name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Every event as one line, and what a test asks of it at a file's end.
class TRecorder : public engine::TEventHandler {
public:
    std::vector<std::string> events;
    std::vector<std::string> errors;
    std::function<void(const std::string& name)> atFileDone;
    bool stop = false;

    bool StopRequested() const override { return stop; }
    void FileStarted(const std::string&, const std::string& path) override { events.push_back("file " + Name(path)); }
    void FileSized(std::int64_t size) override { events.push_back("size " + std::to_string(size)); }
    void BlockDone(const engine::TBlockDone& block) override {
        events.push_back("block " + std::to_string(block.done) + " total " + std::to_string(block.totalRead));
    }
    void ErrorLine(std::string_view context, std::string_view message) override {
        events.push_back("error " + Name(std::string(context)));
        errors.push_back(std::string(context) + ": " + std::string(message));
    }
    void FileDone(const engine::TFileDone& file) override {
        events.push_back("done " + Name(file.path) + (file.readToEnd ? " read " : " failed ") +
                         std::to_string(file.totalRead) + " " + std::to_string(file.filesTried));
        if (atFileDone) atFileDone(Name(file.path));
    }
};

// One file of a tree, and the block its read fails at (-1: none).
struct TFile {
    std::string name;
    std::int64_t size;
    std::string fault;
    std::int64_t failingBlock = -1;
};

std::string Description(const std::vector<TFile>& files) {
    std::string text;
    for (const TFile& file : files) text += "file " + file.name + " " + std::to_string(file.size) + " " + file.fault + "\n";
    return text;
}

// The events of reading the files one after the other, each at its turn.
std::vector<std::string> SequentialEvents(const std::vector<TFile>& files) {
    std::vector<std::string> events;
    std::int64_t total = 0;
    int tried = 0;
    for (const TFile& file : files) {
        events.push_back("file " + file.name);
        events.push_back("size " + std::to_string(file.size));
        std::int64_t done = 0;
        for (std::int64_t block = 0; done < file.size; ++block) {
            if (block == file.failingBlock) break;
            done = std::min(file.size, done + Block);
            events.push_back("block " + std::to_string(done) + " total " + std::to_string(total));
        }
        const bool read = file.failingBlock < 0;
        if (!read) events.push_back("error " + file.name);
        if (read) total += file.size;
        events.push_back("done " + file.name + (read ? " read " : " failed ") + std::to_string(total) + " " +
                         std::to_string(++tried));
    }
    return events;
}

std::string Numbered(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

std::vector<TFile> SmallFiles(int from, int to) {
    std::vector<TFile> files;
    for (int number = from; number <= to; ++number) files.push_back({Numbered(number), 4096, ""});
    return files;
}

std::size_t Entries(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

}  // namespace

TEST(ReadAhead, FaultsAmongManySmallFilesAreToldForTheirOwnFileInWalkOrder) {
    // Faults early, late, in a later block, and right behind a large file that is read alone.
    std::vector<TFile> files = SmallFiles(0, 39);
    files[3] = {"03", 4096, "eio=0+1", 0};
    files[17] = {"17", 2 * Block, "eio=600000+1", 1};
    files[18] = {"18", 4096, "short=100", 0};
    files[25] = {"25", 3 * Block + 5, ""};
    files[26] = {"26", 5000, "eio=4096+1", 0};
    files[39] = {"39", 4096, "eio=4095+1", 0};
    MOUNT_OR_SKIP(drive, Description(files));
    TRecorder recorder;
    engine::TFolderAnalysis analysis(recorder);

    EXPECT_EQ(analysis.Run(drive.Path()), engine::TOutcome::Failed);

    EXPECT_EQ(recorder.events, SequentialEvents(files));
    const std::string read = "Erreur de lecture du flux";
    EXPECT_EQ(recorder.errors,
              (std::vector<std::string>{"Test du fichier " + (drive / "03") + ": " + read,
                                        "Test du fichier " + (drive / "17") + ": " + read,
                                        "Test du fichier " + (drive / "18") + ": " + read,
                                        "Test du fichier " + (drive / "26") + ": " + read,
                                        "Test du fichier " + (drive / "39") + ": " + read}));
    EXPECT_EQ(analysis.FilesTried(), 40);
}

TEST(ReadAhead, AHeldReadHoldsBackNeitherEarlierFilesNorTheErrorOrder) {
    std::vector<TFile> files = SmallFiles(0, 11);
    files[6] = {"06", 4096, "hold=0"};
    files[7] = {"07", 4096, "eio=0+1", 0};  // read, and failed, while 06 waits
    MOUNT_OR_SKIP(drive, Description(files));
    TRecorder recorder;
    bool heldWhileEarlierFilesShow = false;
    recorder.atFileDone = [&](const std::string& name) {
        if (name != "05") return;
        // 06 is being read ahead and waits: 00 to 05 were shown all the same.
        heldWhileEarlierFilesShow = drive.WaitUntilHeld();
        drive.SetControl("release");
    };
    engine::TFolderAnalysis analysis(recorder);

    EXPECT_EQ(analysis.Run(drive.Path()), engine::TOutcome::Failed);

    EXPECT_TRUE(heldWhileEarlierFilesShow);
    EXPECT_EQ(recorder.events, SequentialEvents(files));
    EXPECT_EQ(recorder.errors,
              std::vector<std::string>{"Test du fichier " + (drive / "07") + ": Erreur de lecture du flux"});
}

TEST(ReadAhead, AStopDuringTheReadAheadLeavesNoThreadAndNoOpenFile) {
    std::vector<TFile> files = SmallFiles(0, 39);
    files[4] = {"04", 4096, "hold=0"};
    files[30] = {"30", 4 * Block, ""};  // large: opened ahead, never read
    MOUNT_OR_SKIP(drive, Description(files));
    const std::size_t threadsBefore = Entries("/proc/self/task");
    const std::size_t filesBefore = Entries("/proc/self/fd");
    TRecorder recorder;
    std::thread otherProgram;
    recorder.atFileDone = [&](const std::string& name) {
        if (name != "02") return;
        ASSERT_TRUE(drive.WaitUntilHeld());
        recorder.stop = true;
        // Released a little later: the stop waits for the read in flight, then
        // ends every thread.
        otherProgram = std::thread([&drive] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            drive.SetControl("release");
        });
    };
    engine::TFolderAnalysis analysis(recorder);

    EXPECT_EQ(analysis.Run(drive.Path()), engine::TOutcome::Stopped);
    otherProgram.join();

    const std::vector<TFile> shown(files.begin(), files.begin() + 3);
    EXPECT_EQ(recorder.events, SequentialEvents(shown));
    EXPECT_EQ(Entries("/proc/self/task"), threadsBefore);
    EXPECT_EQ(Entries("/proc/self/fd"), filesBefore);
}
