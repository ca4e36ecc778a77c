// The copy of one regular file into its destination directory: its contents written
// into a file of ours seen under no name, finished (times, permissions, metadata,
// flushed and read back as asked) and only then put under its name.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/posix/copy/copy_ahead.h"
#include "platform/posix/copy/copy_metadata.h"
#include "platform/posix/copy/pending_file.h"
#include "platform/posix/paths/host_path_resolver.h"
#include "platform/posix/unique_fd.h"

namespace mivex {

// Where a name is reached: relative to the open descriptor of its directory.
struct EntryIn {
  int directory;
  const char* name;
};

// Whether the source opened as opened changed since: its length or times, or another
// file now stands under its name. The file under the name is the one opened when its
// identity is the same, so one lookup tells both.
bool SourceChanged(const struct stat& opened, const EntryIn& origin);

// Where a copy is named: the entry found at the destination, the name the copy takes,
// its directory open as descriptor, and whether the copy replaces an existing file.
struct CopyDestination {
  const ResolvedPath& to;
  const std::string& name;
  int directory;
  bool exists;
};

// What a copy needs of the file system it copies in, kept there from one copy to the
// next: its directories, the copies and files it makes ahead, what it knows of its disks.
class CopierHost {
 public:
  virtual HostPathResolver& Resolver() = 0;
  // An errno value after a lookup in parentHost, as an error number of the program.
  virtual ErrorCode ErrorAt(int error, const std::string& parentHost) = 0;
  // The first copy into a directory removes what killed runs left there.
  virtual void ClearDeadCopies(const std::string& directoryHost, int directory) = 0;
  // The first copy of a planned directory starts the copies of the files after it.
  virtual void StartPlannedCopies(const ResolvedPath& from, const ResolvedPath& to,
                                  int sourceDirectory, int targetDirectory) = 0;
  // The copy of from made ahead into to's directory, when it serves for these options.
  virtual bool TakeMadeAhead(const ResolvedPath& from, const ResolvedPath& to,
                             const CopyOptions& options, CopyMadeAhead* made) = 0;
  // Lets every copy held ahead go: whether there were any (a full disk may have room now).
  virtual bool DropCopiesAhead() = 0;
  // Whether a copy of this durability into directory (on device) is flushed on its own.
  virtual bool FlushedEach(CopyDurability durability, int directory, dev_t device) = 0;
  // The time step of the file system device, one of whose directories is directoryHost.
  virtual int64_t TimeResolution(dev_t device, const std::string& directoryHost) = 0;
  // Whether a reflink may still work between the two directories, cleared when it does not.
  virtual bool* MayClone(const std::string& sourceHost, const std::string& targetHost) = 0;
  // The file of ours, open for writing, that a copy to destination is written into.
  virtual ErrorCode MakePending(const CopyDestination& destination, mode_t mode,
                                const CopyOptions& options, PendingFile* pending) = 0;
  // What a new file in destination's directory has from the start; null when not known.
  virtual const NewFileDefaults* NewFileDefaultsIn(const CopyDestination& destination) = 0;
  // Who is told of each copy before it is read back; null: nobody.
  virtual const ReadBackObserver* BeforeReadBack() = 0;
  // The bookkeeping of a copy named: durable as options ask, remembered as the copy of
  // the source found as status, and told what it could not be given (notKept).
  virtual void NoteFileCopied(const CopyDestination& destination, const FileIdentity& copy,
                              const struct stat& status, const CopyOptions& options,
                              unsigned notKept) = 0;

 protected:
  ~CopierHost() = default;
};

// One copy of the regular file from to the name destination.name, both as looked up a
// moment ago: used once.
class FileCopier {
 public:
  FileCopier(CopierHost& host, const ResolvedPath& from, const CopyDestination& destination,
             const CopyOptions& options)
      : host_(host), from_(from), destination_(destination), options_(options) {}

  // ERR_NONE once the destination's name holds the copy. Otherwise the name holds what
  // it held, and nothing of the copy is left.
  ErrorCode Copy();

 private:
  // Opens the directories of both ends, held for as long as the copy takes.
  ErrorCode HoldDirectories();
  // The copy made ahead, named: nothing when there is none that serves, or when the disk
  // was full and has room now that the copies held ahead are gone.
  std::optional<ErrorCode> NameCopyMadeAhead();
  // Opens the source and waits until it has settled, found as status_.
  ErrorCode OpenSource();
  // Writes the copy and names it; once more when the copies held ahead took the room.
  ErrorCode WriteAndName();
  // One try of WriteAndName: the errno value of the failure, or 0 once named.
  // *verdict gives a copy that must not be named for another reason.
  int WriteOnce(PendingFile* pending, ErrorCode* verdict, unsigned* notKept);
  // The way out of every copy that came to be named: failure, or the bookkeeping of the
  // copy pending of the source found as status.
  ErrorCode Named(int failure, const PendingFile& pending, const struct stat& status,
                  unsigned notKept);

  CopierHost& host_;
  const ResolvedPath& from_;
  CopyDestination destination_;
  const CopyOptions& options_;
  SharedFd sourceDirectory_, targetDirectory_;
  dev_t targetDevice_ = 0;
  UniqueFd input_;
  struct stat status_ {};  // the source as opened
};

}  // namespace mivex
