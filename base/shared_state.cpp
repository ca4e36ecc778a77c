/*
 * Writes an ErrorCode to a stream as its plain number.
 */
#include "base/shared_state.h"

#include <ostream>

namespace mivex {

std::ostream& operator<<(std::ostream& out, ErrorCode error) {
  return out << ErrorNumber(error);
}

}  // namespace mivex
