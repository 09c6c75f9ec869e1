/* Compiled as C11: the public header must be plain C. Opens a WAV-named
 * file that is not media (null expected), and exercises the query calls on
 * a null handle. */
#include <klarvo/klarvo.h>
#include <stdio.h>
#include <string.h>

static uint64_t GetSize(void* context) {
  (void)context;
  return 4;
}
static int32_t Read(void* context, void* buffer, uint32_t size, uint32_t* count) {
  (void)context;
  (void)buffer;
  (void)size;
  *count = 0;
  return 0;
}
static int32_t Seek(void* context, int64_t distance, int32_t whence) {
  (void)context;
  (void)distance;
  (void)whence;
  return 1;
}

int main(void) {
  const char16_t missing[] = u"/nonexistent/klarvo/missing.wav";
  KvoHandle handle = KVO_OpenFile(missing);
  KvoFileInfo info;
  int32_t type = 0;
  const void* data = NULL;
  uint32_t size = 0;
  KvoStreamCallbacks callbacks = {NULL, GetSize, Read, Seek};
  if (handle != NULL) return 1;
  memset(&info, 0, sizeof info);
  if (KVO_GetFileInfo(NULL, &info) != KVO_E_FAIL) return 2;
  if (KVO_GetProperty(NULL, KVO_PROP_CONTAINER_TYPE, &type, &data, &size) != KVO_E_FAIL) return 3;
  if (KVO_OpenCallbacks(&callbacks, KVO_CONTAINER_UNKNOWN) != NULL) return 4;
  KVO_Close(NULL);
  printf("C header ok: record %u bytes\n", (unsigned)sizeof(KvoFileInfo));
  return 0;
}
