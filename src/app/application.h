#pragma once

#include "app/app_state.h"
#include "platform/events.h"

namespace kelvaro {

// The program: start-up, the loop, shut-down. Always returns 0.
int runApplication();

// Builds the main window and the first frame and starts the strip thread. False when the main
// window cannot be opened; nothing else has happened then.
bool startApplication(AppState& state);

// One pass of the loop, waiting at most waitMs for an event. False once the program is to end.
bool runPass(AppState& state, int waitMs);

// Stops and joins the strip thread, closes the windows and frees every image.
void shutdownApplication(AppState& state);

void dispatchCommand(AppState& state, int command);
void dispatchGadgetEvent(AppState& state, const Event& event);

// Command 0 with its question about unsaved changes.
void newProjectCommand(AppState& state);

}  // namespace kelvaro
