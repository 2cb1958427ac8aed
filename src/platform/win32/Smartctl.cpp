/*
 * Runs a console program with a time limit and collects what it prints, and supplies the path and
 * device name for running smartctl that way. RunProgram checks that the program exists, wires its
 * output to a pipe, starts it, then drains the pipe until the child closes it or time runs out. A
 * failure to start returns early with a text in failure; afterwards the outcome is in timedOut,
 * exitStatus and output.
 */
#include "platform/Smartctl.h"

#include <chrono>
#include <cstring>
#include <string_view>

#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The first call only measures and the second fills; empty text returns early because the API
// rejects a length of zero.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                          nullptr);
    return narrow;
}

// One argument as the C runtime reads it back (see ElevatedProcess.cpp).
std::wstring Quoted(const std::wstring& argument) {
    // Arguments without blanks or quotes pass unchanged; an empty one needs quotes or it would
    // vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    for (auto at = argument.begin();; ++at) {
        std::size_t backslashes = 0;
        for (; at != argument.end() && *at == L'\\'; ++at) ++backslashes;
        if (at == argument.end()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        // Backslashes are special only before a quote: a"b becomes a\"b inside the quotes, while
        // the one in C:\my dir stays single.
        quoted.append(*at == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        quoted.push_back(*at);
    }
    return quoted + L"\"";
}

struct THandle {
    HANDLE handle = nullptr;
    ~THandle() {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

}  // namespace

// Looks beside the running program: D:\tools\app.exe gives D:\tools\smartctl.exe. If the path
// cannot be had, the bare file name is left.
std::string SmartctlProgram() {
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    const std::size_t slash = path.find_last_of(L"\\/");
    path.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return Narrow(path) + "smartctl.exe";
}

// \\.\PhysicalDrive12 becomes /dev/pd12, in whatever case the prefix is written. Names without one
// to three digits after it come back unchanged.
std::string SmartctlDeviceName(const std::string& device) {
    static constexpr std::string_view Prefix = "\\\\.\\PhysicalDrive";
    if (device.size() <= Prefix.size() || device.size() > Prefix.size() + 3 ||
        _strnicmp(device.c_str(), Prefix.data(), Prefix.size()) != 0)
        return device;
    const std::string number = device.substr(Prefix.size());
    for (const char c : number)
        if (c < '0' || c > '9') return device;
    return "/dev/pd" + number;
}

TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs) {
    TProgramRun run;
    const std::wstring wideProgram = Wide(program);
    const DWORD attributes = ::GetFileAttributesW(wideProgram.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        run.failure = FormatText(texts::ProgramMissing, {program});
        return run;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    THandle readEnd;
    THandle writeEnd;
    // CreatePipe makes both ends inheritable here, so the read end is taken back out of the
    // child's reach.
    if (!::CreatePipe(&readEnd.handle, &writeEnd.handle, &inherit, 0) ||
        !::SetHandleInformation(readEnd.handle, HANDLE_FLAG_INHERIT, 0)) {
        run.failure = FormatText(texts::ProgramStartError, {program, SystemErrorText(static_cast<int>(::GetLastError()))});
        return run;
    }
    THandle nul;
    nul.handle = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);

    std::wstring commandLine = Quoted(wideProgram);
    for (const std::string& argument : arguments) commandLine += L" " + Quoted(Wide(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.handle;
    startup.hStdOutput = writeEnd.handle;
    startup.hStdError = nul.handle;
    // The child goes into a job that ends it when this process ends, however it ends (the window
    // kills a health read it no longer needs): a device that never answers would otherwise keep an
    // orphan smartctl waiting on it, past every time limit.
    THandle job;
    job.handle = ::CreateJobObjectW(nullptr, nullptr);
    if (job.handle != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(job.handle, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            ::CloseHandle(job.handle);
            job.handle = nullptr;
        }
    }
    PROCESS_INFORMATION process{};
    const Clock::time_point start = Clock::now();
    // Started suspended so that it can join the job before running any code; what it starts later
    // is then normally in the job too.
    if (!::CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process)) {
        run.failure = FormatText(texts::ProgramStartError, {program, SystemErrorText(static_cast<int>(::GetLastError()))});
        return run;
    }
    THandle processHandle{process.hProcess};
    THandle threadHandle{process.hThread};
    if (job.handle != nullptr) ::AssignProcessToJobObject(job.handle, process.hProcess);  // else it runs as before
    ::ResumeThread(process.hThread);
    ::CloseHandle(writeEnd.handle);
    // While this process held a write end, the pipe would not report the child's end and the loop
    // would run to the time limit.
    writeEnd.handle = nullptr;
    run.started = true;

    char buffer[65536];
    for (;;) {
        DWORD available = 0;
        // Peeking does not block, unlike a read of an empty pipe, so the time limit below can be
        // checked.
        if (!::PeekNamedPipe(readEnd.handle, nullptr, 0, nullptr, &available, nullptr)) break;  // the child ended
        if (available > 0) {
            DWORD got = 0;
            if (!::ReadFile(readEnd.handle, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
            // Output past MaxProgramOutput is read and dropped, so that the child does not stall
            // on a full pipe.
            const std::size_t room = MaxProgramOutput - std::min(MaxProgramOutput, run.output.size());
            run.output.append(buffer, std::min<std::size_t>(room, got));
            continue;
        }
        if (MillisecondsSince(start) >= timeoutMs) {
            run.timedOut = true;
            break;
        }
        ::Sleep(5);
    }
    // A closed pipe does not mean the process has ended, so it gets the rest of the limit: 10,000
    // ms with 9,200 used leaves 800.
    const std::int64_t left = timeoutMs - MillisecondsSince(start);
    if (run.timedOut ||
        ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(left > 0 ? left : 0)) != WAIT_OBJECT_0) {
        run.timedOut = true;
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    // The status is -1 when the run timed out or the exit code could not be had.
    run.exitStatus = !run.timedOut && ::GetExitCodeProcess(process.hProcess, &code) ? static_cast<int>(code) : -1;
    run.milliseconds = MillisecondsSince(start);
    return run;
}

}  // namespace platform
