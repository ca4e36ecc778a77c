#include "platform/posix/paths/look_ahead.h"

#include <errno.h>

#include <algorithm>

#include "base/text.h"

namespace mivex {

namespace {

// The order of a listing: letter case ignored, then bytes.
bool InListingOrder(std::string_view a, std::string_view b) {
  const int order = text::CompareNoCase(a, b);
  return order != 0 ? order < 0 : a < b;
}

}  // namespace

void LookAhead::NoteListedNames(const std::string& directory,
                                const std::vector<std::string>& names) {
  listed_ = names;
  hint_ = 0;
  listedDirectory_ = directory;
  partner_.clear();
  batches_.clear();
}

size_t LookAhead::Position(std::string_view name) {
  for (size_t guess : {hint_, hint_ + 1}) {
    if (guess < listed_.size() && listed_[guess] == name) {
      hint_ = guess;
      return guess;
    }
  }
  // A name listed twice stands where it was first.
  auto found = std::lower_bound(listed_.begin(), listed_.end(), name, InListingOrder);
  if (found == listed_.end() || *found != name) return kNone;
  hint_ = static_cast<size_t>(found - listed_.begin());
  return hint_;
}

StatResult* LookAhead::Entry(Batch& batch, size_t position) {
  if (position < batch.begin || position - batch.begin >= batch.results.size()) return nullptr;
  if (batch.taken[position - batch.begin]) return nullptr;
  return &batch.results[position - batch.begin];
}

void LookAhead::Forget(const std::string& directory, const std::string& name) {
  const size_t position = Position(name);
  if (position == kNone) return;
  for (Batch& batch : batches_) {
    if (batch.directory != directory) continue;
    StatResult* entry = Entry(batch, position);
    if (entry == nullptr) continue;
    if (entry->error == ENOENT) --batch.missing;
    batch.taken[position - batch.begin] = true;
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
                      std::vector<StatResult> results, size_t skip) {
  auto batch = std::find_if(batches_.begin(), batches_.end(),
                            [&](const Batch& b) { return b.directory == directory; });
  if (batch == batches_.end()) {
    if (batches_.size() >= 2) batches_.erase(batches_.begin());
    batches_.emplace_back().directory = directory;
    batch = batches_.end() - 1;
  }
  batch->readyAt = readyAt;
  batch->begin = begin;
  batch->results = std::move(results);
  batch->taken.assign(batch->results.size(), false);
  batch->missing = 0;
  for (size_t i = 0; i < batch->results.size(); ++i) {
    if (i < skip) {
      batch->taken[i] = true;
    } else if (batch->results[i].error == ENOENT) {
      ++batch->missing;
    }
  }
}

bool LookAhead::Take(const std::string& directory, const std::string& name, struct stat* status,
                     int* error) {
  // Only the names of the latest listing are looked up ahead.
  const size_t position = Position(name);
  if (position == kNone) return false;
  const int64_t now = clock_();
  if (Batch* batch = Fresh(directory, now)) {
    if (StatResult* entry = Entry(*batch, position)) {
      *error = entry->error;
      *status = entry->status;
      if (*error == ENOENT) --batch->missing;
      batch->taken[position - batch->begin] = true;
      return true;
    }
  }
  // A name of the latest listing: it and the names after it are looked up together,
  // here and in the directory of the other tree, the two side by side.
  if (directory != listedDirectory_) partner_ = directory;
  size_t begin = position;
  // Until the other tree's directory is known, only a few: the walk names it soon.
  size_t wanted = partner_.empty() ? kSmallest : batchSize_;
  size_t end = std::min(listed_.size(), begin + wanted);
  if (end - begin < kSmallest) return false;
  const SharedFd here = handles_.Descriptor(directory);
  if (!here) return false;
  const std::string other = directory == listedDirectory_ ? partner_ : listedDirectory_;
  SharedFd there;
  if (!other.empty() && other != directory) {
    Batch* ahead = Fresh(other, now);
    if (ahead == nullptr || Entry(*ahead, end - 1) == nullptr) {
      there = handles_.Descriptor(other);
    }
  }
  std::vector<StatResult> mine, mineAfter, theirs, theirsAfter;
  std::vector<StatHelper*> started;
  if (slow_ || end - begin >= kSplitFromNames) {
    // A large batch is looked up in halves side by side, each on a thread of its own but
    // the first half here: lookups of different names wait on the disk independently.
    const size_t middle = end - begin >= 2 * kSmallest ? begin + (end - begin) / 2 : end;
    auto start = [&](int descriptor, size_t from, size_t to, std::vector<StatResult>* results) {
      std::unique_ptr<StatHelper>& helper = helpers_[started.size()];
      if (!helper) helper = std::make_unique<StatHelper>();
      helper->Start(descriptor, listed_, from, to, results);
      started.push_back(helper.get());
    };
    if (there) {
      start(there.get(), begin, middle, &theirs);
      if (middle < end) start(there.get(), middle, end, &theirsAfter);
    }
    if (middle < end) start(here.get(), middle, end, &mineAfter);
    StatNames(here.get(), listed_, begin, middle, &mine);
    for (StatHelper* helper : started) helper->Wait();
    mine.insert(mine.end(), mineAfter.begin(), mineAfter.end());
    theirs.insert(theirs.end(), theirsAfter.begin(), theirsAfter.end());
  } else {
    StatNames(here.get(), listed_, begin, end, &mine);
    if (there) StatNames(there.get(), listed_, begin, end, &theirs);
  }
  const int64_t readyAt = clock_();
  // The next batch takes about kBatchMilliseconds at the pace this one went.
  const int64_t took = readyAt - now;
  if (took > 0) {
    size_t fitting =
        static_cast<size_t>(kBatchMilliseconds * static_cast<int64_t>(end - begin) / took);
    batchSize_ = std::clamp(fitting, kSmallest, kLargest);
  } else if (end - begin >= batchSize_) {
    batchSize_ = std::min(batchSize_ * 2, kLargest);
  }
  // What a lookup took, as if all had been made one after another.
  const int64_t lookups = static_cast<int64_t>((end - begin) * (there ? 2 : 1));
  const int64_t sideBySide = static_cast<int64_t>(started.size()) + 1;
  slow_ = took * 1000 * sideBySide >= kSplitFromMicroseconds * lookups;
  *error = mine[0].error;
  *status = mine[0].status;
  Store(directory, readyAt, begin, std::move(mine), 1);
  if (there) Store(other, readyAt, begin, std::move(theirs), 0);
  return true;
}

}  // namespace mivex
