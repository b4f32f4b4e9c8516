#pragma once

#include <string>

#include "frames/document.h"
#include "project/group_key_file.h"

namespace kelvaro {

enum class SaveOutcome { Saved, Cancelled, Failed };

// Asks for a file and writes every frame into it. The previous file survives any failure,
// which is shown to the user; only a complete save marks the project saved.
SaveOutcome saveProject(Document& doc);

// Asks for a file and replaces the whole animation by its frames. Unreadable files, files
// without a group and files too large for memory are refused with a message; the project is
// replaced only once the whole file has been read. A cancelled dialog is Cancelled.
enum class LoadOutcome { Loaded, Missing, Refused, Cancelled };
LoadOutcome loadProject(Document& doc);

struct LoadResult {
    LoadOutcome outcome = LoadOutcome::Loaded;
    std::string message;  // what the user is told when the file is not loaded
};

// "Projekt laden" once the file is chosen: every rule and refusal, each refusal shown in a box.
// A name that names nothing is not shown (the open dialog lets one through), only returned.
LoadResult loadProjectFrom(Document& doc, const std::string& path);

// The frames of a project file, poses only, with every check and refusal of "Projekt laden"
// (each refusal shown in a box): for work that draws each frame as it goes. `poses` is replaced
// only when the whole file was read.
LoadResult readProjectPoses(const std::string& path, FrameList& poses);

// *walk* becomes *walk.kvr*; a name ending in ".kvr" in any case is kept.
[[nodiscard]] std::string withProjectExtension(std::string path);

// The text of a project: one group per frame, 77 keys each.
[[nodiscard]] GroupKeyFile projectDocument(const FrameList& frames);

// Reads the frames of the parsed file into `frames` (bones only, no images).
void readProjectFrames(GroupKeyFile& file, FrameList& frames);

}  // namespace kelvaro
