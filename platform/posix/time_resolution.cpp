#include "platform/posix/time_resolution.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/file_times.h"
#include "platform/posix/copy/pending_file.h"
#include "platform/posix/paths/host_path_resolver.h"

namespace mivex {

namespace {

// The steps file systems are known to keep times in, finest first: ext4 and tmpfs
// 1 ns, NTFS 100 ns, exFAT 10 ms, 128-byte ext4 inodes and SFTP 1 s, FAT 2 s.
constexpr int64_t kMicro = 1'000, kMilli = 1'000'000, kSecond = kNanosecondsPerSecond;
constexpr int64_t kSteps[] = {1,      10,          100,          kMicro,  10 * kMicro, 100 * kMicro,
                              kMilli, 10 * kMilli, 100 * kMilli, kSecond, 2 * kSecond};

// Odd seconds and odd nanoseconds, one second apart: a 1-second file system that rounds
// up turns the first into an even second, as FAT would, but not the second too.
constexpr FileTime kProbeTimes[] = {{1'234'567'891, 123'456'789}, {1'234'567'892, 123'456'789}};

// Whether kept is set rounded down or up to a multiple of step (set lies in the era
// of kProbeTimes, so its nanoseconds since the epoch fit).
bool RoundsTo(FileTime set, FileTime kept, int64_t step) {
  int64_t total = set.seconds * kNanosecondsPerSecond + set.nanoseconds;
  int64_t offset = TimeDifference(kept, set);
  int64_t down = -(total % step);
  return offset == down || offset == (down == 0 ? 0 : down + step);
}

// Whether time is a whole multiple of step, one of kSteps (those below a second divide it).
bool IsMultipleOf(FileTime time, int64_t step) {
  if (step < kSecond) return time.nanoseconds % step == 0;
  return time.nanoseconds == 0 && time.seconds % (step / kSecond) == 0;
}

int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

// The step of the clock the kernel stamps files with; it may lag the fine clock by one.
int64_t KernelTick() {
  struct timespec tick {};
  if (clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) return 10 * kMilli;
  return std::max<int64_t>(Nanoseconds(tick), 1);
}

}  // namespace

int64_t UntilSettled(const struct stat& status, int64_t resolution) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t tick = KernelTick();
  const int64_t step = std::max<int64_t>(resolution, 1);
  const FileTime clock{now.tv_sec, static_cast<int32_t>(now.tv_nsec)};
  int64_t age =
      TimeDifference(clock, {status.st_ctim.tv_sec, static_cast<int32_t>(status.st_ctim.tv_nsec)});
  // Where the change time is not the kernel's own (FAT keeps none), a fresh modification
  // time tells a recent write too; one set ahead of the clock tells nothing.
  const int64_t sinceModified =
      TimeDifference(clock, {status.st_mtim.tv_sec, static_cast<int32_t>(status.st_mtim.tv_nsec)});
  if (sinceModified >= -tick) age = std::min(age, std::max<int64_t>(sinceModified, 0));
  return std::clamp<int64_t>(step + tick - age, 0, step + 2 * tick);
}

bool SameStatus(const struct stat& a, const struct stat& b) {
  // A name added or removed changes the change time too, with the number of names.
  const bool sameChange =
      (a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec) ||
      a.st_nlink != b.st_nlink;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         sameChange;
}

bool WaitUntilSettled(int descriptor, struct stat* status, int64_t resolution) {
  const int64_t wait = UntilSettled(*status, resolution);
  if (wait == 0) return true;
  struct timespec pause {
    static_cast<time_t>(wait / kNanosecondsPerSecond),
        static_cast<long>(wait % kNanosecondsPerSecond)
  };
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
  struct stat now;
  return fstat(descriptor, &now) == 0 && SameStatus(now, *status);
}

int64_t ResolutionFromReadBack(const std::vector<FileTime>& set,
                               const std::vector<FileTime>& kept) {
  int64_t resolution = 1;
  for (size_t i = 0; i < set.size() && i < kept.size(); ++i) {
    const int64_t* step =
        std::find_if(std::begin(kSteps), std::end(kSteps),
                     [&](int64_t candidate) { return RoundsTo(set[i], kept[i], candidate); });
    if (step == std::end(kSteps)) return 0;
    resolution = std::max(resolution, *step);
  }
  return resolution;
}

int64_t ProbeTimeResolution(int directory) {
  if (directory < 0) return 0;
  // An unnamed file where the file system has them: nothing to see, nothing left behind,
  // and the directory keeps its time. Elsewhere a named file of ours, removed at once.
  std::string named;
  UniqueFd descriptor(openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!descriptor) {
    static std::atomic<unsigned> serial{0};
    // A temporary name of this run's, so that one a killed run left goes with the rest.
    named = IncompleteCopyName("time-probe." + std::to_string(serial++));
    descriptor.Reset(openat(directory, named.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!descriptor) return 0;
  }
  std::vector<FileTime> set(std::begin(kProbeTimes), std::end(kProbeTimes));
  std::vector<FileTime> kept;
  for (const FileTime& time : set) {
    struct timespec times[2] = {{time.seconds, time.nanoseconds}, {time.seconds, time.nanoseconds}};
    struct stat status;
    if (futimens(descriptor.get(), times) != 0 || fstat(descriptor.get(), &status) != 0) break;
    kept.push_back({status.st_mtim.tv_sec, static_cast<int32_t>(status.st_mtim.tv_nsec)});
  }
  descriptor.Reset();
  if (!named.empty()) unlinkat(directory, named.c_str(), 0);
  return kept.size() == set.size() ? ResolutionFromReadBack(set, kept) : 0;
}

int64_t InferTimeResolution(int directory) {
  constexpr long kMsdosMagic = 0x4d44, kExfatMagic = 0x2011bab0;
  constexpr size_t kEntries = 64;
  if (directory < 0) return 0;
  struct statfs disk;
  if (fstatfs(directory, &disk) == 0) {
    if (disk.f_type == kMsdosMagic) return 2 * kSecond;
    if (disk.f_type == kExfatMagic) return 10 * kMilli;
  }
  UniqueFd descriptor(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!descriptor) return 0;
  std::vector<FileTime> times;
  auto add = [&](const struct stat& status) {
    times.push_back({status.st_mtim.tv_sec, static_cast<int32_t>(status.st_mtim.tv_nsec)});
    times.push_back({status.st_ctim.tv_sec, static_cast<int32_t>(status.st_ctim.tv_nsec)});
  };
  struct stat status;
  if (fstat(descriptor.get(), &status) == 0) add(status);
  if (DIR* stream = fdopendir(descriptor.get())) {
    (void)descriptor.Release();  // the stream's from now on
    while (struct dirent* entry = readdir(stream)) {
      if (times.size() >= 2 * kEntries) break;
      if (entry->d_name[0] == '.' &&
          (entry->d_name[1] == '\0' || (entry->d_name[1] == '.' && entry->d_name[2] == '\0'))) {
        continue;
      }
      if (fstatat(dirfd(stream), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) add(status);
    }
    closedir(stream);
  }
  if (times.empty()) return 0;
  // The coarsest known step that every time kept is a whole multiple of; two seconds
  // are FAT's alone, and a few even seconds by chance do not make a disk FAT.
  int64_t resolution = 1;
  for (int64_t step : kSteps) {
    if (step > kSecond) break;
    if (std::all_of(times.begin(), times.end(),
                    [&](const FileTime& time) { return IsMultipleOf(time, step); })) {
      resolution = step;
    }
  }
  return resolution;
}

int64_t TimeResolutions::Of(dev_t device, const std::string& directory) {
  // A read-only file system fails every probe: a few tries, never one per file.
  constexpr int kAttempts = 3;
  auto known = std::find_if(known_.begin(), known_.end(),
                            [&](const Known& entry) { return entry.device == device; });
  if (known == known_.end()) known = known_.insert(known_.end(), {device, 0, 0, {}});
  if (known->resolution == 0 && known->attempts < kAttempts && known->lastTried != directory) {
    ++known->attempts;
    known->lastTried = directory;
    const SharedFd descriptor = descriptorOf_(directory);
    known->resolution = probes_ == DiskProbes::kMayWrite ? ProbeTimeResolution(descriptor.get())
                                                         : InferTimeResolution(descriptor.get());
  }
  return known->resolution > 0 ? known->resolution : 1;
}

}  // namespace mivex
