// QuickTime for Windows, loaded at run time: "QuickTime.qts" and its routines, all or nothing.
#ifndef KPX_QDPICT_QUICKTIME_LIBRARY_H
#define KPX_QDPICT_QUICKTIME_LIBRARY_H

// Loads the library and resolves every name into slots. True when all are there; otherwise the
// library is given back, every slot is null and nothing is kept, so a later call tries afresh.
bool LoadQuickTimeRoutines(const char* const* names, void** slots, int count);

#endif
