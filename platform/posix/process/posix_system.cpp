#include "platform/posix/process/posix_system.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/posix/errno_table.h"
#include "platform/posix/paths/host_path_resolver.h"
#include "platform/posix/paths/host_paths.h"
#include "platform/posix/process/install_layout.h"
#include "platform/posix/unique_fd.h"
#include "platform/quiet_thread.h"

extern char** environ;

namespace mivex {

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

namespace {

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  struct passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

// $VARIABLE/mivex when the variable holds an absolute path, else ~/fallback/mivex.
std::string UserDirectory(const char* variable, const char* fallback) {
  const char* base = std::getenv(variable);
  std::string directory =
      base != nullptr && base[0] == '/' ? base : HostJoin(HomeDirectory(), fallback);
  return HostJoin(directory, "mivex");
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

class PosixSystem : public System {
 public:
  PosixSystem(const DriveTable& table, std::string executablePath)
      : table_(table), resolver_(table), executablePath_(std::move(executablePath)) {
    if (executablePath_.empty()) {
      std::string found = ExecutablePath();
      executablePath_ = found.empty() ? std::string(1, '/') : std::move(found);
    }
  }

  std::string ProgramDirectory() override {
    std::string directory = ParentOf(executablePath_);
    if (IsInstalledProgramDirectory(directory)) {
      directory = UserDirectory("XDG_STATE_HOME", ".local/state");
      MakeHostDirectories(directory);
    }
    return InModel(directory);
  }

  std::string ExecutableDirectory() override { return InModel(ParentOf(executablePath_)); }

  std::string DataDirectory() override {
    return InModel(InstalledDataDirectory(ParentOf(executablePath_)));
  }

  std::string WindowsDirectory() override {
    std::string directory = UserDirectory("XDG_CONFIG_HOME", ".config");
    MakeHostDirectories(directory);
    return InModel(directory);
  }

  std::string CurrentDirectory() override {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) != nullptr) {
      if (auto model = table_.ToModelPath(buffer)) return *model;
    }
    return "C:\\";
  }

  std::string WorkingDirectory() override {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
  }

  InstanceLock AcquireInstanceLock(std::string* problem) override {
    if (lock_) return InstanceLock::kTaken;
    std::string directory;
    UniqueFd handle = LockDirectory(&directory);
    const std::string path = HostJoin(directory, "mivex.lock");
    if (!handle) {
      *problem = path + ": " + std::strerror(errno);
      return InstanceLock::kUnavailable;
    }
    UniqueFd descriptor(
        openat(handle.get(), "mivex.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!descriptor) {
      *problem = path + ": " + std::strerror(errno);
      return InstanceLock::kUnavailable;
    }
    struct stat status;
    if (fstat(descriptor.get(), &status) != 0 || status.st_uid != geteuid()) {
      // A lock file of another user's would let that user stop every run of ours.
      *problem = path + ": not a file of this user";
      return InstanceLock::kUnavailable;
    }
    if (flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
      const int failure = errno;
      if (failure == EWOULDBLOCK) return InstanceLock::kHeldByAnother;
      *problem = path + ": " + std::strerror(failure);
      return InstanceLock::kUnavailable;
    }
    lock_ = std::move(descriptor);
    return InstanceLock::kTaken;
  }

  // The directory for the lock file, open, and its path in *path; an empty handle (errno
  // set) when there is none to be had.
  static UniqueFd LockDirectory(std::string* path) {
    struct stat status;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && StatHostPath(runtime, &status) == 0 &&
        S_ISDIR(status.st_mode)) {
      *path = runtime;
      return OpenHostDirectory(*path);
    }
    // Without XDG_RUNTIME_DIR (a cron job, say) the user's runtime directory is still
    // the one a desktop session uses, so both runs meet at the same lock.
    const std::string user = std::to_string(geteuid());
    *path = "/run/user/" + user;
    if (LstatHostPath(*path, &status) == 0 && S_ISDIR(status.st_mode) &&
        status.st_uid == geteuid()) {
      return OpenHostDirectory(*path);
    }
    // Always /tmp, whatever TMPDIR says, so that every run of the user meets there.
    *path = "/tmp/mivex-" + user;
    if (UniqueFd own = OwnPrivateDirectory("/tmp", "mivex-" + user)) return own;
    // Another user made it first (or put a link there): a directory of our own serves,
    // the same for every run of this user, and never one that another may change.
    *path = UserDirectory("XDG_STATE_HOME", ".local/state");
    MakeHostDirectories(*path);
    return OpenHostDirectory(*path);
  }

  // name in the directory base, made when missing: open when it is a directory (not a
  // link) of this user, then given mode 0700; else an empty handle.
  static UniqueFd OwnPrivateDirectory(const std::string& base, const std::string& name) {
    UniqueFd parent = OpenHostDirectory(base);
    if (!parent) return parent;
    mkdirat(parent.get(), name.c_str(), 0700);
    UniqueFd own(
        openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!own || fstat(own.get(), &status) != 0 || status.st_uid != geteuid()) {
      errno = EACCES;
      return {};
    }
    // Ours: whatever mode it had, nobody else may put a lock file of theirs in it.
    if ((status.st_mode & 07777) != 0700 && fchmod(own.get(), 0700) != 0) return {};
    return own;
  }

  ErrorCode StartProgram(std::string_view commandLine, int) override {
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty() || words[0].empty()) return ERR_BAD_FILE_NAME;
    std::string program = words[0];
    if (program.size() >= 2 && program[1] == ':') {
      ResolvedPath resolved;
      if (ErrorCode error = resolver_.Resolve(program, Lookup::kExisting, &resolved);
          error != ERR_NONE) {
        return error;
      }
      program = resolved.host;
    }
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program must not hold the pipes of whoever started us, nor write between
    // our message boxes.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    int failure =
        posix_spawnp(&child, program.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) return ErrorFromErrno(failure);
    // The program runs on its own; its exit status is collected so that no zombie stays.
    std::thread reaper;
    if (StartQuietThread(
            [child] {
              int status = 0;
              while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
              }
            },
            &reaper)) {
      reaper.detach();
    }
    // Without a thread (a process limit) the child is collected when this program ends.
    return ERR_NONE;
  }

  void Beep() override {
    const UniqueFd terminal = OpenHostFile("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (!terminal) return;
    ssize_t ignored = write(terminal.get(), "\a", 1);
    (void)ignored;
  }

  LocalDateTime Now() override {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
  }

  int64_t MonotonicMilliseconds() override {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  }

  char DateSeparator() override { return '/'; }
  char TimeSeparator() override { return ':'; }

 private:
  std::string InModel(const std::string& hostDirectory) const {
    if (auto model = table_.ToModelPath(hostDirectory)) {
      if (model->size() > 3 && model->back() == '\\') model->pop_back();
      return *model;
    }
    return hostDirectory;
  }

  DriveTable table_;
  HostPathResolver resolver_;
  std::string executablePath_;
  UniqueFd lock_;
};

}  // namespace

std::unique_ptr<System> MakePosixSystem(const DriveTable& table, std::string executablePath) {
  return std::make_unique<PosixSystem>(table, std::move(executablePath));
}

}  // namespace mivex
