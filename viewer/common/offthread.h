// Work that takes this thread too long to do while its windows must go on answering.
#pragma once

#include <functional>

// Runs work on a thread of its own while this thread goes on handling its events (paints,
// timers, the window system's pings; the user's input waits until the work is done), and
// returns when the work is done; an exception from it passes to the caller. Work must
// touch nothing that the events handled meanwhile touch. Without an application object, or
// on another thread than the application's, the work runs right here.
void RunWhileAnswering(const std::function<void()>& work);
