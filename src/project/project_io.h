#pragma once

#include <string>

#include "base/progress.h"
#include "frames/document.h"
#include "project/group_key_file.h"

namespace kelvaro {

enum class SaveOutcome { Saved, Cancelled, Failed };

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Saved;
    std::string message;  // what the user is told when the project could not be saved
};

// Writes every frame into the chosen file (".kvr" added where the name lacks it). The previous
// file survives any failure; only a complete save marks the project saved.
[[nodiscard]] SaveResult saveProjectTo(Document& doc, const std::string& chosen);

enum class LoadOutcome { Loaded, Missing, Refused, Cancelled };

struct LoadResult {
    LoadOutcome outcome = LoadOutcome::Loaded;
    std::string message;  // what the user is told when the file is not loaded
};

// Replaces the whole animation by the frames of the file at `path`. Unreadable files, files
// without a group and files too large for memory are Refused, a name that names nothing is
// Missing, each with its message; the project is replaced only once every frame is read, and a
// load the user stops through `progress` (Cancelled) leaves it as it was.
[[nodiscard]] LoadResult loadProjectFrom(Document& doc, const std::string& path,
                                         const ProgressSink& progress = {});

// The frames of a project file, with every check and refusal of a load, each frame reported to
// `progress`. `poses` is replaced only when the whole file was read.
[[nodiscard]] LoadResult readProjectPoses(const std::string& path, FrameList& poses,
                                          const ProgressSink& progress = {});

// *walk* becomes *walk.kvr*; a name ending in ".kvr" in any case is kept.
[[nodiscard]] std::string withProjectExtension(std::string path);

// The text of a project: one group per frame, 77 keys each.
[[nodiscard]] GroupKeyFile projectDocument(const FrameList& frames);

// Reads the frames of the parsed file into `frames` (their bones), each reported to `progress`;
// false when it was told to stop.
[[nodiscard]] bool readProjectFrames(GroupKeyFile& file, FrameList& frames,
                                     const ProgressRun& progress);
void readProjectFrames(GroupKeyFile& file, FrameList& frames);

}  // namespace kelvaro
