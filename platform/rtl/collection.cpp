/*
 * Keeps TCollection's item list in step with item lifetimes. An item appends itself when
 * constructed and removes itself in its destructor, so freeing an item by any route leaves no
 * dangling pointer. The collection's deletion paths just delete items and rely on that destructor
 * to update the list.
 */
#include "platform/rtl/collection.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"

namespace platform {

TCollectionItem::TCollectionItem(TCollection* Collection) : fCollection(Collection) {
  if (fCollection) fCollection->fItems.push_back(this);
}

TCollectionItem::~TCollectionItem() {
  if (!fCollection) return;
  auto& items = fCollection->fItems;
  items.erase(std::remove(items.begin(), items.end(), this), items.end());
}

int TCollectionItem::Index() const {
  if (!fCollection) return -1;
  const auto& items = fCollection->fItems;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

TCollection::TCollection(TCollectionItemClass ItemClass) : fItemClass(std::move(ItemClass)) {
  if (!fItemClass) fItemClass = [](TCollection* c) { return new TCollectionItem(c); };
}

TCollection::~TCollection() { Clear(); }

TCollectionItem* TCollection::Add() { return fItemClass(this); }

TCollectionItem* TCollection::Items(int aIndex) const {
  if (aIndex < 0 || aIndex >= Count())
    throw EListError("List index out of bounds (" + std::to_string(aIndex) + ")");
  return fItems[aIndex];
}

void TCollection::Delete(int aIndex) { delete Items(aIndex); }

// Deleting the last item each time avoids shifting the vector, and each destructor shrinks the
// vector, so the loop ends.
void TCollection::Clear() {
  while (!fItems.empty()) delete fItems.back();
}

}  // namespace platform
