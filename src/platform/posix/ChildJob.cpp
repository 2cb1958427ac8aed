/*
 * Does nothing with an adopted process and reports success.
 */
#include "platform/ChildJob.h"

namespace platform {

TChildJob::TChildJob() = default;
TChildJob::~TChildJob() = default;

bool TChildJob::Adopt(std::int64_t /*processId*/) { return true; }

}  // namespace platform
