// Random small trees moved under random faults, with the destination given under
// aliases, names that collide by letter case, links and pipes in the way and sources
// that change as they are copied. After every run the promise of a move must hold: no
// source's bytes are nowhere, no file under a real name is partial or mixed, nothing
// outside the trees is touched, and no temporary file is left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/engine/transfer.h"
#include "tests/engine/engine_fixture.h"

namespace mivex::testing {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// The contents of every regular file below root, by path; links and pipes are left out.
std::map<std::string, std::string> RegularFiles(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    files[entry.path().string()] = Slurp(entry.path());
  }
  return files;
}

// The regular files at relative below root, every component matched without regard
// to letter case, as the program looks names up.
std::vector<fs::path> FilesAtNoCase(const fs::path& root, const fs::path& relative) {
  std::vector<fs::path> places = {root};
  for (const fs::path& component : relative) {
    std::vector<fs::path> deeper;
    for (const fs::path& place : places) {
      if (!fs::is_directory(fs::symlink_status(place))) continue;
      for (const auto& entry : fs::directory_iterator(place)) {
        if (text::EqualsNoCase(entry.path().filename().string(), component.string())) {
          deeper.push_back(entry.path());
        }
      }
    }
    places = std::move(deeper);
  }
  return places;
}

// One random tree, moved under random faults; the same number makes the same tree every time.
void MoveARandomTree(int treeNumber) {
  std::mt19937 random(static_cast<unsigned>(treeNumber));
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };

  // A drive whose host directory is a link, pointed at one of the trees.
  const std::string alias = "/tmp/mivex-alias-" + std::to_string(getpid());
  fs::remove(alias);
  TestProgram tp({"E=" + alias});
  FixedSystem system{*tp.system};
  Program program{tp.fs, system, tp.ui};
  TempTree& tree = tp.tree;
  tree.Write("outside/VICTIM.TXT", "outside");

  const std::vector<std::string> names = {"a.txt", "A.TXT", "b.dat", "B.DAT", "notes", "NOTES"};
  const std::vector<std::string> directories = {"", "sub/", "SUB/", "deep/er/"};
  std::set<std::string> contents;              // every content that may stand under a real name
  std::map<std::string, int64_t> times;        // the time of every file before the run, by content
  std::map<std::string, std::string> sources;  // host path -> content
  int next = 0;
  auto content = [&] {
    std::string c = "#" + std::to_string(treeNumber) + "." + std::to_string(next++) + ":" +
                    std::string(random() % 3000, 'x');
    contents.insert(c);
    contents.insert(c + "+");  // as a source that changed while it was copied
    return c;
  };
  for (int i = 0, count = 1 + static_cast<int>(random() % 8); i < count; ++i) {
    // One call after the other: the order of two calls in one expression is the
    // compiler's, and every compiler must build the same trees.
    const std::string directory = pick(directories);
    std::string relative = "c/SRC/" + directory + pick(names);
    std::string c = content();
    times[c] = chance(50) ? 1'000'000'000 : 1'200'000'000;
    tree.Write(relative, c, times[c]);
    sources[tree.Path(relative)] = c;
  }
  // Links among the sources, each with a text of its own: moved as links, never lost.
  struct SourceLink {
    std::string host;
    int64_t time;
  };
  std::map<std::string, SourceLink> links;  // by text
  for (int i = 0, count = static_cast<int>(random() % 3); i < count; ++i) {
    std::string relative = "c/SRC/" + pick(directories) + pick(names);
    if (fs::exists(fs::symlink_status(tree.Path(relative)))) continue;
    std::string text = "gone-" + std::to_string(treeNumber) + "." + std::to_string(next++);
    tree.Link(chance(50) ? text : "../" + text, relative);
    const int64_t time = chance(50) ? 1'000'000'000 : 1'200'000'000;
    tree.SetTime(relative, time);
    links[tree.LinkText(relative)] = {tree.Path(relative), time};
  }
  std::map<std::string, int64_t> destinationLinks;  // host path -> time, before the run
  tree.MakeDir("d/DST");
  for (int i = 0, count = static_cast<int>(random() % 6); i < count; ++i) {
    const std::string directory = pick(directories);
    std::string relative = "d/DST/" + directory + pick(names);
    std::string host = tree.Path(relative);
    if (fs::exists(fs::symlink_status(host))) continue;
    fs::create_directories(fs::path(host).parent_path());
    switch (random() % 5) {
      case 0:
        fs::create_directory(host);
        break;
      case 1:
        fs::create_symlink(tree.Path("outside/VICTIM.TXT"), host);
        destinationLinks[host] = chance(50) ? 900'000'000 : 1'300'000'000;
        tree.SetTime(relative, destinationLinks[host]);
        break;
      case 2:
        mkfifo(host.c_str(), 0600);
        break;
      default:
        std::string c = content();
        times[c] = chance(50) ? 900'000'000 : 1'300'000'000;
        tree.Write(relative, c, times[c]);
    }
  }
  for (const auto& [host, c] : sources) {
    if (chance(15)) tp.fs.ChangeSourceOnCopy(fs::path(host).filename().string());
  }
  if (chance(20)) tp.fs.StopCopyHalfway(pick(names));
  if (chance(15)) tp.fs.Fail(FsOperation::kDeleteFile, ERR_PERMISSION_DENIED, pick(names), 1);
  if (chance(15)) tp.fs.Fail(FsOperation::kCopyFile, ERR_DISK_FULL, pick(names), 1);

  // The source and the destination, under their own names or an alias.
  std::string sourceDir = "C:\\SRC\\", destDir = "D:\\DST\\";
  fs::path sourceRoot = tree.Path("c/SRC"), destRoot = tree.Path("d/DST");
  switch (random() % 4) {
    case 1:  // the destination is the source under another name
      fs::create_directory_symlink(tree.Path("c/SRC"), alias);
      destDir = "E:\\";
      destRoot = sourceRoot;
      break;
    case 2:  // the destination lies inside the source, under another name
      fs::create_directories(tree.Path("c/SRC/sub"));
      fs::create_directory_symlink(tree.Path("c/SRC/sub"), alias);
      destDir = "E:\\";
      destRoot = tree.Path("c/SRC/sub");
      break;
    case 3:  // the source under another name
      fs::create_directory_symlink(tree.Path("c/SRC"), alias);
      sourceDir = "E:\\";
      break;
  }
  program.main.chkSubdirs.SetValue(true);
  program.state.appState = APP_STATE_MOVE;
  TransferDirectory(program, {sourceDir, destDir, JobOptionsOf(program.main)});
  fs::remove(alias);

  std::map<std::string, std::string> after = RegularFiles(tree.Path("c"));
  for (const auto& [host, c] : RegularFiles(tree.Path("d"))) after[host] = c;
  std::set<std::string> found;
  for (const auto& [host, c] : after) {
    EXPECT_EQ(fs::path(host).filename().string().rfind(".mivex-partial~", 0), std::string::npos)
        << "a temporary file left: " << host;
    EXPECT_TRUE(contents.count(c)) << "partial or mixed: " << host;
    found.insert(c);
  }
  std::string story = "from " + sourceDir + " to " + destDir + "; boxes:";
  for (const ShownBox& box : tp.ui.boxes) story += " [" + box.text + "]";
  story += "; before:";
  for (const auto& [host, c] : sources)
    story += " " + host.substr(tree.root().size()) + "=" + c.substr(0, c.find(':'));
  story += "; after:";
  for (const auto& [host, c] : after)
    story += " " + host.substr(tree.root().size()) + "=" + c.substr(0, c.find(':'));
  for (const auto& [host, c] : sources) {
    if (found.count(c) || found.count(c + "+")) continue;
    // Below a destination that lies inside the source the files are the destination's:
    // a newer file may replace them, as any destination file.
    if (destRoot != sourceRoot && host.rfind(destRoot.string() + "/", 0) == 0) continue;
    // Gone is right only where the destination held, before the run, a file of the
    // same or a newer time under that name: the move took it for the file's copy. Under
    // another case only while no other source name of its directory is that name too.
    const fs::path relative = fs::path(host).lexically_relative(sourceRoot);
    std::vector<fs::path> candidates = FilesAtNoCase(destRoot, relative);
    // A sibling at any level of the path: another source name beside it that differs
    // only in case, as SUB/ beside sub/ or A.TXT beside a.txt.
    // From the shallowest such level down, the names must be its own exactly; above it
    // any case finds the same directory.
    const std::vector<fs::path> parts(relative.begin(), relative.end());
    size_t siblingLevel = parts.size();
    for (const auto& other : sources) {
      const fs::path theirs = fs::path(other.first).lexically_relative(sourceRoot);
      const std::vector<fs::path> otherParts(theirs.begin(), theirs.end());
      for (size_t k = 0; k < parts.size() && k < otherParts.size(); ++k) {
        if (parts[k] == otherParts[k]) continue;
        if (text::EqualsNoCase(parts[k].string(), otherParts[k].string())) {
          siblingLevel = std::min(siblingLevel, k);
        }
        break;
      }
    }
    if (siblingLevel < parts.size()) {
      std::erase_if(candidates, [&](const fs::path& p) {
        const fs::path found = p.lexically_relative(destRoot);
        const std::vector<fs::path> foundParts(found.begin(), found.end());
        for (size_t k = siblingLevel; k < parts.size(); ++k) {
          if (k >= foundParts.size() || foundParts[k] != parts[k]) return true;
        }
        return false;
      });
    }
    bool takenForItsCopy = false;
    for (const fs::path& there : candidates) {
      auto before = times.find(after.count(there.string()) ? after[there.string()] : "");
      if (before != times.end() && before->first != c && before->second >= times[c]) {
        takenForItsCopy = true;
      }
    }
    EXPECT_TRUE(takenForItsCopy) << "lost: the bytes of " << host << "\n" << story;
  }
  // A link is found after the run, as a link with its text, or the destination held a
  // link of the same or a newer time under its name, which the move took for its copy.
  for (const char* side : {"c", "d"}) {
    for (const auto& entry : fs::recursive_directory_iterator(tree.Path(side))) {
      if (entry.is_symlink()) links.erase(fs::read_symlink(entry.path()).string());
    }
  }
  for (const auto& [text, link] : links) {
    bool takenForItsCopy = false;
    for (const fs::path& there :
         FilesAtNoCase(destRoot, fs::path(link.host).lexically_relative(sourceRoot))) {
      auto before = destinationLinks.find(there.string());
      takenForItsCopy |= before != destinationLinks.end() && before->second >= link.time;
    }
    EXPECT_TRUE(takenForItsCopy) << "lost: the link " << link.host << " to " << text << "\n"
                                 << story;
  }
  EXPECT_EQ(tree.Read("outside/VICTIM.TXT"), "outside");
}

TEST(MoveProperty, NoByteIsLostWhateverStandsInTheWay) {
  for (int number = 0; number < 300 && !::testing::Test::HasFailure(); ++number) {
    SCOPED_TRACE("tree " + std::to_string(number));
    MoveARandomTree(number);
  }
}

}  // namespace
}  // namespace mivex::testing
