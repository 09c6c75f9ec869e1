#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/lock.h"

namespace klarvo::platform {

static_assert(sizeof(CRITICAL_SECTION) <= 64, "the lock's storage holds a critical section");

static CRITICAL_SECTION* Section(unsigned char* storage) {
  return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

Lock::Lock() { InitializeCriticalSection(Section(storage_)); }
Lock::~Lock() { DeleteCriticalSection(Section(storage_)); }
void Lock::Enter() { EnterCriticalSection(Section(storage_)); }
void Lock::Leave() { LeaveCriticalSection(Section(storage_)); }

}  // namespace klarvo::platform
