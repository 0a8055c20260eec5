// Whole files read and replaced safely: reads that never block on a FIFO or a
// device, and the one atomic replacement every written file goes through.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

struct stat;

namespace orn::platform {

enum class FileRead {
  kRead,        // out holds the whole file
  kMissing,     // the path names nothing (or a folder on the way is missing)
  kNotRegular,  // a folder, FIFO, socket or device: refused before any read
  kTooLarge,    // longer than the caller's limit
  kFailed,      // no permission, or the read itself failed
};

// Reads a regular file whole, at most maxBytes. The file is opened without
// blocking and checked on the open descriptor, so a FIFO or a device put in
// its place can neither hang the program nor stream into it. When info is
// given and the path names a regular file, it receives that file's status.
FileRead ReadRegularFile(const std::string& path, std::string& out,
                         size_t maxBytes = static_cast<size_t>(64) << 20,
                         struct stat* info = nullptr);

// The file that writing to path really replaces: symbolic links are followed
// (a dangling link gives its missing target, which is then created). False
// when the result exists and is not a regular file (a device node, a FIFO, a
// socket, a folder), for a loop of links, and when the path cannot be looked
// at; such a target is refused rather than replaced by a regular file.
bool ResolveWriteTarget(const std::string& path, std::string& target);

// Replaces the file at path with contents so that readers see either the old
// or the new file, never a mix: a uniquely named temporary file in the same
// folder is written, flushed to disk and renamed over the old one, then the
// folder is flushed. The path goes through ResolveWriteTarget first, so a link
// stays a link and its target gets the new contents, and anything but a
// regular file or a missing one is refused untouched. An existing file's
// permission bits (and owner, where allowed) are kept; a new file gets
// newFileMode (0666 unless given) less the umask. Stale temporary files of the same target, left by
// a writer that was killed, are removed first (RemoveStaleTemporaryFiles). On failure returns
// false, the old file is untouched and no temporary file is left.
bool ReplaceFileAtomically(const std::string& path, std::string_view contents,
                           mode_t newFileMode = 0666);
// The same with the contents written by write to the temporary file's
// descriptor as they come (a long export in constant memory); false from
// write fails the replacement and leaves the old file untouched.
bool ReplaceFileAtomically(const std::string& path, const std::function<bool(int fd)>& write,
                           mode_t newFileMode = 0666);

// The prefix of every temporary file name ReplaceFileAtomically uses for
// target (a path after ResolveWriteTarget): "FOLDER/.NAME.tmp."; the rest of
// a name is "PID.COUNTER.STAMP", each in lowercase hexadecimal, PID being the
// writer's process id.
std::string TemporaryFilePrefix(const std::string& target);

// Removes the temporary files of target's naming whose writer is gone: the
// process named in the file name no longer exists, or the file is more than
// a day old (a write lasts seconds, so its process id has been reused). The
// files of a live writer, this process's own included, and every file of any
// other naming are left alone. Returns how many were removed.
size_t RemoveStaleTemporaryFiles(const std::string& target);

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);

// Writes all of data to fd, going on after interrupted and short writes.
bool WriteAll(int fd, std::string_view data);

// Flushes the folder that holds path, so that a file created, renamed or
// removed there lasts a power loss; a folder that cannot be flushed is left.
void FlushFolderOf(const std::string& path);

}  // namespace orn::platform
