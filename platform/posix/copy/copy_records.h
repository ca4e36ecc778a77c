// The copies one run made, by identity: for each, the identity of the source it was
// copied from, so that a destination entry written from another source is never taken
// for a file's own copy. Every copy of the run is kept (a later command may reach any
// destination again), in 24 bytes a copy rather than a node of a hash map.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace mivex {

class CopyRecords {
 public:
  // copy holds a copy of source now; a record of an earlier copy with its identity is
  // replaced.
  void Note(const FileIdentity& copy, const FileIdentity& source);
  // The source that copy was copied from; not known when this run made no such copy.
  FileIdentity SourceOf(const FileIdentity& copy) const;
  bool empty() const { return recent_.empty() && runs_.empty(); }

 private:
  struct Record {
    uint64_t copyInode;
    uint64_t sourceInode;
    uint32_t copyDevice;  // indices into devices_
    uint32_t sourceDevice;
    bool operator<(const Record& other) const {
      return copyInode != other.copyInode ? copyInode < other.copyInode
                                          : copyDevice < other.copyDevice;
    }
  };
  struct IdentityHash {
    size_t operator()(const FileIdentity& identity) const {
      return std::hash<uint64_t>()(identity.inode * 31 + identity.device);
    }
  };

  uint32_t DeviceIndex(uint64_t device);
  // The record of copy in the sorted runs, or null.
  Record* Find(const FileIdentity& copy);
  const Record* Find(const FileIdentity& copy) const;
  // Moves the recent copies into a sorted run, merging runs of like size.
  void Settle();

  std::vector<uint64_t> devices_;
  // The latest copies, until there are enough of them for a sorted run.
  std::unordered_map<FileIdentity, FileIdentity, IdentityHash> recent_;
  // Sorted runs of records, each no larger than the one before it.
  std::vector<std::vector<Record>> runs_;
};

}  // namespace mivex
