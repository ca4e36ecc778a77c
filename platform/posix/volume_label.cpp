#include "platform/posix/volume_label.h"

#include <blkid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <sstream>

#include "platform/posix/paths/host_paths.h"

namespace mivex {

namespace {

std::string MajorMinor(dev_t device) {
  return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// The block device of a file system, by its device number: through sysfs, else
// through the mount table (file systems such as btrfs number their mounts apart
// from their devices).
std::string DeviceNode(dev_t device) {
  std::string text;
  std::string line;
  if (ReadHostTextFile("/sys/dev/block/" + MajorMinor(device) + "/uevent", &text)) {
    std::istringstream uevent(text);
    while (std::getline(uevent, line)) {
      if (line.rfind("DEVNAME=", 0) == 0) return "/dev/" + line.substr(8);
    }
  }
  if (!ReadHostTextFile("/proc/self/mountinfo", &text)) return {};
  std::istringstream mounts(text);
  const std::string wanted = MajorMinor(device);
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers;
    fields >> id >> parent >> numbers;
    if (numbers != wanted) continue;
    size_t separator = line.find(" - ");
    if (separator == std::string::npos) continue;
    std::istringstream tail(line.substr(separator + 3));
    std::string type, source;
    tail >> type >> source;
    if (source.rfind("/dev/", 0) == 0) return source;
  }
  return {};
}

std::string Probe(const std::string& node) {
  std::string label;
  blkid_probe probe = blkid_new_probe_from_filename(node.c_str());
  if (probe == nullptr) return label;
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
  const char* value = nullptr;
  if (blkid_do_safeprobe(probe) == 0 &&
      blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value != nullptr) {
    label = value;
  }
  blkid_free_probe(probe);
  return label;
}

// udev writes unusual bytes of a label as \xHH in its link names.
std::string Unescape(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned value = 0;
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::sscanf(name.substr(i + 2, 2).c_str(), "%2x", &value) == 1) {
      out += static_cast<char>(value);
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

// Without read access to the device, the links udev keeps by label still tell it.
std::string LabelFromLinks(dev_t deviceNumber) {
  std::string label;
  for (const std::string& name : ListHostDirectory("/dev/disk/by-label")) {
    struct stat status;
    if (StatHostPath("/dev/disk/by-label/" + name, &status) == 0 && S_ISBLK(status.st_mode) &&
        status.st_rdev == deviceNumber) {
      label = Unescape(name);
      break;
    }
  }
  return label;
}

}  // namespace

std::string ReadFileSystemLabel(const std::string& hostDirectory) {
  struct stat status;
  if (StatHostPath(hostDirectory, &status) != 0) return {};
  std::string node = DeviceNode(status.st_dev);
  if (node.empty()) return {};
  std::string label = Probe(node);
  if (!label.empty()) return label;
  struct stat device;
  dev_t number = StatHostPath(node, &device) == 0 ? device.st_rdev : status.st_dev;
  return LabelFromLinks(number);
}

}  // namespace mivex
