// Progress on long work: a line on standard error, rewritten in place, telling what kpx is doing
// and how far it has got, once the command has run for about a second, and only when standard
// error is a terminal (a pipe or a file gets nothing). The work reports its phase and how much of
// it is done; a thread of kpx's own shows it, so that a long call into the plug-in, which reports
// nothing, is shown too. Plain code: no Windows header.
#ifndef KPX_KPX_DRIVER_PROGRESS_H
#define KPX_KPX_DRIVER_PROGRESS_H

#include <stdint.h>

#include <string>

// Writes text to standard error at once (a terminal's line); set by the program, unset in tests.
using ProgressWriter = void (*)(const std::string& text);

// Starts showing progress for a command named label ("kpx rotate") through write, after
// afterMs milliseconds; nothing is shown when write is null.
void ProgressStart(const std::string& label, ProgressWriter write, double afterMs = 1000);
// What is being done now ("reading photo.jpg", "the plug-in's Rotate"); its fraction restarts.
void ProgressPhase(const std::string& what);
// done of total units of the phase are done.
void ProgressUnits(uint64_t done, uint64_t total);
// Stops showing progress and clears the line when one was shown.
void ProgressStop();

#endif
