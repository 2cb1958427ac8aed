#include "platform/ElevatedProcess.h"

#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"

// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

namespace platform {

namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// One argument as the C runtime reads it back: quoted when it holds a blank
// or a quote, a quote escaped, backslashes doubled only before a quote.
std::string Quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    for (auto at = argument.begin();; ++at) {
        std::size_t backslashes = 0;
        for (; at != argument.end() && *at == '\\'; ++at) ++backslashes;
        if (at == argument.end()) {
            quoted.append(backslashes * 2, '\\');
            break;
        }
        quoted.append(*at == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        quoted.push_back(*at);
    }
    return quoted + "\"";
}

// The shell may hand the request to its extensions, which need COM on this thread.
class TComOnThisThread {
public:
    TComOnThisThread() : FInitialised(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~TComOnThisThread() {
        if (FInitialised) ::CoUninitialize();
    }
    TComOnThisThread(const TComOnThisThread&) = delete;
    TComOnThisThread& operator=(const TComOnThisThread&) = delete;

private:
    bool FInitialised;
};

}  // namespace

std::string QuoteArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + Quoted(argument);
    return line;
}

TElevatedProcess::TElevatedProcess(const std::string& program, const std::vector<std::string>& arguments,
                                   std::intptr_t window) {
    const TComOnThisThread com;
    const std::wstring file = Wide(program), parameters = Wide(QuoteArguments(arguments));
    SHELLEXECUTEINFOW request {};
    request.cbSize = sizeof request;
    // The process handle is kept; the shell shows no message of its own on a failure.
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    request.hwnd = reinterpret_cast<HWND>(window);
    request.lpVerb = L"runas";
    request.lpFile = file.c_str();
    request.lpParameters = parameters.c_str();
    request.nShow = SW_HIDE;
    if (!::ShellExecuteExW(&request)) {
        const DWORD error = ::GetLastError();
        const std::string reason = SystemErrorText(static_cast<int>(error));
        if (error == ERROR_CANCELLED) throw ElevationCancelledError(reason);
        throw Exception(reason);
    }
    // Without its handle the process could be neither waited for nor told about.
    if (request.hProcess == nullptr) throw Exception(SystemErrorText(ERROR_INVALID_HANDLE));
    FHandle = win32::FromHandle(request.hProcess);
    FId = ::GetProcessId(request.hProcess);
}

TElevatedProcess::~TElevatedProcess() { ::CloseHandle(win32::ToHandle(FHandle)); }

bool TElevatedProcess::Wait(int milliseconds) {
    const DWORD timeout = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    return ::WaitForSingleObject(win32::ToHandle(FHandle), timeout) == WAIT_OBJECT_0;
}

int TElevatedProcess::ExitCode() const {
    DWORD code = 0;
    if (::WaitForSingleObject(win32::ToHandle(FHandle), 0) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(win32::ToHandle(FHandle), &code))
        return -1;
    return static_cast<int>(code);
}

bool TElevatedProcess::TryTerminate() { return ::TerminateProcess(win32::ToHandle(FHandle), 1) != 0; }

}  // namespace platform
