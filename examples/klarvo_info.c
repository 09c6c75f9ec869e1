/* klarvo_info_c FILE: opens FILE by path and prints its container type,
 * duration and audio format. Exit status 0 when the file was recognised, 1
 * when not, 2 on a usage error. */
#include <klarvo/klarvo.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The library takes UTF-16 paths; this example accepts ASCII ones only. */
static char16_t* AsciiToUtf16(const char* text) {
  size_t length = strlen(text);
  size_t i;
  char16_t* out = malloc((length + 1) * sizeof *out);
  if (out == NULL) return NULL;
  for (i = 0; i < length; ++i) {
    if ((unsigned char)text[i] >= 0x80) {
      free(out);
      return NULL;
    }
    out[i] = (char16_t)text[i];
  }
  out[length] = 0;
  return out;
}

int main(int argc, char** argv) {
  char16_t* path;
  KvoHandle file;
  KvoFileInfo info;
  int32_t type;
  const void* data;
  uint32_t size;

  if (argc != 2 || (path = AsciiToUtf16(argv[1])) == NULL) {
    fprintf(stderr, "usage: klarvo_info_c FILE (an ASCII path)\n");
    return 2;
  }
  file = KVO_OpenFile(path);
  free(path);
  if (file == NULL) {
    printf("%s: not recognised\n", argv[1]);
    return 1;
  }
  memset(&info, 0, sizeof info); /* fields of absent properties are left alone */
  KVO_GetFileInfo(file, &info);
  printf("%s: container %u", argv[1], (unsigned)info.containerType);
  if (KVO_GetProperty(file, KVO_PROP_DURATION, &type, &data, &size) == KVO_S_OK &&
      type == KVO_TYPE_UINT32) {
    uint32_t duration;
    memcpy(&duration, data, sizeof duration);
    printf(", %u ms", (unsigned)duration);
  }
  if (info.audioFormat.channels != 0) {
    printf(", %u channels at %u Hz", (unsigned)info.audioFormat.channels,
           (unsigned)info.audioFormat.samplesPerSec);
  }
  printf("\n");
  KVO_Close(file);
  return 0;
}
