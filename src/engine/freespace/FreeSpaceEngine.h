#pragma once
// The free-space test: a temporary file in the root of a drive is filled, block
// by block, while the drive has a block free, its writes kept flowing to the
// medium, flushed, read back from start to end, and deleted, however the test
// ends, before its verdict is given. Where the file system caps the size of a
// file (FAT32: 4 GiB), the fill goes on in a further temporary file, and the
// read-back reads them all in order. With the check on, every sector written
// carries its offset and the run's key, and the read-back compares; the fill
// also reads pieces of what it wrote back from the medium as it goes, and stops
// as soon as one shows that the drive loses data (a counterfeit). Qt-free:
// the window, the command line and the benchmark drive it through a
// TTestObserver.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/SectorStamp.h"
#include "engine/TestObserver.h"
#include "platform/SystemServices.h"

namespace engine {

class TBlockWorker;
class TFillSampler;
struct TSampleFault;

struct TFreeSpaceOptions {
    // Stamped data and a compared read-back; off, the fill writes bytes of
    // value 255 and the read-back only reads.
    bool verify = false;
    // Checked: pieces of what was written read back during the fill, which
    // stops early on a drive proven to lose data. Off only to measure its cost.
    bool lookBack = true;
};

class TFreeSpaceTest {
public:
    // `services` gives the free space of the drive; a test may pass its own.
    TFreeSpaceTest(TTestObserver& observer, const platform::SystemServices& services, TFreeSpaceOptions options = {});
    ~TFreeSpaceTest();
    TFreeSpaceTest(const TFreeSpaceTest&) = delete;
    TFreeSpaceTest& operator=(const TFreeSpaceTest&) = delete;

    // The whole test on the drive whose root is given; ends with TestEnded.
    TOutcome Run(const std::string& driveRoot);

    // What this run wrote into its temporary files, and read back from them.
    std::int64_t BytesWritten() const { return FBytesWritten; }
    std::int64_t BytesReadBack() const { return FBytesReadBack; }
    // The temporary files of the last run, in the order they were filled (all deleted by now).
    const std::vector<std::string>& TempFiles() const { return FTempFiles; }
    // True when the fill switched to data that does not compress (see Fill).
    bool FilledIncompressible() const { return FIncompressible; }

private:
    enum class TFillEnd { DriveFull, StoppedEarly, Failed, Stopped, NothingToTest };

    // Makes the next temporary file, empty, and names it; raises platform::Exception.
    void MakeTempFile();
    // The fill and the read-back; raises what neither expects.
    TOutcome FillAndReadBack();
    // Fills the drive; its end. After Failed and NothingToTest the line is given.
    TFillEnd FillFreeSpace();
    // Gives the lines of a fault the fill's samples found, and tells the observer.
    void ReportEarlyStop(const TSampleFault& fault);
    // True when every file was read back whole (and, checked, was right); false after an error or a stop.
    bool ReadBackTempFiles();
    // Deletes every temporary file; a file that stays gives a line and fails a passed test.
    TOutcome DeleteTempFiles(TOutcome outcome);
    bool StopNow();

    TTestObserver& FObserver;
    const platform::SystemServices& FServices;
    TFreeSpaceOptions FOptions;
    TSectorStamp FStamp;
    std::unique_ptr<TBlockWorker> FWorker;  // checked runs: stamps and compares beside the test's thread
    std::unique_ptr<TFillSampler> FSampler;  // checked runs: reads back pieces of what the fill wrote
    std::string FFolder;
    std::vector<std::string> FTempFiles;
    std::vector<std::int64_t> FFileSizes;  // the bytes written into each, in the same order
    std::int64_t FBytesWritten = 0;
    std::int64_t FBytesReadBack = 0;
    bool FIncompressible = false;
    bool FStopped = false;
    bool FProvenFaulty = false;  // the fill's samples proved the drive loses data: a stop keeps the failure
};

}  // namespace engine
