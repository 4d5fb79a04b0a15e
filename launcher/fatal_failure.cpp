// The run time's failure paths, routed to one handler that reports on the standard
// error handle and ends the process with status 2 (3 when it fails again while
// failing). Replacing them keeps the library's exception machinery out of the
// program: it is built without exceptions.

#include <windows.h>

#include <cstdlib>
#include <new>

namespace {

#ifdef LAUNCHER_FAULT_INJECTION
// Test builds only: LAUNCHER_FAULT=N fails the N-th allocation (0 the first);
// "N!" also fails again while that failure is being handled.
struct InjectedFaults {
  bool read = false;
  long failing_allocation = -1;
  bool fail_while_failing = false;
} faults;

InjectedFaults& injected_faults() {
  if (!faults.read) {
    faults.read = true;
    char value[24];
    const DWORD length = GetEnvironmentVariableA("LAUNCHER_FAULT", value, sizeof value);
    if (length != 0 && length < sizeof value) {
      char* end = nullptr;
      faults.failing_allocation = std::strtol(value, &end, 10);
      faults.fail_while_failing = *end == '!';
    }
  }
  return faults;
}
#endif

bool failing = false;

[[noreturn]] void fatal_failure(const char* what) {
  if (failing) ExitProcess(3);
  failing = true;
#ifdef LAUNCHER_FAULT_INJECTION
  if (injected_faults().fail_while_failing) fatal_failure("failed while failing");
#endif
  char line[160] = "launcher: fatal: ";
  std::size_t length = sizeof "launcher: fatal: " - 1;
  for (const char* c = what; *c != '\0' && length < sizeof line - 2; ++c) line[length++] = *c;
  line[length++] = '\r';
  line[length++] = '\n';
  DWORD written = 0;
  // Lost when the launcher was started without a standard error handle.
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
  ExitProcess(2);
}

}  // namespace

void* operator new(std::size_t size) {
#ifdef LAUNCHER_FAULT_INJECTION
  if (injected_faults().failing_allocation-- == 0) fatal_failure("out of memory");
#endif
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  fatal_failure("out of memory");
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

extern "C" void __cxa_pure_virtual() { fatal_failure("pure virtual call"); }

namespace std {
void terminate() noexcept { fatal_failure("terminate called"); }
void __throw_bad_alloc() { fatal_failure("out of memory"); }
void __throw_bad_array_new_length() { fatal_failure("bad array new length"); }
void __throw_length_error(const char* what) { fatal_failure(what); }
void __throw_logic_error(const char* what) { fatal_failure(what); }
void __throw_out_of_range(const char* what) { fatal_failure(what); }
void __throw_out_of_range_fmt(const char* what, ...) { fatal_failure(what); }
void __throw_invalid_argument(const char* what) { fatal_failure(what); }
}  // namespace std
