// Process-level services: the program's places, the single-instance lock, starting
// another program, the beep, the clock and the regional separators.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/shared_state.h"
#include "platform/file_system.h"

namespace mivex {

class System {
 public:
  virtual ~System() = default;

  // The directory of the program file (path model where a drive covers it, else a
  // host path); for an installed program (a system directory, one the user cannot
  // write, an installed tree) the per-user state directory stands in.
  virtual std::string ProgramDirectory() = 0;
  // Where the help file is looked for first: the directory of the executable.
  virtual std::string ExecutableDirectory() = 0;
  // Where it is looked for next: the installed program's data directory.
  virtual std::string DataDirectory() = 0;
  // The per-user configuration directory that plays the Windows directory.
  virtual std::string WindowsDirectory() = 0;
  // The process's current directory in the path model (the root of C: when no drive
  // covers it): where the directory lists start.
  virtual std::string CurrentDirectory() = 0;
  // The process's working directory as a host path, against which relative paths of
  // the command line are taken.
  virtual std::string WorkingDirectory() = 0;

  // Takes the single-instance lock for the rest of the run. kUnavailable when no lock
  // could be made or taken (*problem then says where and why): nothing would then tell
  // of another instance.
  enum class InstanceLock { kTaken, kHeldByAnother, kUnavailable };
  virtual InstanceLock AcquireInstanceLock(std::string* problem) = 0;

  // Starts a program from a command line (blanks separate words, double quotes
  // group), without a shell, detached; showCode is the show-window code.
  [[nodiscard]] virtual ErrorCode StartProgram(std::string_view commandLine, int showCode) = 0;
  virtual void Beep() = 0;

  virtual LocalDateTime Now() = 0;
  // A monotonic clock in milliseconds, for throttling repaints.
  virtual int64_t MonotonicMilliseconds() = 0;
  virtual char DateSeparator() = 0;  // "/" by default
  virtual char TimeSeparator() = 0;  // ":" by default
};

}  // namespace mivex
