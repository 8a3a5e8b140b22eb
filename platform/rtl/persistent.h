#pragma once
// TPersistent: the root of the run-time classes that can be copied into one
// another. The copy protocol runs backwards on purpose: Dest.Assign(Source)
// asks the source to copy itself (Source.AssignTo(Dest)), so a class can learn
// to copy into an older class without that class knowing about it.
#include <string>

namespace platform {

class TPersistent {
 public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = default;
  TPersistent& operator=(const TPersistent&) = default;
  virtual ~TPersistent() = default;

  // Copies Source into this object by calling Source->AssignTo(this).
  // Raises EConvertError "Cannot assign a <source> to a <dest>" when the
  // source does not know how to copy into this class, or Source is null
  // (named "nil" then). Nothing is copied on failure.
  virtual void Assign(const TPersistent* Source);

  // Copies this object into Dest. The base knows no copy and raises the
  // assignment error; descendants override it for the targets they support.
  virtual void AssignTo(TPersistent* Dest) const;

  virtual std::string ClassName() const { return "TPersistent"; }

 protected:
  // Raises EConvertError "Cannot assign a %s to a %s".
  void AssignError(const TPersistent* Source) const;
};

}  // namespace platform
