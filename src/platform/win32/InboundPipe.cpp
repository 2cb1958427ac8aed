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
        path_ = stem + std::to_string(n);
        pipe = ::CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | kRejectRemoteClients, 1, 0,
                                  sizeof buffer_, 0, &attributes);
        error = ::GetLastError();
        // A name that another pipe holds is refused as denied: the next one is tried.
        if (pipe == INVALID_HANDLE_VALUE && error != ERROR_ACCESS_DENIED && error != ERROR_PIPE_BUSY) break;
    }
    ::LocalFree(descriptor);
    if (pipe == INVALID_HANDLE_VALUE) Raise(path_, error);
    pipe_ = win32::FromHandle(pipe);
    const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        error = ::GetLastError();
        ::CloseHandle(pipe);
        Raise(path_, error);
    }
    event_ = win32::FromHandle(event);
    overlapped_ = new OVERLAPPED {};
    Of(overlapped_).hEvent = event;
    if (!::ConnectNamedPipe(pipe, &Of(overlapped_))) {
        error = ::GetLastError();
        if (error == ERROR_IO_PENDING) {
            pending_ = true;
        } else if (error == ERROR_PIPE_CONNECTED) {
            connected_ = true;
            ::SetEvent(event);  // the first read starts at the first Take
        } else {
            ::CloseHandle(pipe);
            ::CloseHandle(event);
            delete &Of(overlapped_);
            Raise(path_, error);
        }
    }
}

TInboundPipe::~TInboundPipe() {
    const HANDLE pipe = win32::ToHandle(pipe_);
    if (pending_) {
        // The system writes into the OVERLAPPED and the buffer until the operation has ended.
        DWORD count = 0;
        ::CancelIoEx(pipe, &Of(overlapped_));
        ::GetOverlappedResult(pipe, &Of(overlapped_), &count, TRUE);
    }
    ::CloseHandle(pipe);
    ::CloseHandle(win32::ToHandle(event_));
    delete &Of(overlapped_);
}

TInboundPipe::TState TInboundPipe::Take(std::string& data) {
    const HANDLE pipe = win32::ToHandle(pipe_);
    // A bounded number of reads at a time, so that a fast writer cannot hold the caller's loop.
    for (int round = 0; round < 64 && !ended_; ++round) {
        if (pending_) {
            DWORD count = 0;
            if (!::GetOverlappedResult(pipe, &Of(overlapped_), &count, FALSE)) {
                if (::GetLastError() == ERROR_IO_INCOMPLETE) return TState::Open;
                pending_ = false;
                ended_ = true;  // the writer closed its end (ERROR_BROKEN_PIPE), or the pipe failed
                break;
            }
            pending_ = false;
            if (connected_) data.append(buffer_, count);
            connected_ = true;
        }
        // Done at once or later, its end is taken the same way, through the event.
        if (!::ReadFile(pipe, buffer_, sizeof buffer_, nullptr, &Of(overlapped_)) && ::GetLastError() != ERROR_IO_PENDING) {
            ended_ = true;
            break;
        }
        pending_ = true;
    }
    return ended_ ? TState::Ended : TState::Open;
}

}  // namespace platform
