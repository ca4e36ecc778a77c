#include "platform/temporary_names.h"

namespace mivex {

bool IsOwnTemporaryName(std::string_view name) {
  return name.starts_with(kIncompleteCopyPrefix) || name.starts_with(kTimeProbePrefix);
}

}  // namespace mivex
