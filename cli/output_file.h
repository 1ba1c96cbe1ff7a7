// A result file written whole or not at all.
//
// The bytes go to a new file beside the target (same folder, a unique hidden
// name, created exclusively with the permissions a new file gets, or the
// existing target's), are flushed to the disk, and the new file is renamed
// over the target only once all of that succeeded. So an earlier file stays
// as it was when a run is refused, runs out of memory, fails to write or is
// interrupted, and of two runs writing the same file at once one whole
// result is left. A symbolic link is followed: the link stays and the file
// it names is replaced. A target that is not a regular file (a terminal,
// /dev/null, a named pipe, /dev/stdout) is written in place, as a shell's
// redirection would.
//
// Make the bytes first and call writeOutputFile last: no temporary file
// exists while a long computation runs, so an interrupt then leaves nothing
// behind; while the temporary exists, interrupts and termination requests
// wait until it is renamed or removed.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace ornivel_cli {

// Whether a file can be written at path, checked before a long computation
// so that a user hears at once: false with a message naming path and what
// is wrong (the folder is missing or not writable, path is a folder). The
// writing checks again.
bool checkOutputFile(const std::string& path, std::string* problem);

// Writes bytes to path as described above; false with a message naming path
// when it could not, and then the earlier file is unchanged and no temporary
// is left.
bool writeOutputFile(const std::string& path, std::string_view bytes, std::string* problem);

// The result of a command: to the file outputPath as writeOutputFile writes
// it, or to out (standard output) when outputPath is empty or "-".
bool writeResult(const std::string& outputPath, std::string_view bytes, std::FILE* out,
                 std::string* problem);

// checkOutputFile for outputPath; true at once for standard output.
bool checkResultDestination(const std::string& outputPath, std::string* problem);

}  // namespace ornivel_cli
