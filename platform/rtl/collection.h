#pragma once
// TCollection / TCollectionItem: an ordered list that owns its items. An item
// is created into a collection (it appends itself) and leaves it when it is
// freed; deleting an item from the collection frees it.
//
// Not thread-safe; guard a shared collection with a lock of the owner's.
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/persistent.h"

namespace platform {

class TCollection;

class TCollectionItem : public TPersistent {
 public:
  // Appends the new item to Collection when it is not null.
  explicit TCollectionItem(TCollection* Collection);
  ~TCollectionItem() override;

  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return fCollection; }
  // Position in the collection, -1 when the item belongs to none.
  int Index() const;

  std::string ClassName() const override { return "TCollectionItem"; }

 private:
  friend class TCollection;
  TCollection* fCollection = nullptr;
};

// Makes one new item of the collection's item class inside the collection.
using TCollectionItemClass = std::function<TCollectionItem*(TCollection*)>;

class TCollection : public TPersistent {
 public:
  explicit TCollection(TCollectionItemClass ItemClass);
  ~TCollection() override;  // frees every item

  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  // A new item of the item class at the end of the list.
  TCollectionItem* Add();
  int Count() const { return static_cast<int>(fItems.size()); }
  // Raises EListError "List index out of bounds (%d)" outside 0..Count-1.
  TCollectionItem* Items(int aIndex) const;
  // Frees the item at aIndex; those behind it move up. Raises EListError
  // outside 0..Count-1.
  void Delete(int aIndex);
  // Frees every item.
  void Clear();

  std::string ClassName() const override { return "TCollection"; }

 private:
  friend class TCollectionItem;
  TCollectionItemClass fItemClass;
  std::vector<TCollectionItem*> fItems;
};

}  // namespace platform
