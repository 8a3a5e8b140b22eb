/*
 * Implements the reversed copy protocol: Assign hands the work to the source's AssignTo, whose
 * base version hands it back to the destination's AssignError, which always raises EConvertError.
 */
#include "platform/rtl/persistent.h"

#include "platform/rtl/exceptions.h"

namespace platform {

void TPersistent::Assign(const TPersistent* Source) {
  if (Source == nullptr) AssignError(nullptr);
  Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  if (Dest == nullptr) throw EConvertError("Cannot assign a " + ClassName() + " to a nil");
  Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
  const std::string source = Source ? Source->ClassName() : std::string("nil");
  throw EConvertError("Cannot assign a " + source + " to a " + ClassName());
}

}  // namespace platform
