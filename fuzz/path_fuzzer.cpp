// Runs arbitrary path texts through the file system's lookups, as source= and dest=
// values and script arguments reach them: deep, long, odd bytes, separators of both
// kinds, "..", drive letters in and out of the table.
//
// Input: the first byte chooses the operation, the rest is the path (the part after a
// NUL, when there is one, is a second path). Drives C: and D: live in a fresh tree under a
// temporary directory; host paths outside it are never passed on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/posix/drive_table.h"
#include "platform/posix/posix_file_system.h"

namespace mivex {
namespace {

const std::string& Root() {
  static const std::string root = [] {
    std::string base = std::filesystem::temp_directory_path() / "mivex-path-fuzz-XXXXXX";
    if (!mkdtemp(base.data())) std::abort();
    std::filesystem::create_directories(base + "/c/DATA/SUB");
    std::filesystem::create_directories(base + "/d/OUT");
    std::ofstream(base + "/c/DATA/A.TXT") << "alpha";
    std::filesystem::create_directory_symlink(base + "/d", base + "/c/DATA/LINK");
    static char removeAtExit[4096];
    base.copy(removeAtExit, sizeof removeAtExit - 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removeAtExit, ignored);
    });
    return base;
  }();
  return root;
}

// Only drive paths: a host path could name any file of the machine.
bool OnDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':';
}

}  // namespace
}  // namespace mivex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mivex;
  if (size == 0) return 0;
  const uint8_t operation = data[0];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t split = input.find('\0');
  std::string path(input.substr(0, split));
  std::string other(split == std::string_view::npos ? "D:\\OUT\\COPY.TXT"
                                                    : input.substr(split + 1));
  if (!OnDrive(path) || !OnDrive(other)) return 0;

  const std::string& root = Root();
  std::string mapping = "C=" + root + "/c;D=" + root + "/d";
  static std::unique_ptr<FileSystem> fs =
      MakePosixFileSystem(DriveTable::FromText(mapping.c_str()));
  FileInfo info;
  std::string canonical;
  std::vector<std::string> names;
  std::vector<std::string> directories;
  switch (operation % 6) {
    case 0:
      (void)fs->GetFileInfo(path, &info);
      break;
    case 1:
      (void)fs->ResolveDirectory(path, &canonical);
      break;
    case 2:
      (void)fs->List(path, "*.*", ListKind::kFiles, &names);
      (void)fs->List(path, "*", ListKind::kDirectories, &names);
      (void)fs->ListEntries(path, "*", &names, &directories);
      break;
    case 3:
      // The tree's files stay: copies go only to D: and are removed again.
      if ((other[0] == 'D' || other[0] == 'd') &&
          fs->CopyFile(path, other, CopyOptions()) == ERR_NONE) {
        (void)fs->DeleteFile(other);
      }
      break;
    case 4: {
      std::unique_ptr<TextFile> file;
      if (fs->OpenTextFile(path, TextMode::kRead, &file) == ERR_NONE) (void)file->Close();
      break;
    }
    default:
      (void)fs->GetVolumeLabel(path.substr(0, 3), &canonical);
      break;
  }
  return 0;
}
