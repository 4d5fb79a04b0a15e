// Opens launcher.exe the way a shell or Explorer would and watches what follows.
//
// harness --launcher PATH --cwd DIR [--command-line-file F] [--env-file F]
//         [--std none|file|pipe] [--std-dir DIR] [--hold NAME] [--wait-ms N]
//
// --command-line-file  UTF-16LE text: the launcher's whole command line
//                      (default: its path in double quotes, as Explorer passes it)
// --env-file           UTF-16LE environment block, zero units and all (default: inherited)
// --std none           no standard handles, no inheritance (Explorer)
// --std file           inheritable handles on three files in --std-dir (a shell with redirections)
// --std pipe           inheritable pipes, watched for end of file (a shell capturing output)
// --hold NAME          the engine waits on NAME.release; the harness lets it go after its checks
// --released yes       NAME.release is set from the start (for an engine started in place of the launcher)
//
// The launcher runs in a job of its own, so every process it creates is counted.
// Findings go to standard output as key=value lines.

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::string output;

void put(const char* key, const std::string& value) {
  output += key;
  output += '=';
  output += value;
  output += '\n';
}
void put(const char* key, unsigned long long value) { put(key, std::to_string(value)); }

[[noreturn]] void fail(const std::string& what) {
  put("harness_error", what + " (error " + std::to_string(GetLastError()) + ")");
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), output.data(), static_cast<DWORD>(output.size()), &written,
            nullptr);
  ExitProcess(2);
}

std::wstring read_utf16_file(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail("cannot open input file");
  LARGE_INTEGER size;
  GetFileSizeEx(file, &size);
  std::wstring text(static_cast<std::size_t>(size.QuadPart) / 2, L'\0');
  DWORD got = 0;
  if (!ReadFile(file, text.data(), static_cast<DWORD>(text.size() * 2), &got, nullptr) ||
      got != text.size() * 2) {
    fail("cannot read input file");
  }
  CloseHandle(file);
  return text;
}

HANDLE inheritable_file(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail("cannot create a standard stream file");
  return file;
}

// A pipe whose end `child_end` (0 read, 1 write) is inheritable and the other is not.
void make_pipe(HANDLE& child, HANDLE& own, int child_end) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE ends[2];
  if (!CreatePipe(&ends[0], &ends[1], &inherit, 0)) fail("cannot create a pipe");
  child = ends[child_end];
  own = ends[1 - child_end];
  SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
}

JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr)) {
    fail("cannot query the job");
  }
  return info;
}

std::vector<DWORD> active_process_ids(HANDLE job) {
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[63];
  } ids{};
  ids.list.NumberOfAssignedProcesses = 64;
  if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) {
    fail("cannot list the job's processes");
  }
  std::vector<DWORD> out;
  for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
    out.push_back(static_cast<DWORD>(ids.list.ProcessIdList[i]));
  }
  return out;
}

std::string join(const std::vector<DWORD>& values) {
  std::string out;
  for (const DWORD value : values) out += (out.empty() ? "" : ",") + std::to_string(value);
  return out;
}

// The pipe end still held by someone else reads as empty, a closed one as broken.
std::string pipe_read_state(HANDLE own) {
  DWORD available = 0;
  if (PeekNamedPipe(own, nullptr, 0, nullptr, &available, nullptr)) return "open";
  return GetLastError() == ERROR_BROKEN_PIPE ? "eof" : "error " + std::to_string(GetLastError());
}

// Writing to a pipe nobody can read from any more fails.
std::string pipe_write_state(HANDLE own) {
  DWORD written = 0;
  if (WriteFile(own, "x", 1, &written, nullptr)) return "open";
  const DWORD code = GetLastError();
  return code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE ? "eof" : "error " + std::to_string(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring launcher, cwd, command_line_file, env_file, std_dir, hold, released;
  std::wstring std_mode = L"none", wait = L"60000";
  const struct {
    const wchar_t* name;
    std::wstring* value;
  } options[] = {
      {L"--launcher", &launcher}, {L"--cwd", &cwd},           {L"--command-line-file", &command_line_file},
      {L"--env-file", &env_file}, {L"--std", &std_mode},      {L"--std-dir", &std_dir},
      {L"--hold", &hold},         {L"--released", &released}, {L"--wait-ms", &wait}};
  for (int i = 1; i < argc; i += 2) {
    bool known = false;
    for (const auto& option : options) {
      if (i + 1 < argc && lstrcmpW(argv[i], option.name) == 0) {
        *option.value = argv[i + 1];
        known = true;
      }
    }
    if (!known) fail("unknown option or no value");
  }
  const DWORD wait_ms = static_cast<DWORD>(_wtoi(wait.c_str()));
  if (launcher.empty() || cwd.empty()) fail("--launcher and --cwd are needed");

  // Only what is chosen below may reach the launcher.
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, 0);
  }

  std::wstring command_line =
      command_line_file.empty() ? L"\"" + launcher + L"\"" : read_utf16_file(command_line_file);
  std::wstring environment;
  if (!env_file.empty()) environment = read_utf16_file(env_file);

  HANDLE ready = nullptr, release = nullptr;
  if (!hold.empty()) {
    ready = CreateEventW(nullptr, TRUE, FALSE, (hold + L".ready").c_str());
    release = CreateEventW(nullptr, TRUE, released == L"yes", (hold + L".release").c_str());
    if (ready == nullptr || release == nullptr) fail("cannot create the hold events");
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  BOOL inherit = FALSE;
  HANDLE child_std[3] = {}, own_std[3] = {};
  if (std_mode == L"file") {
    child_std[0] = inheritable_file(std_dir + L"\\launcher-stdin.txt", GENERIC_READ, OPEN_EXISTING);
    child_std[1] = inheritable_file(std_dir + L"\\launcher-stdout.txt", GENERIC_WRITE, CREATE_ALWAYS);
    child_std[2] = inheritable_file(std_dir + L"\\launcher-stderr.txt", GENERIC_WRITE, CREATE_ALWAYS);
  } else if (std_mode == L"pipe") {
    make_pipe(child_std[0], own_std[0], 0);
    make_pipe(child_std[1], own_std[1], 1);
    make_pipe(child_std[2], own_std[2], 1);
  } else if (std_mode != L"none") {
    fail("unknown --std");
  }
  if (child_std[0] != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_std[0];
    startup.hStdOutput = child_std[1];
    startup.hStdError = child_std[2];
    inherit = TRUE;
  }

  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) fail("cannot create a job");
  PROCESS_INFORMATION created{};
  const DWORD flags = CREATE_SUSPENDED | (env_file.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT);
  if (!CreateProcessW(launcher.c_str(), command_line.data(), nullptr, nullptr, inherit, flags,
                      env_file.empty() ? nullptr : environment.data(), cwd.c_str(), &startup, &created)) {
    fail("cannot start the launcher");
  }
  if (!AssignProcessToJobObject(job, created.hProcess)) fail("cannot put the launcher in the job");
  ResumeThread(created.hThread);
  CloseHandle(created.hThread);
  for (const HANDLE handle : child_std) {
    if (handle != nullptr) CloseHandle(handle);
  }
  put("launcher_pid", created.dwProcessId);

  if (WaitForSingleObject(created.hProcess, wait_ms) != WAIT_OBJECT_0) {
    put("launcher_exit", "still running");
    TerminateJobObject(job, 1);
    fail("the launcher did not end");
  }
  DWORD launcher_exit = 0;
  GetExitCodeProcess(created.hProcess, &launcher_exit);
  put("launcher_exit", launcher_exit);

  const JOBOBJECT_BASIC_ACCOUNTING_INFORMATION after_launcher = accounting(job);
  put("processes_created", after_launcher.TotalProcesses - 1);
  const std::vector<DWORD> survivors = active_process_ids(job);
  put("alive_after_launcher", join(survivors));

  std::vector<HANDLE> engines;
  for (const DWORD id : survivors) {
    if (const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id)) {
      engines.push_back(process);
    }
  }

  if (!hold.empty() && after_launcher.TotalProcesses > 1) {
    const bool is_ready = WaitForSingleObject(ready, wait_ms) == WAIT_OBJECT_0;
    put("engine_ready", is_ready);
    // Still held, so whatever the launcher handed on is still open in the engine.
    bool alive = !engines.empty();
    for (const HANDLE engine : engines) alive = alive && WaitForSingleObject(engine, 0) == WAIT_TIMEOUT;
    put("engine_alive_when_checked", alive);
    if (std_mode == L"pipe") {
      put("stdin_pipe", pipe_write_state(own_std[0]));
      put("stdout_pipe", pipe_read_state(own_std[1]));
      put("stderr_pipe", pipe_read_state(own_std[2]));
    }
    SetEvent(release);
  }

  std::string exits;
  for (const HANDLE engine : engines) {
    DWORD code = 0;
    if (WaitForSingleObject(engine, wait_ms) == WAIT_OBJECT_0 && GetExitCodeProcess(engine, &code)) {
      exits += (exits.empty() ? "" : ",") + std::to_string(code);
    } else {
      exits += (exits.empty() ? "" : ",") + std::string("still running");
    }
  }
  put("engine_exits", exits);
  // Nothing the launcher started may outlive this harness unseen.
  const JOBOBJECT_BASIC_ACCOUNTING_INFORMATION at_end = accounting(job);
  put("processes_total", at_end.TotalProcesses);
  put("processes_active", at_end.ActiveProcesses);
  if (at_end.ActiveProcesses != 0) TerminateJobObject(job, 1);

  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), output.data(), static_cast<DWORD>(output.size()), &written,
            nullptr);
  return 0;
}
