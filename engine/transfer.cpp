#include "engine/transfer.h"
#include "app/program.h"

// Placeholder until this unit is written.
namespace mivex {

void TransferDirectory(Program&, const std::string&, const std::string&) {}

}  // namespace mivex
