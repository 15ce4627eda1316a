// Windows: the bytes go to a new file beside the target, are flushed to the
// disk (FlushFileBuffers), and the file is moved over the target by
// MoveFileExW with MOVEFILE_WRITE_THROUGH, which returns once the move is on
// the disk too. Names are UTF-16, converted from the UTF-8 given.
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>

#include "files/ReplaceFile.h"

namespace {

// A handle, closed when the holder goes.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  HANDLE get() const { return handle_; }
  bool close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// UTF-8 as UTF-16; empty for bytes that are not UTF-8. A path too long for
// MAX_PATH (260 characters) takes its full "\\?\" form, which is not held to
// it, as Java's own file calls do.
std::optional<std::wstring> wide(const char* utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, text.data(), length);
  text.resize(static_cast<size_t>(length) - 1);
  // The temporary file's name beside it must fit too.
  constexpr size_t kRoomForTemporary = 40;
  if (text.size() + kRoomForTemporary < MAX_PATH || text.compare(0, 4, L"\\\\?\\") == 0) return text;
  const DWORD fullLength = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (fullLength == 0) return text;
  std::wstring full(fullLength, L'\0');
  full.resize(GetFullPathNameW(text.c_str(), fullLength, full.data(), nullptr));
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC" + full.substr(1);
  return L"\\\\?\\" + full;
}

// Where writing through `path` goes: the path itself when nothing is there
// (a dangling link is replaced), the file a link leads to, and nothing for a
// folder, a device or a pipe.
std::optional<std::wstring> targetOf(const std::wstring& path) {
  const Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return path;
    SetLastError(error);
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    SetLastError(0);
    return std::nullopt;
  }
  if ((GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  // A link to a file is written through: the link stays.
  wchar_t resolved[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleW(file.get(), resolved, MAX_PATH * 4, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= MAX_PATH * 4) return std::nullopt;
  return std::wstring(resolved, length);
}

std::wstring folderOf(const std::wstring& file) {
  const size_t separator = file.find_last_of(L"\\/");
  return separator == std::wstring::npos ? L"." : file.substr(0, separator);
}

// Creates a new, empty file in `folder` under a short name of its own.
HANDLE createTemporaryIn(const std::wstring& folder, std::wstring& temporary) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = folder + L"\\.tessary-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter++) + L".tmp";
    const HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE file, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr)) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

int lastError() { return static_cast<int>(GetLastError()); }

}  // namespace

std::string FileWriteFailure::describe() const {
  if (step == Step::None) return "";
  if (step == Step::NotARegularFile && error == 0) return "not a regular file";
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
  LocalFree(text);
  // The system's words end with a period and a line break.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

FileWriteFailure replaceFile(const char* path, const uint8_t* bytes, size_t size) {
  using Step = FileWriteFailure::Step;
  const std::optional<std::wstring> name = wide(path);
  if (!name) return {Step::NotARegularFile, ERROR_INVALID_NAME};
  SetLastError(0);
  const std::optional<std::wstring> target = targetOf(*name);
  if (!target) return {Step::NotARegularFile, lastError()};
  std::wstring temporary;
  Handle file(createTemporaryIn(folderOf(*target), temporary));
  if (file.get() == INVALID_HANDLE_VALUE) return {Step::CreateTemporary, lastError()};

  FileWriteFailure failure;
  if (!writeAll(file.get(), bytes, size) || !FlushFileBuffers(file.get()))
    failure = {Step::Write, lastError()};
  if (!file.close() && !failure.happened()) failure = {Step::Write, lastError()};
  if (!failure.happened() &&
      !MoveFileExW(temporary.c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failure = {Step::Replace, lastError()};
  }
  if (failure.happened()) DeleteFileW(temporary.c_str());
  return failure;
}
