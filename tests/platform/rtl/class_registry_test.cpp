/*
 * Checks the name-keyed class registry. Classes registered through ClassOf under a name are found
 * by GetClass regardless of letter case and are built by CreateObjectByClassName, optionally under
 * a component owner. After UnRegisterClass they are gone: lookups return null or raise
 * EClassNotFound. Registering the same class twice is accepted, but a different class under a
 * taken name is refused with EFilerError.
 */
#include "platform/rtl/class_registry.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TSamplePersistent : public platform::TPersistent {
 public:
  // ClassName is overridden so the object built from the registry can be identified by its name.
  std::string ClassName() const override { return "TSamplePersistent"; }
};

class TSampleComponent : public platform::TComponent {
 public:
  explicit TSampleComponent(platform::TComponent* AOwner) : platform::TComponent(AOwner) {}
  std::string ClassName() const override { return "TSampleComponent"; }
};

// Has no ClassName override; it serves only to claim a name that TSamplePersistent already holds.
class TOtherPersistent : public platform::TPersistent {};

class ClassRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Runs even when a test has already unregistered a class, so unregistering an absent class
    // must not fail here.
    platform::UnRegisterClass(platform::ClassOf<TSamplePersistent>("TSamplePersistent"));
    platform::UnRegisterClass(platform::ClassOf<TSampleComponent>("TSampleComponent"));
  }
};

TEST_F(ClassRegistryTest, RegisteredClassesAreFoundAndCreatedByName) {
  // Checking for null first shows that this test's registration, not an earlier one, makes the
  // class visible.
  EXPECT_EQ(platform::GetClass("TSamplePersistent"), nullptr);
  platform::RegisterClass(platform::ClassOf<TSamplePersistent>("TSamplePersistent"));
  platform::RegisterClass(platform::ClassOf<TSampleComponent>("TSampleComponent"));

  ASSERT_NE(platform::GetClass("tsamplepersistent"), nullptr);  // letter case aside
  std::unique_ptr<platform::TPersistent> plain(
      platform::CreateObjectByClassName("TSamplePersistent"));
  EXPECT_EQ(plain->ClassName(), "TSamplePersistent");

  // A component made with an owner belongs to it.
  platform::TComponent owner(nullptr);
  // made is not freed here: owner counts it as one of its components.
  auto* made = platform::CreateObjectByClassName("TSampleComponent", &owner);
  EXPECT_EQ(made->ClassName(), "TSampleComponent");
  EXPECT_EQ(owner.ComponentCount(), 1);

  platform::UnRegisterClass(platform::ClassOf<TSamplePersistent>("TSamplePersistent"));
  EXPECT_EQ(platform::GetClass("TSamplePersistent"), nullptr);
  // Once unregistered, GetClass gives null while FindClass and creation by name both raise
  // EClassNotFound.
  EXPECT_THROW(platform::FindClass("TSamplePersistent"), platform::EClassNotFound);
  EXPECT_THROW(platform::CreateObjectByClassName("TSamplePersistent"), platform::EClassNotFound);
}

TEST_F(ClassRegistryTest, NameTakenByAnotherClassIsRefused) {
  platform::RegisterClass(platform::ClassOf<TSamplePersistent>("TSamplePersistent"));
  platform::RegisterClass(
      platform::ClassOf<TSamplePersistent>("TSamplePersistent"));  // again: fine
  try {
    platform::RegisterClass(platform::ClassOf<TOtherPersistent>("TSamplePersistent"));
    ADD_FAILURE() << "second class under one name";
  } catch (const platform::EFilerError& e) {
    // The message is compared word for word, including the class name.
    EXPECT_EQ(e.Message(), "A class named TSamplePersistent already exists");
  }
}

}  // namespace
