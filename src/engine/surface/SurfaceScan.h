#pragma once
// The surface scan: every sector of a device (a whole disk, a partition or an
// image file) read once, read-only and past the system's cache, from the first
// to the last, in blocks of BlockBytes, each one timed and classed against the
// others (SurfaceTiming.h). Nothing is ever written.
//
// A block that fails is read again in halves, and each failing half in halves
// again, down to the logical sector, so that every unreadable run is reported
// to the byte: one error line per run, "[Erreur] Lecture du périphérique P:
// secteurs illisibles de l'octet A à l'octet B (taille)".
//
// Where failures pile up the scan moves on, as data-rescue tools do: after
// SkipAfterFailedBlocks failed blocks in a row it skips FirstSkipBlocks blocks
// without reading them, and the distance doubles at each further failed block,
// up to LongestSkip; the first block that reads again brings it back to its
// start. What was skipped is reported as not read (it is never come back to).
//
// A device that stops answering (pulled out, detached): a failing block first
// reads again a sector read earlier; when that fails too, or the system says
// the device is gone, one error line, the rest is not read, the scan ends.
// The stop request is looked at before every block and every piece of a
// failing one. Memory stays the block and a few fixed tables.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/surface/SurfaceTiming.h"
#include "engine/TestObserver.h"

namespace platform {
class TBlockDevice;
}

namespace engine {

struct TSurfaceOptions {
    std::int64_t blockBytes = 4 * 1024 * 1024;
    int skipAfterFailedBlocks = 4;
    std::int64_t firstSkipBlocks = 4;
    std::int64_t longestSkip = std::int64_t{1} << 30;
};

class TSurfaceScan {
public:
    using TClock = std::function<std::int64_t()>;  // nanoseconds of a steady clock

    TSurfaceScan(TTestObserver& observer, TSurfaceOptions options = {}, TClock clock = {});

    // Scans `path`. A device that cannot be opened gives an error line and
    // NotStarted; AccessDenied() then tells whether rights were missing.
    TOutcome Run(const std::string& path);
    bool AccessDenied() const { return FAccessDenied; }

private:
    struct TDeviceGone {};
    TOutcome Scan(platform::TBlockDevice& device);
    // Reads a failing stretch again in halves; false once a stop is asked (the rest is then not read).
    bool ReadInPieces(platform::TBlockDevice& device, std::int64_t offset, std::int64_t length);
    // Reads once; true when the medium gave the bytes. Raises TDeviceGone after its line.
    bool TryRead(platform::TBlockDevice& device, std::int64_t offset, std::int64_t length, std::int64_t& nanoseconds);
    bool StillAnswers(platform::TBlockDevice& device);
    void Region(std::int64_t offset, std::int64_t length, std::int64_t nanoseconds, TSurfaceState state);
    void CloseRun();
    void ReportGone(std::string_view reason, bool afterKnownSector);

    TTestObserver& FObserver;
    TSurfaceOptions FOptions;
    TClock FClock;
    TSurfaceTiming FTiming;
    std::string FContext;
    std::int64_t FLogical = 512;
    void* FBuffer = nullptr;       // the block, aligned
    std::int64_t FKnownGood = -1;  // a sector that read in this scan
    std::int64_t FRunStart = -1;   // the unreadable run being followed
    std::int64_t FRunEnd = -1;
    std::int64_t FRead = 0;        // bytes read so far
    std::int64_t FSize = 0;
    std::int64_t FTold = 0;        // the end of the regions told so far
    bool FFailed = false;
    bool FAccessDenied = false;
};

}  // namespace engine
