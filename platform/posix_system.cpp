#include "platform/posix_system.h"

// Placeholder until this unit is written.
namespace mivex {

std::unique_ptr<System> MakePosixSystem(const DriveTable&, std::string) { return nullptr; }

}  // namespace mivex
