// The one lock the library holds: a plain mutual-exclusion lock (a critical
// section on Windows, a mutex elsewhere).
#ifndef KLARVO_PLATFORM_LOCK_H
#define KLARVO_PLATFORM_LOCK_H

namespace klarvo::platform {

class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void Enter();
  void Leave();

 private:
  // Room for the system's lock object, constructed in place.
  alignas(8) unsigned char storage_[64];
};

// Holds a Lock for the lifetime of a scope.
class LockGuard {
 public:
  explicit LockGuard(Lock& lock) : lock_(lock) { lock_.Enter(); }
  ~LockGuard() { lock_.Leave(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lock& lock_;
};

}  // namespace klarvo::platform

#endif
