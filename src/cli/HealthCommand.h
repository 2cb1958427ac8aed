#pragma once
// disktest --sante PERIPHERIQUE [--autotest court|long] [--json]: the device's
// health through smartctl, its verdict, and a self-test when asked.
// Exit 0 "bon", 1 "attention" or "mauvais" (a failed self-test included),
// 2 no health data, refused, or a self-test that could not start.
#include "cli/CommandLine.h"

namespace cli {

int RunHealth(const TOptions& options);

}  // namespace cli
