// The checked free-space test on counterfeit sticks as users meet them: ext4
// formatted as sticks come (its tables packed at the start), on a loop device
// with direct I/O over an image that claims 1 GiB and keeps 128 MiB, either
// wrapping what lies past that over its start or dropping it. The fill stops
// soon after what the stick keeps, instead of writing the 1 GiB it claims.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/freespace/FreeSpaceEngine.h"
#include "engine/freespace/SamplePlan.h"
#include "faultfs/FaultImageMount.h"
#include "platform/SystemServices.h"

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t Claimed = 1024 * MiB;
constexpr std::int64_t Kept = 128 * MiB;

class TLines : public engine::TEventHandler {
public:
    std::vector<std::string> errors;
    std::vector<engine::TEarlyStop> stops;
    void ErrorLine(std::string_view context, std::string_view message) override {
        errors.push_back(std::string(context) + ": " + std::string(message));
    }
    void FillStoppedEarly(const engine::TEarlyStop& stop) override { stops.push_back(stop); }
    void BlockDone(const engine::TBlockDone& block) override {
        if (onBlock) onBlock(block);
    }
    std::function<void(const engine::TBlockDone&)> onBlock;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::int64_t ProbableCapacity(const std::string& summary) {
    const auto at = summary.find("capacité réelle probable : ");
    return at == std::string::npos ? -1 : std::stoll(summary.substr(summary.rfind('(') + 1));
}

struct Stick {
    const char* name;
    const char* medium;
    engine::TEarlyStopReason reason;
};

TEST(CounterfeitStick, TheCheckedFillStopsSoonAfterWhatTheStickKeeps) {
    const Stick sticks[] = {
        {"wraps", "wrap", engine::TEarlyStopReason::Overwritten},
        {"drops", "limbo", engine::TEarlyStopReason::Lost},
    };
    for (const Stick& stick : sticks) {
        SCOPED_TRACE(stick.name);
        MOUNT_IMAGE_OR_SKIP(image, "size " + std::to_string(Claimed) + "\n" + stick.medium + " " + std::to_string(Kept) + "\n");
        ASSERT_TRUE(image.Format()) << image.Why();
        const std::int64_t free = platform::RealSystemServices().FreeSpace(image.Path());
        ASSERT_GT(free, Claimed / 2);
        TLines lines;
        engine::TFreeSpaceTest test(lines, platform::RealSystemServices(), {true});

        EXPECT_EQ(test.Run(image.Path()), engine::TOutcome::Failed);
        ASSERT_EQ(lines.stops.size(), 1u) << Joined(lines.errors);
        EXPECT_EQ(lines.stops[0].reason, stick.reason) << Joined(lines.errors);
        // Within a few passes of the stick's real size, far short of what it claims
        // (passes come as their share of the fill's time allows, which on this fast
        // device is less often than every 8 MiB).
        EXPECT_LE(test.BytesWritten(), Kept + 8 * engine::TSamplePlan::LeastInterval) << test.BytesWritten();
        EXPECT_EQ(test.BytesReadBack(), test.BytesWritten());
        ASSERT_FALSE(lines.errors.empty());
        const std::int64_t probable = ProbableCapacity(lines.errors.back());
        if (stick.reason == engine::TEarlyStopReason::Overwritten) {
            // The alias distance in the test's bytes: the stick's real size, less
            // the file system's blocks the file skips over within it.
            EXPECT_LE(std::llabs(probable - Kept), 8 * MiB) << lines.errors.back();
        } else {
            // The test's bytes kept before the loss: ext4 may well place the file
            // past what the stick keeps, and then none.
            EXPECT_GE(probable, 0) << lines.errors.back();
            EXPECT_LT(probable, Kept) << lines.errors.back();
        }
    }
}

TEST(CounterfeitStick, AStickPulledOutDuringTheCheckedFillEndsTheTestWithALine) {
    MOUNT_IMAGE_OR_SKIP(image, "size " + std::to_string(256 * MiB) + "\n");
    ASSERT_TRUE(image.Format()) << image.Why();
    TLines lines;
    // Pulled out between two passes of the look back, once 20 MiB are written.
    lines.onBlock = [&](const engine::TBlockDone& block) {
        if (block.step == engine::TStep::CreatingTempFile && block.done == 20 * MiB) image.Vanish();
    };
    engine::TFreeSpaceTest test(lines, platform::RealSystemServices(), {true});
    const auto start = std::chrono::steady_clock::now();

    EXPECT_EQ(test.Run(image.Path()), engine::TOutcome::Failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_FALSE(lines.errors.empty());
    EXPECT_LT(test.BytesWritten(), 64 * MiB) << Joined(lines.errors);
}

}  // namespace
