#include "platform/FileStream.h"

#include <algorithm>

#include "platform/Exception.h"
#include "platform/PlatformTexts.h"
#include "platform/SystemCalls.h"
#include "platform/win32/Win32.h"

namespace platform {

namespace {

// ReadFile and WriteFile move at most a DWORD of bytes per call.
constexpr std::int64_t kLargestTransfer = 1 << 30;

[[noreturn]] void RaiseOpenError(std::string_view text, const std::string& fileName, DWORD error) {
    throw Exception(FormatText(text, {ExpandFileName(fileName), SystemErrorText(static_cast<int>(error))}));
}

bool IsReparsePoint(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info {};
    return ::GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, std::uint32_t mode) : fileName_(fileName) {
    const bool create = (mode & 0xFFFFU) == fmCreate;
    // The created file is never reached through a link, and neither is the
    // read one when the caller asks: the link itself is opened, then refused.
    const bool noFollow = create || (mode & fmNoFollow) != 0;
    const DWORD access = create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const DWORD disposition = create ? CREATE_ALWAYS : OPEN_EXISTING;
    DWORD flags = create ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_SEQUENTIAL_SCAN;
    if (noFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    const std::string_view errorText = create ? texts::FileCreateError : texts::FileOpenError;

    // Share mode 0: nobody else may open the file while this stream holds it.
    const HANDLE file = ::CreateFileA(fileName.c_str(), access, 0, nullptr, disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) RaiseOpenError(errorText, fileName, ::GetLastError());
    if (noFollow && IsReparsePoint(file)) {
        ::CloseHandle(file);
        RaiseOpenError(errorText, fileName, win32::kStoppedOnLink);
    }
    handle_ = win32::FromHandle(file);
}

TFileStream::~TFileStream() {
    if (handle_ != -1) ::CloseHandle(win32::ToHandle(handle_));
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const auto chunk = static_cast<DWORD>(std::min(count - done, kLargestTransfer));
        DWORD read = 0;
        if (!::ReadFile(win32::ToHandle(handle_), bytes + done, chunk, &read, nullptr))
            throw Exception(std::string(texts::ReadError));
        if (read == 0) break;  // the end of the file
        done += read;
    }
    position_ += done;
    return done;
}

void TFileStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw Exception(std::string(texts::ReadError));
}

void TFileStream::WriteBuffer(const void* buffer, std::int64_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const auto chunk = static_cast<DWORD>(std::min(count - done, kLargestTransfer));
        DWORD written = 0;
        if (!::WriteFile(win32::ToHandle(handle_), bytes + done, chunk, &written, nullptr) || written == 0) break;
        done += written;
    }
    position_ += done;
    if (done != count) throw Exception(std::string(texts::WriteError));
}

std::int64_t TFileStream::Size() const {
    LARGE_INTEGER size {};
    if (!::GetFileSizeEx(win32::ToHandle(handle_), &size)) return -1;
    return size.QuadPart;
}

void TFileStream::FlushToMedium() {
    // The system has no call that drops a file from its cache; the read-back
    // reads through it.
    if (!::FlushFileBuffers(win32::ToHandle(handle_))) throw Exception(std::string(texts::WriteError));
}

}  // namespace platform
