// The drive table: each drive letter maps to a host directory. Default C -> "/";
// MIVEX_DRIVES adds or replaces entries: "A=/media/usb,label=BACKUP1;D=/srv/data".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivex {

struct DriveMapping {
  char letter = 'C';                 // upper case
  std::string hostDirectory;         // absolute, without a final "/" (except "/")
  std::optional<std::string> label;  // label= as given, when given
};

class DriveTable {
 public:
  // The default table with the entries of mapping (the value of MIVEX_DRIVES; null or
  // empty for none). Malformed entries are skipped.
  static DriveTable FromText(const char* mapping);
  static DriveTable FromEnvironment();  // reads MIVEX_DRIVES

  const std::vector<DriveMapping>& drives() const { return drives_; }  // in letter order
  const DriveMapping* Find(char letter) const;                         // either case
  // The path-model form of a host path, through the drive whose directory is the longest
  // prefix of it; nullopt when no drive covers it.
  std::optional<std::string> ToModelPath(std::string_view hostPath) const;

 private:
  std::vector<DriveMapping> drives_;
};

// "BACKUPDISK1" -> "BACKUPDI.SK1": at most 8 characters, or 8, a dot and up to 3.
std::string ToEightDotThree(std::string_view label);

}  // namespace mivex
