// The checked test's second thread: every job runs, in order, and the owner
// sees its work once Wait returns, whether the jobs come quickly (the worker
// spins) or slowly (it sleeps between them).
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "engine/BlockWorker.h"

namespace {

using std::chrono::microseconds;

struct TPace {
    const char* name;
    microseconds gap;  // the owner's own work between two jobs
    microseconds job;  // how long each job takes
    int jobs;
};

class BlockWorkerTest : public testing::TestWithParam<TPace> {};

TEST_P(BlockWorkerTest, EveryJobRunsInOrderAndIsSeenAfterWait) {
    const TPace pace = GetParam();
    std::vector<int> done;  // touched by the jobs only; read by the owner after Wait
    engine::TBlockWorker worker;
    for (int i = 0; i < pace.jobs; ++i) {
        worker.Start([&done, i, &pace] {
            if (pace.job.count() > 0) std::this_thread::sleep_for(pace.job);
            done.push_back(i);
        });
        if (pace.gap.count() > 0) std::this_thread::sleep_for(pace.gap);
        worker.Wait();
        ASSERT_EQ(done.size(), static_cast<std::size_t>(i + 1));
        ASSERT_EQ(done.back(), i);
    }
}

INSTANTIATE_TEST_SUITE_P(Paces, BlockWorkerTest,
                         testing::Values(TPace{"back_to_back", microseconds(0), microseconds(0), 20000},
                                         TPace{"slow_medium", microseconds(2000), microseconds(0), 50},
                                         TPace{"slow_job", microseconds(0), microseconds(3000), 50}),
                         [](const testing::TestParamInfo<TPace>& info) { return info.param.name; });

TEST(BlockWorker, EndingWaitsForTheJobUnderWay) {
    bool finished = false;
    {
        engine::TBlockWorker worker;
        worker.Start([&finished] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            finished = true;
        });
    }
    EXPECT_TRUE(finished);
}

// A job that fails (no memory for its list of bad sectors) does not end the
// program: its exception reaches the owner at Wait, once, and the worker goes on.
TEST(BlockWorker, AJobsExceptionIsRaisedAgainInTheOwnersThread) {
    engine::TBlockWorker worker;
    worker.Start([] { throw std::bad_alloc(); });
    EXPECT_THROW(worker.Wait(), std::bad_alloc);
    worker.Wait();  // taken once
    bool ran = false;
    worker.Start([&ran] { ran = true; });
    worker.Wait();
    EXPECT_TRUE(ran);
    worker.Start([] { throw std::bad_alloc(); });
    worker.WaitQuietly();  // a test that ends anyway drops it
    EXPECT_NO_THROW(worker.Wait());
}

}  // namespace
