/*
 * Passes the name on to IsIncompleteCopyName and returns its answer unchanged.
 */
#include "platform/temporary_names.h"

#include "platform/pending_file.h"

namespace mivex {

bool IsOwnTemporaryName(std::string_view name) {
  return IsIncompleteCopyName(name);
}

}  // namespace mivex
