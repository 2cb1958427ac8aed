/*
 * Ties processes to a job object that Windows ends with its last handle: Adopt puts a process into
 * the job, and the destructor's close kills the members still running. FJob is set only once the
 * job carries its kill-on-close limit.
 */
#include "platform/ChildJob.h"

#include "platform/win32/Win32.h"

namespace platform {

TChildJob::TChildJob() {
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        ::CloseHandle(job);
        return;
    }
    FJob = job;
}

TChildJob::~TChildJob() {
    if (FJob != nullptr) ::CloseHandle(static_cast<HANDLE>(FJob));
}

bool TChildJob::Adopt(std::int64_t processId) {
    if (FJob == nullptr || processId <= 0) return false;
    // Assigning a process to a job takes both of these rights on it.
    const HANDLE process = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(processId));
    if (process == nullptr) return false;
    const bool held = ::AssignProcessToJobObject(static_cast<HANDLE>(FJob), process) != FALSE;
    ::CloseHandle(process);
    return held;
}

}  // namespace platform
