#include "platform/rtl/class_registry.h"

#include <algorithm>
#include <list>
#include <mutex>

#include "platform/text/strings.h"

namespace platform {

namespace {

struct Registry {
  std::mutex mutex;
  // A list so that references handed out stay valid while others register.
  std::list<TPersistentClass> classes;
};

// Constructed on first use, so registrations from static initialisers of
// other files are safe; never destroyed, so end-of-program unregistration
// from other static destructors is too.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

TPersistentClass* Find(Registry& r, const std::string& name) {
  for (auto& c : r.classes)
    if (SameText(c.Name, name)) return &c;
  return nullptr;
}

}  // namespace

void RegisterClass(const TPersistentClass& aClass) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (TPersistentClass* known = Find(r, aClass.Name)) {
    if (known->Type == aClass.Type) return;
    throw EFilerError("A class named " + aClass.Name + " already exists");
  }
  r.classes.push_back(aClass);
}

void UnRegisterClass(const TPersistentClass& aClass) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.classes.remove_if([&](const TPersistentClass& c) { return c.Type == aClass.Type; });
}

const TPersistentClass* GetClass(const std::string& aClassName) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return Find(r, aClassName);
}

const TPersistentClass& FindClass(const std::string& aClassName) {
  const TPersistentClass* c = GetClass(aClassName);
  if (!c) throw EClassNotFound("Class " + aClassName + " not found");
  return *c;
}

TPersistent* CreateObjectByClassName(const std::string& aClassName, TComponent* AOwner) {
  std::function<TPersistent*(TComponent*)> create;
  {
    // A copy, so the class may be unregistered while the object is made.
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (TPersistentClass* c = Find(r, aClassName)) create = c->Create;
  }
  if (!create) throw EClassNotFound("Class " + aClassName + " not found");
  return create(AOwner);
}

}  // namespace platform
