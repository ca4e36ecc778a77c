/*
 * Looks up the names of a directory listing in batches, ahead of a walk that asks for them one by
 * one. NoteListedNames starts a new round; Take then answers from a kept batch or runs a new one
 * from the asked name onward, in the asking directory and in its counterpart. Store keeps the
 * results for at most two directories, and Take hands each out once. Changes to a name must go
 * through Forget, or a batch could still answer with its old state.
 */
#include "platform/look_ahead.h"

#include <errno.h>

#include <algorithm>

namespace mivex {

void LookAhead::NoteListedNames(const std::string& directory,
                                const std::vector<std::string>& names) {
  listed_ = names;
  listedIndex_.clear();
  // With a duplicate name, emplace keeps the first position.
  for (size_t i = 0; i < listed_.size(); ++i) listedIndex_.emplace(listed_[i], i);
  listedDirectory_ = directory;
  partner_.clear();
  batches_.clear();
}

void LookAhead::Forget(const std::string& directory, const std::string& name) {
  for (Batch& batch : batches_) {
    if (batch.directory != directory) continue;
    auto entry = batch.entries.find(name);
    if (entry == batch.entries.end()) continue;
    // The count must follow the entries, since MissingAhead returns it without scanning.
    if (entry->second.error == ENOENT) --batch.missing;
    batch.entries.erase(entry);
  }
}

size_t LookAhead::MissingAhead(const std::string& directory) {
  Batch* batch = Fresh(directory, clock_());
  return batch == nullptr ? 0 : batch->missing;
}

LookAhead::Batch* LookAhead::Fresh(const std::string& directory, int64_t now) {
  for (Batch& batch : batches_) {
    if (batch.directory == directory && now - batch.readyAt <= kFreshMilliseconds) return &batch;
  }
  return nullptr;
}

void LookAhead::Store(const std::string& directory, int64_t readyAt, size_t begin,
                      const std::vector<StatResult>& results, size_t skip) {
  auto batch = std::find_if(batches_.begin(), batches_.end(),
                            [&](const Batch& b) { return b.directory == directory; });
  if (batch == batches_.end()) {
    // The front batch is the one added first; refilling a batch does not move it.
    if (batches_.size() >= 2) batches_.erase(batches_.begin());
    batches_.push_back({directory, readyAt, {}});
    batch = batches_.end() - 1;
  }
  batch->readyAt = readyAt;
  batch->entries.clear();
  batch->missing = 0;
  for (size_t i = skip; i < results.size(); ++i) {
    // A name listed twice is stored once, so it must also count once as missing.
    if (batch->entries.emplace(listed_[begin + i], results[i]).second &&
        results[i].error == ENOENT) {
      ++batch->missing;
    }
  }
}

bool LookAhead::Take(const std::string& directory, const std::string& name, struct stat* status,
                     int* error) {
  const int64_t now = clock_();
  if (Batch* batch = Fresh(directory, now)) {
    auto entry = batch->entries.find(name);
    if (entry != batch->entries.end()) {
      *error = entry->second.error;
      *status = entry->second.status;
      if (*error == ENOENT) --batch->missing;
      batch->entries.erase(entry);
      return true;
    }
  }
  // A name of the latest listing: it and the names after it are looked up together,
  // here and in the directory of the other tree, the two side by side.
  auto position = listedIndex_.find(name);
  if (position == listedIndex_.end()) return false;
  if (directory != listedDirectory_) partner_ = directory;
  size_t begin = position->second;
  // Until the other tree's directory is known, only a few: the walk names it soon.
  size_t wanted = partner_.empty() ? kSmallest : batchSize_;
  size_t end = std::min(listed_.size(), begin + wanted);
  // Near the end of the listing no batch is run; false leaves the outputs untouched.
  if (end - begin < kSmallest) return false;
  int here = handles_.Descriptor(directory);
  if (here < 0) return false;
  const std::string other = directory == listedDirectory_ ? partner_ : listedDirectory_;
  int there = -1;
  if (!other.empty() && other != directory) {
    Batch* ahead = Fresh(other, now);
    // The other directory is skipped when its fresh batch still holds the last name of this range.
    if (ahead == nullptr || ahead->entries.count(listed_[end - 1]) == 0) {
      there = handles_.Descriptor(other);
    }
  }
  std::vector<StatResult> mine, theirs;
  if (there >= 0) {
    if (!helper_) helper_ = std::make_unique<StatHelper>();
    helper_->Start(there, listed_, begin, end, &theirs);
  }
  StatNames(here, listed_, begin, end, &mine);
  // The helper fills theirs and reads listed_, so neither may be touched before this returns.
  if (there >= 0) helper_->Wait();
  const int64_t readyAt = clock_();
  // The next batch takes about kBatchMilliseconds at the pace this one went.
  const int64_t took = readyAt - now;
  if (took > 0) {
    // If 40 names took twice kBatchMilliseconds, 20 would fit, before clamping.
    size_t fitting =
        static_cast<size_t>(kBatchMilliseconds * static_cast<int64_t>(end - begin) / took);
    batchSize_ = std::clamp(fitting, kSmallest, kLargest);
  } else if (end - begin >= batchSize_) {
    // Too quick to measure: the size doubles, but only after a full batch, as a short one proves
    // little.
    batchSize_ = std::min(batchSize_ * 2, kLargest);
  }
  // Skips the first result, which is returned right here; the other directory's were not asked for
  // yet, so all are stored.
  Store(directory, readyAt, begin, mine, 1);
  if (there >= 0) Store(other, readyAt, begin, theirs, 0);
  *error = mine[0].error;
  *status = mine[0].status;
  return true;
}

}  // namespace mivex
