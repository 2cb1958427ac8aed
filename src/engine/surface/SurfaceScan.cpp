#include "engine/surface/SurfaceScan.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/surface/SurfaceTexts.h"
#include "platform/BlockDevice.h"
#include "platform/PlatformTexts.h"
#include "utils/FileTools.h"

namespace engine {

namespace {

std::int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TSurfaceScan::TSurfaceScan(TTestObserver& observer, TSurfaceOptions options, TClock clock)
    : FObserver(observer), FOptions(options), FClock(clock ? std::move(clock) : TClock(SteadyNow)) {}

TOutcome TSurfaceScan::Run(const std::string& path) {
    FObserver.Notify(TTestStarted{TTestId::Surface, path});
    FContext = platform::FormatText(texts::DeviceReadContext, {path});
    std::unique_ptr<platform::TBlockDevice> device;
    try {
        device = std::make_unique<platform::TBlockDevice>(path);
    } catch (const platform::AccessDeniedError& error) {
        FAccessDenied = true;
        FObserver.Notify(TErrorLine{FContext, error.Message()});
    } catch (const platform::Exception& error) {
        FObserver.Notify(TErrorLine{FContext, error.Message()});
    }
    if (!device) {
        FObserver.Notify(TTestEnded{TTestId::Surface, TOutcome::NotStarted});
        return TOutcome::NotStarted;
    }
    const TOutcome outcome = Scan(*device);
    FObserver.Notify(TTestEnded{TTestId::Surface, outcome});
    return outcome;
}

TOutcome TSurfaceScan::Scan(platform::TBlockDevice& device) {
    FSize = device.Size();
    FLogical = std::max<std::int64_t>(device.LogicalSector(), 1);
    const std::string& path = device.Path();
    FObserver.Notify(TSurfaceFacts{path, FSize, device.LogicalSector(), device.PhysicalSector()});
    // Whole sectors, and at least one.
    const std::int64_t block = std::max(FLogical, FOptions.blockBytes / FLogical * FLogical);
    const platform::TAlignedBuffer buffer(static_cast<std::size_t>(block));
    FBuffer = buffer.Data();
    FObserver.Notify(TStepChanged{TStep::ScanningSurface});

    std::int64_t position = 0;
    int failedInARow = 0;
    std::int64_t skip = FOptions.firstSkipBlocks * block;
    bool stopped = false;
    try {
        while (position < FSize) {
            if (FObserver.StopRequested()) {
                stopped = true;
                break;
            }
            const std::int64_t length = std::min(block, FSize - position);
            std::int64_t nanoseconds = 0;
            if (TryRead(device, position, length, nanoseconds)) {
                CloseRun();
                FKnownGood = position;
                Region(position, length, nanoseconds, FTiming.Classify(length, nanoseconds));
                FRead += length;
                failedInARow = 0;
                skip = FOptions.firstSkipBlocks * block;
            } else {
                if (!StillAnswers(device)) throw TDeviceGone{};
                if (!ReadInPieces(device, position, length)) {
                    stopped = true;
                    break;
                }
                ++failedInARow;
            }
            position += length;
            FObserver.Notify(TBlockDone{TStep::ScanningSurface, FRead, FSize, 0});
            if (failedInARow >= FOptions.skipAfterFailedBlocks && position < FSize) {
                const std::int64_t over = std::min(skip, FSize - position);
                CloseRun();
                Region(position, over, 0, TSurfaceState::NotRead);
                position += over;
                skip = std::min(skip * 2, std::max(FOptions.longestSkip, block));
            }
        }
    } catch (const TDeviceGone&) {
        FFailed = true;
    }
    CloseRun();
    // What was not reached, a stop or a device gone, from the end of the last region told.
    Region(FTold, FSize - FTold, 0, TSurfaceState::NotRead);
    if (stopped) return TOutcome::Stopped;
    return FFailed ? TOutcome::Failed : TOutcome::Passed;
}

bool TSurfaceScan::TryRead(platform::TBlockDevice& device, std::int64_t offset, std::int64_t length,
                           std::int64_t& nanoseconds) {
    const std::int64_t start = FClock();
    try {
        device.ReadAt(FBuffer, length, offset);
        nanoseconds = FClock() - start;
        return true;
    } catch (const platform::DeviceGoneError& error) {
        ReportGone(error.Message(), false);
        throw TDeviceGone{};
    } catch (const platform::Exception&) {
        nanoseconds = FClock() - start;
        return false;
    }
}

bool TSurfaceScan::StillAnswers(platform::TBlockDevice& device) {
    if (FKnownGood < 0) return true;  // nothing read yet to compare with
    try {
        device.ReadAt(FBuffer, std::min(FLogical, FSize - FKnownGood), FKnownGood);
        return true;
    } catch (const platform::Exception& error) {
        ReportGone(error.Message(), true);
        return false;
    }
}

void TSurfaceScan::ReportGone(std::string_view reason, bool afterKnownSector) {
    CloseRun();
    FObserver.Notify(TErrorLine{
        FContext, afterKnownSector ? platform::FormatText(texts::DeviceGone, {std::to_string(FKnownGood), reason})
                                   : platform::FormatText(texts::DeviceGoneNow, {reason})});
}

bool TSurfaceScan::ReadInPieces(platform::TBlockDevice& device, std::int64_t offset, std::int64_t length) {
    if (length <= FLogical) {
        Region(offset, length, 0, TSurfaceState::Unreadable);
        if (FRunEnd != offset) {
            CloseRun();
            FRunStart = offset;
        }
        FRunEnd = offset + length;
        FFailed = true;
        return true;
    }
    const std::int64_t half = std::max(FLogical, length / 2 / FLogical * FLogical);
    for (const auto& [at, size] : {std::pair{offset, half}, std::pair{offset + half, length - half}}) {
        if (FObserver.StopRequested()) return false;  // the rest is told as not read
        std::int64_t nanoseconds = 0;
        if (TryRead(device, at, size, nanoseconds)) {
            CloseRun();
            FKnownGood = at;
            Region(at, size, nanoseconds, TSurfaceState::Normal);
            FRead += size;
        } else if (!ReadInPieces(device, at, size)) {
            return false;
        }
    }
    return true;
}

void TSurfaceScan::Region(std::int64_t offset, std::int64_t length, std::int64_t nanoseconds, TSurfaceState state) {
    if (length <= 0) return;
    FObserver.Notify(TSurfaceRegion{offset, length, nanoseconds, state});
    FTold = offset + length;
}

void TSurfaceScan::CloseRun() {
    if (FRunStart < 0) return;
    const std::int64_t bytes = FRunEnd - FRunStart;
    FObserver.Notify(TErrorLine{
        FContext, platform::FormatText(texts::UnreadableRun, {std::to_string(FRunStart), std::to_string(FRunEnd - 1),
                                                              FormatByteSize(bytes)})});
    FRunStart = FRunEnd = -1;
}

}  // namespace engine
