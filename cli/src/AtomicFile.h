// A file replaced whole: written under a temporary name in its own directory, then renamed over
// it, so that a reader (node_exporter's textfile collector, a backup) finds the old file or the
// new one, never half of one. The temporary name ends in neither the file's nor any extension a
// collector reads ("FILE.tmp…").
#pragma once

#include <string>

// Writes `content` as the file `path`, readable by every user (a collector runs as its own);
// a link at `path` is replaced, never followed. "" when done, else the system's reason; the
// temporary file is gone either way.
std::string ReplaceFileWhole(const std::string& path, const std::string& content);
