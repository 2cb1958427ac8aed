/*
 * Runs MakeTempFileName from two threads at once in one folder and checks that every returned name
 * is distinct and already exists as an empty file.
 */
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "utils/FileTools.h"

namespace fs = std::filesystem;

namespace {

TEST(MakeTempFileName, TwoThreadsGetDistinctFiles) {
    testsupport::TempDir dir;
    constexpr int kPerThread = 500;
    std::vector<std::string> names[2];
    std::thread workers[2];
    for (int t = 0; t < 2; ++t)
        workers[t] = std::thread([&, t] {
            // Each thread fills its own list, so no lock is needed; the lists are read only after
            // both joins.
            for (int i = 0; i < kPerThread; ++i) names[t].push_back(MakeTempFileName(dir.Path(), "TMP"));
        });
    for (auto& worker : workers) worker.join();
    std::set<std::string> distinct;
    for (const auto& list : names)
        for (const auto& name : list) {
            distinct.insert(name);
            ASSERT_TRUE(fs::is_regular_file(name)) << name;
            ASSERT_EQ(fs::file_size(name), 0u) << name;
        }
    EXPECT_EQ(distinct.size(), 2u * kPerThread);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2 * kPerThread);
}

}  // namespace
