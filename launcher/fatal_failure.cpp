// The run time's failure paths, routed to one handler that reports on the standard
// error handle and ends the process with status 2 (3 when it fails again while
// failing). Replacing them keeps the library's exception machinery out of the
// program: it is built without exceptions.

#include <windows.h>

#include <cstdlib>
#include <new>

namespace {

bool failing = false;

[[noreturn]] void fatal_failure(const char* what) {
  if (failing) ExitProcess(3);
  failing = true;
  char line[160] = "launcher: fatal: ";
  std::size_t length = lstrlenA(line);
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
