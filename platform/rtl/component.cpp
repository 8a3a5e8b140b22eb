/*
 * Maintains the ownership links between components. A child's fOwner and its owner's fComponents
 * list change together, only in InsertComponent and RemoveComponent. The destructor frees the
 * children first and then leaves its own owner.
 */
#include "platform/rtl/component.h"

#include <algorithm>

namespace platform {

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (fOwner) fOwner->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // A null component, or one already owned here, changes nothing, so no component is ever listed
  // twice.
  if (AComponent == nullptr || AComponent->fOwner == this) return;
  if (AComponent->fOwner) AComponent->fOwner->RemoveComponent(AComponent);
  fComponents.push_back(AComponent);
  AComponent->fOwner = this;
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto it = std::find(fComponents.begin(), fComponents.end(), AComponent);
  if (it == fComponents.end()) return;
  fComponents.erase(it);
  AComponent->fOwner = nullptr;
}

void TComponent::DestroyComponents() {
  // Each child's destructor takes it out of fComponents.
  while (!fComponents.empty()) delete fComponents.back();
}

}  // namespace platform
