/*
 * Turns an Error into a fixed English phrase: the kind picks the text, and for lookup errors the
 * cause does; the subject and the system code are not part of it.
 */
#include "error.h"

namespace launcher {

const char* describe(const Error& error) {
  switch (error.kind) {
    case Error::Kind::lookup:
      switch (error.cause) {
        case LookupCause::not_found_in_path: return "executable file not found in %PATH%";
        case LookupCause::no_such_file: return "file does not exist";
        case LookupCause::query_failed: return "file attributes cannot be read";
        case LookupCause::is_directory: return "is a directory";
      }
      // A cause outside the four listed leaves the inner switch and reaches the fallback below.
      break;
    case Error::Kind::open: return "cannot open the null device";
    case Error::Kind::creation: return "cannot create the process";
    case Error::Kind::already_started: return "process already started";
  }
  return "unknown error";
}

}  // namespace launcher
