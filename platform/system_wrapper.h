// Forwards every call to another System, so that a test double overrides just the
// calls it changes (the clock, starting programs, the beep).
#pragma once

#include "platform/system.h"

namespace mivex {

// An override affects only calls made through the wrapper: if the target calls its own Now()
// internally, that call does not come back here. System's methods are pure virtual, so one added
// there needs a forwarder here before the wrapper can be instantiated again.
class SystemWrapper : public System {
 public:
  // Keeps a reference without taking ownership; the target must outlive the wrapper.
  explicit SystemWrapper(System& target) : target_(target) {}
  std::string ProgramDirectory() override { return target_.ProgramDirectory(); }
  std::string ExecutableDirectory() override { return target_.ExecutableDirectory(); }
  std::string DataDirectory() override { return target_.DataDirectory(); }
  std::string WindowsDirectory() override { return target_.WindowsDirectory(); }
  std::string CurrentDirectory() override { return target_.CurrentDirectory(); }
  std::string WorkingDirectory() override { return target_.WorkingDirectory(); }
  InstanceLock AcquireInstanceLock(std::string* problem) override {
    return target_.AcquireInstanceLock(problem);
  }
  ErrorCode StartProgram(std::string_view commandLine, int showCode) override {
    return target_.StartProgram(commandLine, showCode);
  }
  void Beep() override { target_.Beep(); }
  LocalDateTime Now() override { return target_.Now(); }
  int64_t MonotonicMilliseconds() override { return target_.MonotonicMilliseconds(); }
  char DateSeparator() override { return target_.DateSeparator(); }
  char TimeSeparator() override { return target_.TimeSeparator(); }

 protected:
  // Open to derived classes, so that an override can still call the real service.
  System& target_;
};

}  // namespace mivex
