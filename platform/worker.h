// Short-lived worker threads with a timed wait, for transfers that can block.
//
// The job runs on its own thread and must own everything it touches (capture by value or by
// shared pointer): when the caller's wait times out the caller returns at once, and the job may
// go on until its transfer ends. Nothing of the caller is touched afterwards.
#pragma once

#include <functional>

#include "platform/clock.h"

namespace platform {

// Runs the job on a new thread and waits for it on the clock. True when the job ended within the
// time-out; false when it did not (or the thread could not be started).
bool RunWorker(Clock& clock, std::function<void()> job, Millis timeout);

// Called from code that a worker runs when it is about to block until someone else releases it
// (a simulated device told to hang). Does nothing outside a worker.
void ParkCurrentWorker();
void UnparkCurrentWorker();

// Number of worker threads still running (the ones that outlived their caller included).
int LiveWorkers();
// Blocks until every worker thread has ended; for tests and shutdown.
void WaitForWorkers();

}  // namespace platform
