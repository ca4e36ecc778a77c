// Copies made ahead of the walk on a few helper threads: while the walk decides about
// one file, the next ones are already copied into unnamed files (O_TMPFILE) in their
// destination directory, with their times and permission bits. The walk then only
// takes each one and gives it its name, in its own order and after its own checks.
// A copy made ahead is never seen under a name before it is taken, and whatever is not
// taken is closed, which leaves nothing behind.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/posix/copy/copy_metadata.h"
#include "platform/posix/copy/copy_verification.h"
#include "platform/posix/process/thread_safety.h"
#include "platform/posix/unique_fd.h"

namespace mivex {

// One directory's worth of copies the walk expects to make, in its order.
struct CopyAheadJob {
  std::string sourceHost;  // the host directories, as the resolver names them
  UniqueFd source;         // owned by the job from now on
  UniqueFd destination;    // likewise
  dev_t destinationDevice = 0;
  ino_t destinationInode = 0;
  std::vector<std::string> names;
  // Times within this step of each other are the same time (the coarser file system's).
  int64_t timeResolution = 1;
  bool flush = false;   // fdatasync each copy, as a move needs
  bool verify = false;  // read each copy back and compare it
  // Told of each copy before it is read back; null: nobody. Outlives the job.
  const ReadBackObserver* beforeReadBack = nullptr;
  bool onlyOverExisting = false;  // no copy where the destination has no such name
  bool skipEmpty = false;         // files of no length are not copied ahead
  // What a new file in destination has from the start, when known.
  bool freshKnown = false;
  NewFileDefaults fresh;
  // The destination was made empty for this walk: none of the names ahead is there but
  // what another program put there since, which the walk's own lookup finds. They are
  // not looked up again.
  bool destinationNew = false;
};

// A copy made ahead, handed to the walk: an unnamed file open for writing.
struct CopyMadeAhead {
  UniqueFd descriptor;    // an unnamed file goes with its last descriptor
  struct stat made {};    // the copy's own status (its identity)
  struct stat opened {};  // the source as it was opened
  bool flushed = false;
  bool verified = false;
  unsigned notKept = 0;  // KEEPS_ bits the copy could not be given
};

class CopyAhead {
 public:
  // The largest file copied ahead: a larger one is copied by the walk itself, in
  // pieces that show its progress and let a Cancel stop it.
  // Small enough that a drop, which waits for the copies being made, is quick.
  static constexpr int64_t kLargestFile = 2 << 20;
  // How far the helpers run ahead of the walk: names looked at, copies held, bytes held.
  static constexpr size_t kNamesAhead = 256;
  static constexpr size_t kCopiesHeld = 64;
  static constexpr int64_t kBytesHeld = 64 << 20;

  // threads: 0 for a few, sized to the machine. No thread starts before the first job.
  explicit CopyAhead(unsigned threads = 0);
  ~CopyAhead();
  CopyAhead(const CopyAhead&) = delete;
  CopyAhead& operator=(const CopyAhead&) = delete;

  // Everything but the helpers' own work is called on the walk's thread alone.

  // Starts on a job from its name first (those before it are the walk's), after
  // discarding the previous job and all it made.
  void Start(CopyAheadJob job, size_t first = 0);
  // Discards the job and every copy not taken, and waits for those being made to go:
  // after an error, a cancel, the end of a directory. Returns whether there was a job,
  // whose copies may have held room until now (a disk that is full may have room now).
  bool Drop();

  // Whether the job is copying into the destination directory (device, inode) now.
  bool Covers(dev_t device, ino_t inode);
  // The walk has come to name in the source directory: the helpers may look further.
  void Reached(const std::string& sourceHost, const std::string& name);
  // The copy of name made ahead: false when there is none (not looked at, being made,
  // not to be copied, or it failed), and then none will be handed out.
  bool Take(const std::string& sourceHost, const std::string& name, dev_t device, ino_t inode,
            CopyMadeAhead* out);

  unsigned threads() const { return threads_; }
  // Waits until the helpers have made every copy they may make before the walk comes
  // further (for the tests).
  void Settle();

 private:
  // kAbandoned: being made, but the walk copied the file itself meanwhile.
  enum class Slot : unsigned char { kWaiting, kWorking, kAbandoned, kReady, kNone };
  void Work(std::stop_token token) EXCLUDES(mutex_);
  // The next name a helper may take, or false when it must wait.
  bool NextName(size_t* index) REQUIRES(mutex_);
  bool MayGoOn() REQUIRES(mutex_);  // whether a helper may take a name now
  // Where name stands in the job, looked for from the walk's place onwards.
  bool Find(const std::string& sourceHost, const std::string& name, size_t* index) const;
  void MakeCopy(const CopyAheadJob& job, uint64_t generation, size_t index, std::stop_token token,
                CopyMadeAhead* out, bool* stop) EXCLUDES(mutex_);
  // Waits on a helper for a source to settle: false when its copy is no longer wanted.
  bool Pause(uint64_t generation, size_t index, int64_t nanoseconds, std::stop_token token)
      EXCLUDES(mutex_);

  const unsigned threads_;
  bool noMoreThreads_ = false;
  // The job as the walk's thread sees it: only that thread changes it, and reads it
  // without the lock.
  std::shared_ptr<const CopyAheadJob> walkJob_;

  Mutex mutex_;
  std::condition_variable_any work_;   // a helper may go on
  std::condition_variable_any idle_;   // no helper is making a copy
  std::condition_variable_any pause_;  // a copy a helper waits to begin may no longer be wanted
  // The job and its state, replaced as a whole. A helper still busy with an older job
  // holds it open until it is done, then finds its generation gone and discards what it
  // made.
  uint64_t generation_ GUARDED_BY(mutex_) = 0;
  std::shared_ptr<const CopyAheadJob> job_ GUARDED_BY(mutex_);
  std::vector<Slot> slots_ GUARDED_BY(mutex_);
  std::unordered_map<size_t, CopyMadeAhead> made_ GUARDED_BY(mutex_);
  size_t next_ GUARDED_BY(mutex_) = 0;  // the first name no helper has looked at
  std::atomic<size_t> reached_{0};      // one past the latest name the walk came to
  // A helper waits for the walk to come further: the walk must wake it.
  std::atomic<bool> waitingForWalk_{false};
  int64_t bytesHeld_ GUARDED_BY(mutex_) = 0;
  bool stopped_ GUARDED_BY(mutex_) = false;  // the destination is full, or takes no unnamed files
  int working_ GUARDED_BY(mutex_) = 0;       // helpers making a copy now
  bool waitingForRoom_ GUARDED_BY(mutex_) = false;  // a helper waits for the walk to take a copy
  std::atomic<bool> mayClone_{true};
  // Last, so that the helpers are stopped and joined before what they use goes.
  std::vector<std::jthread> workers_;
};

}  // namespace mivex
