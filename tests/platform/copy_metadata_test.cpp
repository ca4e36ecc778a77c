// What a copy carries besides its bytes, on real file systems (the tests run as root):
// a loop-mounted ext4, a tmpfs, and a drive that acts as FAT.
#include "platform/posix/copy/copy_metadata.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/posix/posix_file_system.h"
#include "tests/support/fat_rules_file_system.h"
#include "tests/support/scratch_disk.h"
#include "tests/support/temp_tree.h"

namespace mivex {
namespace {

using testing::CommandOutput;
using testing::RunCommand;

constexpr uid_t kNobody = 65534;
// At 16 MiB against 4 KiB of data, the length is large enough for the block counts below to tell
// holes that were kept from holes that were written out.
constexpr int64_t kSparseLength = 16 << 20;

// Uses lstat, so a link would be described itself and not followed. If the call fails, the test is
// marked failed but goes on with an all-zero status.
struct stat StatusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// The ACLs of a host path as getfacl writes them, without the file's name.
std::string AclOf(const std::string& path) {
  // With -c the header naming the file, its owner and its group is left out, so the output for two
  // files can be compared as plain text. With -p getfacl accepts the absolute path without a
  // warning.
  return CommandOutput("getfacl -cp '" + path + "'");
}

// The value has no terminating zero, so the string is built from the size getxattr returns. Any
// failure reads as "(none)": a missing attribute, a disk without attributes, or a value longer
// than the buffer's 256 bytes.
std::string AttributeOf(const std::string& path, const char* name) {
  char value[256];
  ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<size_t>(size));
}

class CopyMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ext4.mounted()) << ext4.error();
    ASSERT_TRUE(memory.mounted()) << memory.error();
    ASSERT_EQ(geteuid(), 0u) << "the owners of copies are carried only by root";
    fs = MakePosixFileSystem(DriveTable::FromText(
        ("S=" + tree.Path("ext4") + ";T=" + tree.Path("tmpfs") + ";F=" + tree.Path("tmpfs/fat"))
            .c_str()));
    fat = std::make_unique<FatRulesFileSystem>(*fs, 'F');
    // These come after the mount checks because they must lie on the mounted disks; directories
    // made before a mount would be hidden beneath it. F is a directory of the tmpfs, so its limits
    // come from the FAT wrapper and not from the disk.
    for (const char* dir : {"ext4/dst", "tmpfs/dst", "tmpfs/fat"}) tree.MakeDir(dir);

    // Another user's program with both set-ID bits, a file shared by ACL, one with
    // attributes of its user's, and a disk image with 4 KiB of data.
    tree.Write("ext4/src/owned", "#!/bin/sh\n");
    // The owner is set before the mode because on Linux a chown clears the set-ID bits of an
    // executable file, even when root calls it. In the other order 06750 would shrink to 0750.
    ASSERT_EQ(chown(Source("owned").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(Source("owned").c_str(), 06750), 0);
    tree.Write("ext4/src/shared", "shared");
    // The mode comes before the ACL. Adding nobody:rw raises the mask to rw, so stat then shows
    // 0660 although the owning group still has only r. A chmod to 0640 afterwards would cut the
    // mask, and with it nobody's access, to r.
    ASSERT_EQ(chmod(Source("shared").c_str(), 0640), 0);
    ASSERT_EQ(RunCommand("setfacl -m u:nobody:rw '" + Source("shared") + "'"), "");
    tree.Write("ext4/src/tagged", "tagged");
    ASSERT_EQ(setxattr(Source("tagged").c_str(), "user.colour", "blue", 4, 0), 0);
    // truncate makes a file that is one hole, and dd fills a single block at 256 * 4096 = 1 MiB,
    // leaving holes on both sides. Without conv=notrunc dd would cut the file off there and the
    // length would no longer be 16 MiB.
    ASSERT_EQ(RunCommand("truncate -s " + std::to_string(kSparseLength) + " '" + Source("image") +
                         "' && dd if=/dev/urandom of='" + Source("image") +
                         "' bs=4096 count=1 seek=256 conv=notrunc status=none"),
              "");
  }

  // The host path of a file that the copies name S:\SRC\name. Setup and checks use the host path,
  // so they do not depend on the file system under test.
  std::string Source(const std::string& name) const { return tree.Path("ext4/src/" + name); }

  // The order of these members matters. The disks are mounted at paths inside tree, and fat is
  // built on *fs; destruction runs in reverse, so each goes before what it rests on.
  testing::TempTree tree;
  testing::ScratchDisk ext4{testing::DiskKind::kExt4WholeSeconds, tree.Path("ext4"), 64 * 1024};
  testing::ScratchDisk memory{testing::DiskKind::kTmpfs, tree.Path("tmpfs"), 64 * 1024};
  std::unique_ptr<FileSystem> fs;
  std::unique_ptr<FileSystem> fat;
};

TEST_F(CopyMetadataTest, ACopyCarriesOwnerSetIdBitsAclAttributesAndHoles) {
  // The first round copies within the ext4 disk, the second from it to the tmpfs, so both a copy
  // on one file system and one across two are covered.
  for (const char* disk : {"ext4", "tmpfs"}) {
    SCOPED_TRACE(disk);
    const std::string drive = disk == std::string("ext4") ? "S" : "T";
    for (const char* name : {"owned", "shared", "tagged", "image"}) {
      CopyOptions options;
      options.verify = true;  // the holes read back as the zeros they are
      EXPECT_EQ(fs->CopyFile(std::string("S:\\SRC\\") + name,
                             drive + ":\\DST\\" + std::string(name), options),
                ERR_NONE)
          << name;
    }
    const std::string dst = tree.Path(std::string(disk) + "/dst/");
    struct stat owned = StatusOf(dst + "owned");
    EXPECT_EQ(owned.st_uid, kNobody);
    EXPECT_EQ(owned.st_gid, kNobody);
    // The set-ID bits survive only if the copy gets its owner first and its mode after, for the
    // same reason as in SetUp.
    EXPECT_EQ(owned.st_mode & 07777, 06750u);
    EXPECT_EQ(AclOf(dst + "shared"), AclOf(Source("shared")));
    // Equal ACLs alone would also pass if both lacked the entry or neither could be read.
    EXPECT_NE(AclOf(dst + "shared").find("user:nobody:rw-"), std::string::npos);
    EXPECT_EQ(AttributeOf(dst + "tagged", "user.colour"), "blue");
    struct stat image = StatusOf(dst + "image");
    EXPECT_EQ(image.st_size, kSparseLength);
    // st_blocks counts units of 512 bytes. The data needs 8 of them and the limit allows 128,
    // which leaves room for the disk's own bookkeeping; a fully written file would take 32768.
    EXPECT_LE(image.st_blocks * 512, 64 * 1024) << "the holes were written";
    EXPECT_EQ(RunCommand("cmp '" + Source("image") + "' '" + dst + "image'"), "");
  }
  EXPECT_TRUE(fs->TakeMetadataNotKept().empty());
}

TEST_F(CopyMetadataTest, ACopyIntoADirectoryWithADefaultAclGivesNoOneMoreThanItsSource) {
  // A file created in this directory inherits an entry for nobody, which its source does not have.
  ASSERT_EQ(RunCommand("setfacl -d -m u:nobody:rwx '" + tree.Path("ext4/dst") + "'"), "");
  tree.Write("ext4/src/private", "private");
  ASSERT_EQ(chmod(Source("private").c_str(), 0600), 0);
  ASSERT_EQ(fs->CopyFile("S:\\SRC\\PRIVATE", "S:\\DST\\private", CopyOptions()), ERR_NONE);
  // The mode alone would not show a leftover entry: a chmod to 0600 only empties the mask, and
  // nobody's entry stays in the ACL. Comparing the ACLs finds it.
  EXPECT_EQ(AclOf(tree.Path("ext4/dst/private")), AclOf(Source("private")));
  EXPECT_EQ(StatusOf(tree.Path("ext4/dst/private")).st_mode & 07777, 0600u);
}

TEST_F(CopyMetadataTest, ADirectoryTakesItsSourcesAclsOwnerBitsAndTheTimeItHadBefore) {
  tree.MakeDir("ext4/src/team");
  // Here the chmod may come before the chown, since Linux leaves a directory's set-ID bits alone
  // when its owner changes.
  ASSERT_EQ(chmod(Source("team").c_str(), 02770), 0);
  ASSERT_EQ(chown(Source("team").c_str(), kNobody, kNobody), 0);
  // One entry is for the directory itself, the other (d:) is the default for what is created in
  // it. The mask becomes rwx, so the group bits still read 7 in the mode checked below.
  ASSERT_EQ(RunCommand("setfacl -m u:nobody:rwx -m d:u:nobody:rwx '" + Source("team") + "'"), "");
  ASSERT_EQ(setxattr(Source("team").c_str(), "user.project", "x", 1, 0), 0);
  tree.MakeDir("tmpfs/dst/team");
  ASSERT_EQ(RunCommand("setfacl -d -m u:daemon:r '" + tree.Path("tmpfs/dst/team") + "'"), "");

  DirectoryMetadata metadata;
  // The time is handed in by the caller and not read from the source, whose own time is that of
  // its recent setup. The nanoseconds can be checked because the target is a tmpfs, which stores
  // them.
  metadata.modified = {1'500'000'000, 123'456'789};
  ASSERT_EQ(fs->CopyDirectoryPermissions("S:\\SRC\\TEAM", "T:\\DST\\TEAM", metadata), ERR_NONE);
  const std::string dst = tree.Path("tmpfs/dst/team");
  struct stat team = StatusOf(dst);
  EXPECT_EQ(team.st_uid, kNobody);
  EXPECT_EQ(team.st_mode & 07777, 02770u);
  EXPECT_EQ(team.st_mtim.tv_sec, 1'500'000'000);
  EXPECT_EQ(team.st_mtim.tv_nsec, 123'456'789);
  EXPECT_EQ(AclOf(dst), AclOf(Source("team")));  // the default ACL it had is gone
  EXPECT_EQ(AttributeOf(dst, "user.project"), "x");

  // A drive's root is the disk's own.
  struct stat root = StatusOf(tree.Path("tmpfs"));
  // The call succeeds but leaves the root as it was. Had the time been applied, the seconds would
  // have dropped to 1'500'000'000.
  ASSERT_EQ(fs->CopyDirectoryPermissions("S:\\SRC\\TEAM", "T:\\", metadata), ERR_NONE);
  EXPECT_EQ(StatusOf(tree.Path("tmpfs")).st_mtim.tv_sec, root.st_mtim.tv_sec);
  EXPECT_EQ(StatusOf(tree.Path("tmpfs")).st_mode, root.st_mode);
}

TEST_F(CopyMetadataTest, ADiskThatHoldsNoneOfItGetsTheCopyAndItIsToldOncePerDrive) {
  for (const char* name : {"owned", "shared", "tagged", "image"}) {
    EXPECT_EQ(
        fat->CopyFile(std::string("S:\\SRC\\") + name, std::string("F:\\") + name, CopyOptions()),
        ERR_NONE)
        << name;
  }
  const std::string dst = tree.Path("tmpfs/fat/");
  struct stat owned = StatusOf(dst + "owned");
  EXPECT_EQ(owned.st_uid, 0u);
  // The copy belongs to root, so keeping 06000 would let whoever may run it do so as root. Only
  // 0750 of 06750 is left.
  EXPECT_EQ(owned.st_mode & 07777, 0750u) << "set-ID bits without their owner";
  // The group bits of the shared file were its ACL's mask (rw); its group had only r.
  EXPECT_EQ(StatusOf(dst + "shared").st_mode & 07777, 0640u);
  EXPECT_EQ(AclOf(dst + "shared").find("nobody"), std::string::npos);
  EXPECT_EQ(AttributeOf(dst + "tagged", "user.colour"), "(none)");
  // Here the holes are written out as zeros: at least 32768 blocks of 512 bytes, while the bytes
  // still compare equal.
  EXPECT_GE(StatusOf(dst + "image").st_blocks * 512, kSparseLength);
  EXPECT_EQ(RunCommand("cmp '" + Source("image") + "' '" + dst + "image'"), "");

  // Each kind as the first copy that has it finds it missing, and never twice.
  unsigned told = 0;
  for (const MetadataNotKept& news : fat->TakeMetadataNotKept()) {
    EXPECT_EQ(news.drive, 'F');
    // told gathers the kinds seen so far, so a kind reported a second time would share a bit with
    // it and fail here.
    EXPECT_EQ(news.what & told, 0u);
    told |= news.what;
  }
  // Lost holes are not among the reported kinds, though the image was copied without them.
  EXPECT_EQ(told, KEEPS_OWNER | KEEPS_ACL | KEEPS_XATTR);
  ASSERT_EQ(fat->CopyFile("S:\\SRC\\SHARED", "F:\\AGAIN", CopyOptions()), ERR_NONE);
  EXPECT_TRUE(fat->TakeMetadataNotKept().empty()) << "told once per drive and run";
}

}  // namespace
}  // namespace mivex
