/*
 * Holds one pointer to the caller's format table, without copying it.
 */
#include "kpx/files_formats.h"

namespace {

const FormatTable* inUse = nullptr;

}  // namespace

void UseFormatTable(const FormatTable* table) { inUse = table; }

const FormatTable* FormatsInUse() { return inUse; }
