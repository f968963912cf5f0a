/*
 * Reports on standard error that publishing is not available and returns status 1.
 */
#include "dustpub/dustpub.h"

#include <cstdio>

int RunDustpub(const DustpubOptionsT&) {
  std::fputs("dustpub: publishing is not built yet\n", stderr);
  return 1;
}
