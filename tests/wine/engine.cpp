// A stand-in engine for the end-to-end tests: it records what it was started with
// and, when asked, stays alive until the test lets it go.
//
// ENGINE_REPORT  where the report goes (default: engine-report.json beside this program)
// ENGINE_HOLD    a name N: after the report, set event "N.ready" and wait for "N.release"
//
// The report is JSON in plain ASCII: every character outside printable ASCII is written
// as a \u escape of its UTF-16 unit, so lone surrogates survive the trip.
// "<report>.ended" is written last, just before the engine returns.

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring json_string(const std::wstring& text) {
  std::wstring out = L"\"";
  for (const wchar_t unit : text) {
    if (unit == L'"' || unit == L'\\') {
      out += L'\\';
      out += unit;
    } else if (unit >= 0x20 && unit < 0x7F) {
      out += unit;
    } else {
      static const wchar_t hex[] = L"0123456789abcdef";
      out += L"\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 0xF];
    }
  }
  return out + L"\"";
}

std::wstring json_number(unsigned long long value) {
  std::wstring digits;
  do {
    digits.insert(digits.begin(), static_cast<wchar_t>(L'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

std::wstring json_bool(bool value) { return value ? L"true" : L"false"; }

std::wstring environment_variable(const wchar_t* name) {
  std::wstring value(64, L'\0');
  for (;;) {
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return {};
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

std::wstring module_path() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

std::wstring current_directory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring path(size, L'\0');
  path.resize(GetCurrentDirectoryW(size, path.data()));
  return path;
}

std::wstring environment_entries() {
  std::wstring list = L"[";
  wchar_t* block = GetEnvironmentStringsW();
  if (block != nullptr) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += lstrlenW(entry) + 1) {
      if (list.size() > 1) list += L",\n  ";
      list += json_string(entry);
    }
    FreeEnvironmentStringsW(block);
  }
  return list + L"]";
}

// What one standard handle is and how it behaves. Only a character device is read from,
// since a pipe or a console handed on by mistake would block the engine.
std::wstring describe_std_handle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  std::wstring out = L"{\"handle\": " + json_number(reinterpret_cast<ULONG_PTR>(handle));
  const bool present = handle != nullptr && handle != INVALID_HANDLE_VALUE;
  out += L", \"present\": " + json_bool(present);
  if (present) {
    const DWORD type = GetFileType(handle);
    DWORD flags = 0;
    const bool valid = GetHandleInformation(handle, &flags);
    DWORD mode = 0;
    const bool console = GetConsoleMode(handle, &mode);
    out += L", \"valid\": " + json_bool(valid) + L", \"inheritable\": " +
           json_bool(valid && (flags & HANDLE_FLAG_INHERIT)) + L", \"file_type\": " + json_number(type) +
           L", \"console\": " + json_bool(console);
    if (type == FILE_TYPE_CHAR && !console) {
      char buffer[16];
      DWORD got = 0;
      const bool read = ReadFile(handle, buffer, sizeof buffer, &got, nullptr);
      out += L", \"read_ok\": " + json_bool(read) + L", \"read_bytes\": " + json_number(got) +
             L", \"read_error\": " + json_number(read ? 0 : GetLastError());
    }
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_DISK) {
      static const char probe[] = "probe";
      DWORD put = 0;
      const bool wrote = WriteFile(handle, probe, 5, &put, nullptr);
      out += L", \"write_ok\": " + json_bool(wrote) + L", \"write_bytes\": " + json_number(put) +
             L", \"write_error\": " + json_number(wrote ? 0 : GetLastError());
    }
  }
  return out + L"}";
}

// Handle values are multiples of 4 and handed out from the bottom, so a short scan
// finds every handle this young process holds; the inheritable ones came from the launcher.
std::wstring inheritable_handles() {
  std::wstring list = L"[";
  for (ULONG_PTR value = 4; value < 0x4000; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) && (flags & HANDLE_FLAG_INHERIT)) {
      if (list.size() > 1) list += L", ";
      list += json_number(value);
    }
  }
  return list + L"]";
}

bool write_file(const std::wstring& path, const std::string& bytes) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
  return CloseHandle(file) && ok;
}

// The report holds ASCII only, so narrowing each unit is exact.
std::string ascii(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring report_path = environment_variable(L"ENGINE_REPORT");
  if (report_path.empty()) {
    report_path = module_path();
    report_path.resize(report_path.rfind(L'\\') + 1);
    report_path += L"engine-report.json";
  }
  const std::wstring hold = environment_variable(L"ENGINE_HOLD");

  std::wstring report = L"{\"pid\": " + json_number(GetCurrentProcessId());
  report += L",\n\"module\": " + json_string(module_path());
  report += L",\n\"command_line\": " + json_string(GetCommandLineW());
  report += L",\n\"argv\": [";
  for (int i = 0; i < argc; ++i) report += (i ? L", " : L"") + json_string(argv[i]);
  report += L"],\n\"cwd\": " + json_string(current_directory());
  report += L",\n\"std\": [" + describe_std_handle(STD_INPUT_HANDLE) + L",\n  " +
            describe_std_handle(STD_OUTPUT_HANDLE) + L",\n  " + describe_std_handle(STD_ERROR_HANDLE) + L"]";
  report += L",\n\"inheritable_handles\": " + inheritable_handles();
  report += L",\n\"environment\": " + environment_entries() + L"}\n";

  // Written aside and renamed, so a reader never sees half a report.
  const std::wstring partial = report_path + L".partial";
  if (!write_file(partial, ascii(report)) ||
      !MoveFileExW(partial.c_str(), report_path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return 3;
  }

  int status = 0;
  if (!hold.empty()) {
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (hold + L".ready").c_str());
    const HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, (hold + L".release").c_str());
    if (ready == nullptr || release == nullptr || !SetEvent(ready)) {
      status = 4;
    } else if (WaitForSingleObject(release, 120000) != WAIT_OBJECT_0) {  // never left behind for good
      status = 5;
    }
  }
  write_file(report_path + L".ended", status == 0 ? "ended\n" : "not released\n");
  return status;
}
