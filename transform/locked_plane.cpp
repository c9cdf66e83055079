/*
 * Makes a locked new picture and keeps it only if it has the exact size asked for and depth 32.
 */
#include "transform/locked_plane.h"

#include <string.h>

bool NewLockedPictureOfSize(PictureLock* lock, int32_t width, int32_t height) {
  if (!NewLockedPicture(lock, width, height)) return false;
  if (lock->width == width && lock->height == height && lock->depth == 32) return true;
  // Release comes before the memset, which wipes the record that the release works from.
  ReleaseLockedPicture(lock);
  memset(lock, 0, sizeof *lock);
  return false;
}
