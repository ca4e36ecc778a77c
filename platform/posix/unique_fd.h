// The owners of the host's file descriptors: one that closes its descriptor when it goes,
// and one that several may hold, closed when the last of them lets it go.
#pragma once

#include <errno.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace mivex {

// One open file descriptor, closed when its owner goes. Closing keeps errno, so that an
// owner replaced or dropped after a failed call still tells why the call failed.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int descriptor) noexcept : descriptor_(descriptor) {}
  UniqueFd(UniqueFd&& other) noexcept : descriptor_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return descriptor_; }
  explicit operator bool() const { return descriptor_ >= 0; }

  // The descriptor, which the caller owns from now on.
  [[nodiscard]] int Release() noexcept { return std::exchange(descriptor_, -1); }
  // Closes what it holds and takes descriptor instead.
  void Reset(int descriptor = -1) noexcept {
    if (descriptor_ >= 0) {
      const int failure = errno;
      ::close(descriptor_);
      errno = failure;
    }
    descriptor_ = descriptor;
  }
  // Closes it now and says how that went: 0 or an errno value. An interrupted close has
  // closed the descriptor all the same (close(2) on Linux), so it counts as done.
  int Close() noexcept {
    if (descriptor_ < 0) return 0;
    const int result = ::close(std::exchange(descriptor_, -1));
    return result == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int descriptor_ = -1;
};

// A descriptor that several may hold at once: it stays open while any holder keeps it,
// whatever the one who handed it out does meanwhile.
class SharedFd {
 public:
  SharedFd() = default;
  explicit SharedFd(UniqueFd descriptor)
      : held_(descriptor ? std::make_shared<const UniqueFd>(std::move(descriptor)) : nullptr) {}

  int get() const { return held_ ? held_->get() : -1; }
  explicit operator bool() const { return held_ != nullptr; }

 private:
  std::shared_ptr<const UniqueFd> held_;
};

}  // namespace mivex
