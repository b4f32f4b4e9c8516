#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "platform/events.h"

namespace kelvaro {

// The program: start-up, the loop, shut-down. Always returns 0. A project path given on the
// command line is opened once the window stands.
int runApplication(const std::string& projectPath = {});

// Opens a project as "Projekt laden" does with that file chosen; a name that names nothing is
// refused with a message too, as the user typed it rather than picked it.
void openProjectFile(AppState& state, const std::string& path);

// Builds the main window and the first frame and starts the strip thread. False when the main
// window cannot be opened; nothing else has happened then.
[[nodiscard]] bool startApplication(AppState& state);

// One pass of the loop, waiting for an event until `deadline` on the platform's clock (none: until
// one comes). False once the program is to end.
[[nodiscard]] bool runPass(AppState& state, std::optional<std::int64_t> deadline);

// When the loop has to run a pass although no event came: while a bone is dragged (the pose
// follows the pointer) and when the playing preview's next step is due. None at rest: then
// nothing on the screen can change before the user does something.
[[nodiscard]] std::optional<std::int64_t> nextDeadline(const AppState& state);

// Stops and joins the strip thread, closes the windows and frees every image.
void shutdownApplication(AppState& state);

void dispatchCommand(AppState& state, int command);
void dispatchGadgetEvent(AppState& state, const Event& event);

// Command 0 with its question about unsaved changes.
void newProjectCommand(AppState& state);

}  // namespace kelvaro
