// Starts programs inside Wine and times each from just before its process creation until
// it has exited, with the performance counter. Run inside Wine, so the figures leave out
// what starting a Wine process from Linux costs.
//
//   timer.exe FOLDER ROUNDS WARM-UP NAME=COMMAND-LINE...
//
// Runs the warm-up rounds untimed, then ROUNDS rounds of all subjects in the order given,
// each started in FOLDER. Prints one line per timed start:
//   sample ROUND NAME MICROSECONDS EXIT-CODE PROCESSES
// PROCESSES counts the subject and all it started (0 when it cannot be told), so a reader
// sees that the engine really was started.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

struct Subject {
  const wchar_t* name;
  std::vector<wchar_t> command_line;  // with its terminator
};

struct Sample {
  double microseconds;
  DWORD exit_code;
  DWORD processes;
};

// Holds the timer and, through inheritance, everything it starts: the only way to see
// the engine, which the subjects leave running when they exit.
HANDLE job = nullptr;

bool job_counts(DWORD& total, DWORD& active) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info;
  if (job == nullptr ||
      !QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr)) {
    return false;
  }
  total = info.TotalProcesses;
  active = info.ActiveProcesses;
  return true;
}

// Untimed: lets whatever the last subject started finish, so that no start is timed
// while the previous engine is still exiting beside it.
void wait_until_alone() {
  DWORD total = 0;
  DWORD active = 0;
  if (!job_counts(total, active)) {
    Sleep(200);
    return;
  }
  for (int waited = 0; active > 1 && waited < 10000; ++waited) {
    Sleep(1);
    if (!job_counts(total, active)) return;
  }
  Sleep(5);
}

[[noreturn]] void fail(const char* what, const wchar_t* subject) {
  std::fprintf(stderr, "timer: %s %ls: error %lu\n", what, subject, GetLastError());
  std::exit(1);
}

Sample run(const Subject& subject, const wchar_t* folder) {
  std::vector<wchar_t> line = subject.command_line;  // process creation may write to it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  DWORD total_before = 0;
  DWORD active = 0;
  const bool counted = job_counts(total_before, active);

  // Explorer, which has no console, starts console programs such as cmd.exe in a new one;
  // programs of the window subsystem ignore the flag.
  LARGE_INTEGER start;
  LARGE_INTEGER end;
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, folder,
                      &startup, &created)) {
    fail("cannot start", subject.name);
  }
  WaitForSingleObject(created.hProcess, INFINITE);
  QueryPerformanceCounter(&end);

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  Sample sample{};
  sample.microseconds =
      1e6 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  GetExitCodeProcess(created.hProcess, &sample.exit_code);
  CloseHandle(created.hThread);
  CloseHandle(created.hProcess);

  wait_until_alone();
  DWORD total_after = 0;
  if (counted && job_counts(total_after, active)) sample.processes = total_after - total_before;
  return sample;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: timer.exe FOLDER ROUNDS WARM-UP NAME=COMMAND-LINE...\n");
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);  // plain \n line ends for the script that reads them
  const wchar_t* folder = argv[1];
  const int rounds = _wtoi(argv[2]);
  const int warm_up = _wtoi(argv[3]);
  std::vector<Subject> subjects;
  for (int i = 4; i < argc; ++i) {
    wchar_t* equals = std::wcschr(argv[i], L'=');
    if (equals == nullptr) {
      std::fprintf(stderr, "timer: not NAME=COMMAND-LINE: %ls\n", argv[i]);
      return 2;
    }
    *equals = L'\0';
    const wchar_t* command = equals + 1;
    subjects.push_back({argv[i], std::vector<wchar_t>(command, command + std::wcslen(command) + 1)});
  }

  // Windows always has a desktop; under Wine the first program that needs one (cmd.exe's
  // console host) would start it, and it would end again between rounds. Holding it open
  // from here, before the job exists, keeps it out of the job and out of the times.
  GetDesktopWindow();

  job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr && !AssignProcessToJobObject(job, GetCurrentProcess())) {
    CloseHandle(job);
    job = nullptr;
  }
  if (job == nullptr) std::fprintf(stderr, "timer: no job object; processes are not counted\n");

  for (int round = -warm_up; round < rounds; ++round) {
    for (const Subject& subject : subjects) {
      const Sample sample = run(subject, folder);
      if (round < 0) continue;
      std::printf("sample %d %ls %.1f %lu %lu\n", round, subject.name, sample.microseconds, sample.exit_code,
                  sample.processes);
    }
  }
  std::fflush(stdout);
  return 0;
}
