/*
 * Finds the source of a copy by the copy's identity, in a hash map of the latest copies and in
 * compact sorted runs of the older ones. Note fills the map, and Settle turns it into a run once
 * it holds 4096 entries; SourceOf looks in both. Note replaces a record where it stands, so a copy
 * is never in two places with different sources.
 */
#include "platform/posix/copy/copy_records.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace mivex {

namespace {

constexpr size_t kRecentCopies = 4096;
// Runs are merged up to this size only, so that a merge never holds two copies of
// the whole record.
constexpr size_t kLargestRun = 65536;

}  // namespace

// Records hold these positions, so devices_ is only ever appended to.
uint32_t CopyRecords::DeviceIndex(uint64_t device) {
  auto at = std::find(devices_.begin(), devices_.end(), device);
  if (at != devices_.end()) return static_cast<uint32_t>(at - devices_.begin());
  devices_.push_back(device);
  return static_cast<uint32_t>(devices_.size() - 1);
}

const CopyRecords::Record* CopyRecords::Find(const FileIdentity& copy) const {
  auto device = std::find(devices_.begin(), devices_.end(), copy.device);
  if (device == devices_.end()) return nullptr;
  // The source fields can stay zero: the order compares only the copy's inode and device.
  Record key{copy.inode, 0, static_cast<uint32_t>(device - devices_.begin()), 0};
  for (const std::vector<Record>& run : runs_) {
    auto at = std::lower_bound(run.begin(), run.end(), key);
    if (at != run.end() && !(key < *at)) return &*at;
  }
  return nullptr;
}

CopyRecords::Record* CopyRecords::Find(const FileIdentity& copy) {
  return const_cast<Record*>(std::as_const(*this).Find(copy));
}

void CopyRecords::Note(const FileIdentity& copy, const FileIdentity& source) {
  if (auto recent = recent_.find(copy); recent != recent_.end()) {
    recent->second = source;
    return;
  }
  if (Record* record = Find(copy)) {
    // Changing the source in place keeps the run sorted, as the source is no part of the order.
    record->sourceInode = source.inode;
    record->sourceDevice = DeviceIndex(source.device);
    return;
  }
  recent_[copy] = source;
  if (recent_.size() >= kRecentCopies) Settle();
}

void CopyRecords::Settle() {
  std::vector<Record> run;
  run.reserve(recent_.size());
  for (const auto& [copy, source] : recent_) {
    run.push_back({copy.inode, source.inode, DeviceIndex(copy.device), DeviceIndex(source.device)});
  }
  recent_.clear();
  std::sort(run.begin(), run.end());
  runs_.push_back(std::move(run));
  while (runs_.size() >= 2) {
    std::vector<Record>& older = runs_[runs_.size() - 2];
    std::vector<Record>& newer = runs_.back();
    // With runs of 4096, the second merges into 8192, the third stands beside it, and the fourth
    // merges twice, into 16384. Two of 32768 still merge, as their sum just reaches the limit.
    if (older.size() > newer.size() || older.size() + newer.size() > kLargestRun) break;
    std::vector<Record> merged;
    merged.reserve(older.size() + newer.size());
    std::merge(older.begin(), older.end(), newer.begin(), newer.end(), std::back_inserter(merged));
    runs_.pop_back();
    runs_.back() = std::move(merged);
  }
}

FileIdentity CopyRecords::SourceOf(const FileIdentity& copy) const {
  if (auto recent = recent_.find(copy); recent != recent_.end()) return recent->second;
  if (const Record* record = Find(copy)) {
    return {devices_[record->sourceDevice], record->sourceInode};
  }
  return {};
}

}  // namespace mivex
