#pragma once
// The class registry: persistent classes made known by name, so that a
// stored object (a filter in a stream, a component in a tree) can be created
// again from its class name. Names match without regard to ASCII letter
// case. All operations are thread-safe.
#include <functional>
#include <string>
#include <type_traits>
#include <typeindex>

#include "platform/rtl/component.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/persistent.h"

namespace platform {

class EFilerError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  std::string ClassName() const override { return "EFilerError"; }
};
class EClassNotFound : public EFilerError {
 public:
  using EFilerError::EFilerError;
  std::string ClassName() const override { return "EClassNotFound"; }
};

// A class reference: its name, its C++ type and how to create an object.
// Create returns a new object; a component made with a non-null owner is
// owned (and freed) by that owner, every other object by the caller.
struct TPersistentClass {
  std::string Name;
  std::type_index Type = typeid(void);
  std::function<TPersistent*(TComponent* AOwner)> Create;
};

// The class reference of T under `name`. Components are created with the
// owner, other persistent classes with their default constructor.
template <typename T>
TPersistentClass ClassOf(const std::string& name) {
  static_assert(std::is_base_of_v<TPersistent, T>, "only persistent classes register");
  TPersistentClass c;
  c.Name = name;
  c.Type = typeid(T);
  if constexpr (std::is_base_of_v<TComponent, T>) {
    c.Create = [](TComponent* AOwner) -> TPersistent* { return new T(AOwner); };
  } else {
    c.Create = [](TComponent*) -> TPersistent* { return new T(); };
  }
  return c;
}

// Registering the same class again does nothing; another class under a name
// already taken raises EFilerError "A class named %s already exists".
void RegisterClass(const TPersistentClass& aClass);
// Removes the class (found by its type); unknown classes are ignored.
void UnRegisterClass(const TPersistentClass& aClass);

// The registered class of that name, or null; the reference stays valid
// until that class is unregistered.
const TPersistentClass* GetClass(const std::string& aClassName);
// As GetClass, but raises EClassNotFound "Class %s not found".
const TPersistentClass& FindClass(const std::string& aClassName);
// A new object of the named class (see TPersistentClass for ownership);
// raises EClassNotFound for an unknown name.
TPersistent* CreateObjectByClassName(const std::string& aClassName, TComponent* AOwner = nullptr);

}  // namespace platform
