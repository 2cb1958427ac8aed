// The speeds the free-space test measures on a drive with a slow stretch: ext4
// on a loop device with direct I/O over a faulty image whose bytes from 128 MiB
// to 152 MiB are written and read at 6 MiB/s. The slowest interval of the fill
// and of the read-back must be that stretch's speed, not a cache's, and the
// rest of the drive several times faster.
#include <gtest/gtest.h>

#include <string>

#include "engine/freespace/FreeSpaceEngine.h"
#include "engine/speed/SpeedMeter.h"
#include "engine/speed/SpeedSeries.h"
#include "faultfs/FaultImageMount.h"
#include "platform/SystemServices.h"

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t SlowRate = 6 * MiB;

class TSpeeds : public engine::TEventHandler {
public:
    engine::TTestSpeeds speeds;
    std::string errors;
    void SpeedInterval(const engine::TSpeedInterval& interval) override { speeds.Add(interval); }
    void ErrorLine(std::string_view context, std::string_view message) override {
        errors += std::string(context) + ": " + std::string(message) + "\n";
    }
};

TEST(SlowStretch, TheSlowestWriteAndReadAreTheStretchsSpeed) {
    MOUNT_IMAGE_OR_SKIP(image, "size " + std::to_string(256 * MiB) + "\nslow " + std::to_string(128 * MiB) + "+" +
                                   std::to_string(24 * MiB) + " " + std::to_string(SlowRate) + "\n");
    ASSERT_TRUE(image.Format()) << image.Why();
    TSpeeds speeds;
    engine::TSpeedMeter meter(speeds);
    engine::TFreeSpaceTest test(meter, platform::RealSystemServices());

    ASSERT_EQ(test.Run(image.Path()), engine::TOutcome::Passed) << speeds.errors;
    const engine::TTestSpeeds& s = speeds.speeds;
    for (const engine::TSpeedSeries* series : {&s.write, &s.read}) {
        SCOPED_TRACE(series == &s.write ? "write" : "read");
        ASSERT_FALSE(series->Empty());
        EXPECT_GE(series->Slowest(), SlowRate * 7 / 10) << series->Slowest();
        EXPECT_LE(series->Slowest(), SlowRate * 13 / 10) << series->Slowest();
        EXPECT_GE(series->Fastest(), 3 * SlowRate) << series->Fastest();
    }
}

}  // namespace
