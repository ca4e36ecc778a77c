/*
 * Drive letters are matched to host directories, and host paths are turned into drive paths
 * through them. FromText starts with C on the root, lets each well-formed entry add or replace a
 * drive, and sorts the result by letter. Directories and looked-up paths go through the same
 * NormalizeHostDirectory, so ToModelPath can compare them as plain text; neither the disk nor
 * symbolic links are consulted.
 */
#include "platform/posix/drive_table.h"

#include <algorithm>
#include <cstdlib>

#include "base/text.h"

namespace mivex {

namespace {

// "/srv//data/" -> "/srv/data"; the root stays "/".
std::string NormalizeHostDirectory(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// One entry: "A=/media/usb" or "A=/media/usb,label=BACKUP1". False when malformed.
bool ParseEntry(std::string_view entry, DriveMapping* mapping) {
  // The shortest entry that can pass is "A=/".
  if (entry.size() < 3 || entry[1] != '=') return false;
  char letter = text::ToUpper(entry[0]);
  if (letter < 'A' || letter > 'Z') return false;
  std::string_view rest = entry.substr(2);
  size_t comma = rest.find(',');
  std::string_view directory = rest.substr(0, comma);
  if (directory.empty() || directory[0] != '/') return false;
  mapping->letter = letter;
  mapping->hostDirectory = NormalizeHostDirectory(directory);
  mapping->label.reset();
  // Each turn takes the text up to the next comma, so a label cannot hold one. An unknown option
  // rejects the whole entry, and of two labels the last stays.
  while (comma != std::string_view::npos) {
    rest = rest.substr(comma + 1);
    comma = rest.find(',');
    std::string_view option = rest.substr(0, comma);
    if (!text::StartsWithNoCase(option, "label=")) return false;
    mapping->label = std::string(option.substr(6));
  }
  return true;
}

}  // namespace

DriveTable DriveTable::FromText(const char* mapping) {
  DriveTable table;
  table.drives_.push_back({'C', "/", std::nullopt});
  std::string_view rest = mapping ? mapping : "";
  while (!rest.empty()) {
    size_t semicolon = rest.find(';');
    std::string_view entry = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    DriveMapping mapping;
    // A fresh mapping for each entry keeps what a rejected one had filled in out of the table.
    if (!ParseEntry(entry, &mapping)) continue;
    auto it = std::find_if(table.drives_.begin(), table.drives_.end(),
                           [&](const DriveMapping& d) { return d.letter == mapping.letter; });
    // The whole entry is replaced, label included: after "D=/a,label=X;D=/b" drive D is /b with no
    // label.
    if (it != table.drives_.end()) {
      *it = std::move(mapping);
    } else {
      table.drives_.push_back(std::move(mapping));
    }
  }
  std::sort(table.drives_.begin(), table.drives_.end(),
            [](const DriveMapping& a, const DriveMapping& b) { return a.letter < b.letter; });
  return table;
}

DriveTable DriveTable::FromEnvironment() {
  return FromText(std::getenv("MIVEX_DRIVES"));
}

// The pointer leads into drives_, so it must not outlive the table.
const DriveMapping* DriveTable::Find(char letter) const {
  char upper = text::ToUpper(letter);
  for (const DriveMapping& drive : drives_) {
    if (drive.letter == upper) return &drive;
  }
  return nullptr;
}

std::optional<std::string> DriveTable::ToModelPath(std::string_view hostPath) const {
  if (hostPath.empty() || hostPath[0] != '/') return std::nullopt;
  std::string path = NormalizeHostDirectory(hostPath);
  const DriveMapping* best = nullptr;
  for (const DriveMapping& drive : drives_) {
    const std::string& directory = drive.hostDirectory;
    // The character after the prefix must be a slash or the end: /srv/data covers /srv/data/x but
    // not /srv/database. The root already ends in its slash, so it needs a case of its own.
    bool covers =
        directory == "/" || (path.compare(0, directory.size(), directory) == 0 &&
                             (path.size() == directory.size() || path[directory.size()] == '/'));
    // Only a strictly longer directory wins, so of two drives on the same directory the earlier
    // letter is used.
    if (covers && (best == nullptr || directory.size() > best->hostDirectory.size())) {
      best = &drive;
    }
  }
  if (best == nullptr) return std::nullopt;
  // With D on /srv/data, /srv/data/a/b leaves "/a/b", then "a/b", and becomes D:\a\b; the
  // directory itself leaves nothing and becomes the drive's root.
  std::string rest =
      best->hostDirectory == "/" ? path.substr(1) : path.substr(best->hostDirectory.size());
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  // A host name holding a backslash cannot be named in the path model.
  if (rest.find('\\') != std::string::npos) return std::nullopt;
  std::replace(rest.begin(), rest.end(), '/', '\\');
  return std::string(1, best->letter) + ":\\" + rest;
}

std::string ToEightDotThree(std::string_view label) {
  // Only the dot is inserted: a longer label keeps all its characters, so a label
  // and the same text sought by a script always meet in the same form.
  if (label.size() <= 8 || label.find('.') != std::string_view::npos) return std::string(label);
  return std::string(label.substr(0, 8)) + "." + std::string(label.substr(8));
}

}  // namespace mivex
