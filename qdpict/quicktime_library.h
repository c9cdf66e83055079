// QuickTime for Windows, loaded at run time: "QuickTime.qts" and its routines, all or nothing.
//
// The library is looked for by full path in three folders, in this order, and nowhere else: the
// host program's own folder, the folder QuickTime's installer records (HKLM\SOFTWARE\Apple
// Computer, Inc.\QuickTime, value QTSysDir, in the 32-bit view of the registry), and the system
// folder. The current folder and PATH are never searched, so a file of that name planted in a
// document or download folder is never loaded. A library found without every routine is given
// back and the search goes on. A search that found nothing is not repeated for a second. The caller
// holds one process-wide lock over every call of both functions (qdpict/quickdraw.cpp).
#ifndef KPX_QDPICT_QUICKTIME_LIBRARY_H
#define KPX_QDPICT_QUICKTIME_LIBRARY_H

// Loads the library and resolves every name into slots. True when all are there; otherwise every
// slot is null and nothing is kept, so a later call (a second on, at the soonest) tries afresh.
bool LoadQuickTimeRoutines(const char* const* names, void** slots, int count);

// Gives the library back, if one was taken; every slot null. The next load searches afresh.
void ReleaseQuickTimeRoutines(void** slots, int count);

#endif
