// Run-time classes: the Assign protocol, component ownership, collections
// and the thread-safe list.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "platform/rtl/collection.h"
#include "platform/rtl/component.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/persistent.h"
#include "platform/service/thread_safe_list.h"

namespace {

using platform::TComponent;

// AssignTo copies x into another TPoint and hands any other destination to the base class.
class TPoint : public platform::TPersistent {
 public:
  int x = 0;
  void AssignTo(platform::TPersistent* Dest) const override {
    if (auto* p = dynamic_cast<TPoint*>(Dest)) {
      p->x = x;
      return;
    }
    // Any destination other than a TPoint falls through to the base, which raises the
    // EConvertError checked below.
    TPersistent::AssignTo(Dest);
  }
  std::string ClassName() const override { return "TPoint"; }
};

// Has no AssignTo of its own, so an Assign involving it in either role ends in the base class's
// error.
class TOther : public platform::TPersistent {
 public:
  std::string ClassName() const override { return "TOther"; }
};

TEST(Persistent, AssignAsksTheSourceAndFailsWithBothClassNames) {
  TPoint a, b;
  a.x = 7;
  // Assign on the target asks the source, so this reaches a's AssignTo, which copies x.
  b.Assign(&a);
  EXPECT_EQ(b.x, 7);

  TOther other;
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"unknown source", [&] { b.Assign(&other); }, "Cannot assign a TOther to a TPoint"},
      {"unknown target", [&] { other.Assign(&a); }, "Cannot assign a TPoint to a TOther"},
      {"no source", [&] { b.Assign(nullptr); }, "Cannot assign a nil to a TPoint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const platform::EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // None of the failed calls touched b, so x is still 7.
  EXPECT_EQ(b.x, 7);
}

// Logs its name into the shared vector when destroyed, so tests can check the order of frees; the
// vector must outlive every Tracked.
class Tracked : public TComponent {
 public:
  Tracked(TComponent* owner, std::vector<std::string>& log, std::string name)
      : TComponent(owner), fLog(log) {
    setName(std::move(name));
  }
  ~Tracked() override { fLog.push_back(Name()); }

 private:
  std::vector<std::string>& fLog;
};

TEST(Component, OwnerFreesItsComponentsNewestFirstAndOnlyOnce) {
  std::vector<std::string> freed;
  auto* root = new Tracked(nullptr, freed, "root");
  auto* a = new Tracked(root, freed, "a");
  new Tracked(a, freed, "a.child");
  auto* b = new Tracked(root, freed, "b");
  new Tracked(root, freed, "c");
  EXPECT_EQ(root->ComponentCount(), 3);
  EXPECT_EQ(b->Owner(), root);

  delete b;  // freed early: leaves its owner's list
  EXPECT_EQ(root->ComponentCount(), 2);
  delete root;
  // b was freed first. Root's own destructor body logs before its components are freed. c goes
  // before a, newest first. a logs itself and then frees a.child.
  EXPECT_EQ(freed, (std::vector<std::string>{"b", "root", "c", "a", "a.child"}));
}

TEST(Component, InsertMovesBetweenOwnersAndRemoveKeepsAlive) {
  std::vector<std::string> freed;
  Tracked first(nullptr, freed, "first"), second(nullptr, freed, "second");
  auto* child = new Tracked(&first, freed, "child");
  // Inserting into second takes child out of first's list and makes second its owner.
  second.InsertComponent(child);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(child->Owner(), &second);
  second.RemoveComponent(child);
  EXPECT_EQ(child->Owner(), nullptr);
  // Removed, child has no owner, so DestroyComponents leaves it alive and the test frees it
  // itself.
  second.DestroyComponents();
  EXPECT_TRUE(freed.empty());
  delete child;
  EXPECT_EQ(freed, std::vector<std::string>{"child"});
}

// The alive count shows which items are freed by Delete, by a direct delete, and by the
// collection's destruction.
class TNamedItem : public platform::TCollectionItem {
 public:
  explicit TNamedItem(platform::TCollection* c) : TCollectionItem(c) { ++alive; }
  ~TNamedItem() override { --alive; }
  static inline int alive = 0;
};

TEST(Collection, OwnsItsItemsInOrder) {
  {
    // The collection builds each item through this factory, once per Add.
    platform::TCollection c([](platform::TCollection* c) { return new TNamedItem(c); });
    auto* i0 = c.Add();
    auto* i1 = c.Add();
    auto* i2 = c.Add();
    EXPECT_EQ(TNamedItem::alive, 3);
    EXPECT_EQ(i2->Index(), 2);
    EXPECT_EQ(i0->Collection(), &c);

    c.Delete(0);
    EXPECT_EQ(TNamedItem::alive, 2);
    EXPECT_EQ(c.Items(0), i1);
    // Deleting item 0 shifts the later items down, moving i2 from index 2 to 1.
    EXPECT_EQ(i2->Index(), 1);
    // With two items left, index 2 is out of range, and so is -1 for Delete.
    EXPECT_THROW(c.Items(2), platform::EListError);
    EXPECT_THROW(c.Delete(-1), platform::EListError);

    delete i1;  // an item freed directly leaves its collection
    EXPECT_EQ(c.Count(), 1);
    // This item and i2 are left for the collection's destructor, which brings alive back to zero.
    c.Add();
  }
  EXPECT_EQ(TNamedItem::alive, 0);
}

TEST(ThreadSafeList, LockListExcludesOtherThreads) {
  platform::TIdThreadSafeList<int> list;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&list] {
      for (int i = 0; i < 1000; ++i) {
        // LockList returns the list itself while holding the lock; each call is paired with
        // UnlockList.
        auto& v = list.LockList();
        // Each value equals the list's size before the push, so any unlocked interleaving would
        // show up as a repeat or gap in the check below.
        v.push_back(static_cast<int>(v.size()));  // reads and writes under one lock
        list.UnlockList();
      }
    });
  for (auto& t : threads) t.join();
  auto& v = list.LockList();
  ASSERT_EQ(v.size(), 4000u);
  for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], static_cast<int>(i));
  list.UnlockList();
  list.Remove(3);
  EXPECT_EQ(list.Count(), 3999);
}

}  // namespace
