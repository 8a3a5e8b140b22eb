#pragma once
// TComponent: a persistent object that can own other components. An owner
// frees every component it owns when it is destroyed, newest first; a
// component freed earlier by someone else leaves its owner's list first, so
// nothing is freed twice.
//
// Not thread-safe: build and tear down a component tree on one thread.
#include <string>
#include <vector>

#include "platform/rtl/persistent.h"

namespace platform {

class TComponent : public TPersistent {
 public:
  // AOwner may be null; otherwise the new component joins its list and is
  // freed by it.
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return fOwner; }
  const std::string& Name() const { return fName; }
  void setName(const std::string& aName) { fName = aName; }

  int ComponentCount() const { return static_cast<int>(fComponents.size()); }
  // REQUIRES: 0 <= aIndex < ComponentCount().
  TComponent* Components(int aIndex) const { return fComponents.at(aIndex); }

  // Moves AComponent under this owner (leaving its previous owner's list).
  void InsertComponent(TComponent* AComponent);
  // Takes AComponent out of this owner's list without freeing it.
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, newest first.
  void DestroyComponents();

  std::string ClassName() const override { return "TComponent"; }

 private:
  TComponent* fOwner = nullptr;
  std::string fName;
  std::vector<TComponent*> fComponents;
};

}  // namespace platform
