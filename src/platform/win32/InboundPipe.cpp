#include "platform/InboundPipe.h"

#include <memory>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"

// After windows.h, which they need.
#include <sddl.h>

namespace platform {

namespace {

constexpr int NamesTried = 100;
constexpr DWORD kRejectRemoteClients = 0x00000008;  // PIPE_REJECT_REMOTE_CLIENTS, which some headers lack

[[noreturn]] void Raise(const std::string& path, DWORD error) {
    throw Exception(FormatText(texts::PipeCreateError, {path, SystemErrorText(static_cast<int>(error))}));
}

// "D:P(A;;GA;;;<this user>)(A;;GA;;;BA)(A;;GA;;;SY)": this user, the
// administrators and the system; nobody else, whatever the default.
std::string AccessText() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    const win32::UniqueHandle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto user = std::make_unique<unsigned char[]>(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.get(), size, &size)) return {};
    char* sid = nullptr;
    if (!::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &sid)) return {};
    std::string text = std::string("D:P(A;;GA;;;") + sid + ")(A;;GA;;;BA)(A;;GA;;;SY)";
    ::LocalFree(sid);
    return text;
}

OVERLAPPED& Of(void* overlapped) { return *static_cast<OVERLAPPED*>(overlapped); }

}  // namespace

TInboundPipe::TInboundPipe(const std::string& prefix) {
    const std::string stem = "\\\\.\\pipe\\" + prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-";
    const std::string access = AccessText();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (access.empty() ||
        !::ConvertStringSecurityDescriptorToSecurityDescriptorA(access.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        Raise(stem, ::GetLastError());
    SECURITY_ATTRIBUTES attributes {sizeof attributes, descriptor, FALSE};
    HANDLE pipe = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    for (int n = 1; n <= NamesTried && pipe == INVALID_HANDLE_VALUE; ++n) {
        FPath = stem + std::to_string(n);
        pipe = ::CreateNamedPipeA(FPath.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | kRejectRemoteClients, 1, 0,
                                  sizeof FBuffer, 0, &attributes);
        error = ::GetLastError();
        // A name that another pipe holds is refused as denied: the next one is tried.
        if (pipe == INVALID_HANDLE_VALUE && error != ERROR_ACCESS_DENIED && error != ERROR_PIPE_BUSY) break;
    }
    ::LocalFree(descriptor);
    if (pipe == INVALID_HANDLE_VALUE) Raise(FPath, error);
    FPipe = win32::FromHandle(pipe);
    const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        error = ::GetLastError();
        ::CloseHandle(pipe);
        Raise(FPath, error);
    }
    FEvent = win32::FromHandle(event);
    FOverlapped = new OVERLAPPED {};
    Of(FOverlapped).hEvent = event;
    if (!::ConnectNamedPipe(pipe, &Of(FOverlapped))) {
        error = ::GetLastError();
        if (error == ERROR_IO_PENDING) {
            FPending = true;
        } else if (error == ERROR_PIPE_CONNECTED) {
            FConnected = true;
            ::SetEvent(event);  // the first read starts at the first Take
        } else {
            ::CloseHandle(pipe);
            ::CloseHandle(event);
            delete &Of(FOverlapped);
            Raise(FPath, error);
        }
    }
}

TInboundPipe::~TInboundPipe() {
    const HANDLE pipe = win32::ToHandle(FPipe);
    if (FPending) {
        // The system writes into the OVERLAPPED and the buffer until the operation has ended.
        DWORD count = 0;
        ::CancelIoEx(pipe, &Of(FOverlapped));
        ::GetOverlappedResult(pipe, &Of(FOverlapped), &count, TRUE);
    }
    ::CloseHandle(pipe);
    ::CloseHandle(win32::ToHandle(FEvent));
    delete &Of(FOverlapped);
}

TInboundPipe::TState TInboundPipe::Take(std::string& data) {
    const HANDLE pipe = win32::ToHandle(FPipe);
    // A bounded number of reads at a time, so that a fast writer cannot hold the caller's loop.
    for (int round = 0; round < 64 && !FEnded; ++round) {
        if (FPending) {
            DWORD count = 0;
            if (!::GetOverlappedResult(pipe, &Of(FOverlapped), &count, FALSE)) {
                if (::GetLastError() == ERROR_IO_INCOMPLETE) return TState::Open;
                FPending = false;
                FEnded = true;  // the writer closed its end (ERROR_BROKEN_PIPE), or the pipe failed
                break;
            }
            FPending = false;
            if (FConnected) data.append(FBuffer, count);
            FConnected = true;
        }
        // Done at once or later, its end is taken the same way, through the event.
        if (!::ReadFile(pipe, FBuffer, sizeof FBuffer, nullptr, &Of(FOverlapped)) && ::GetLastError() != ERROR_IO_PENDING) {
            FEnded = true;
            break;
        }
        FPending = true;
    }
    return FEnded ? TState::Ended : TState::Open;
}

}  // namespace platform
