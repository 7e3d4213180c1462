/*
 * Checks dir.h in a fresh temporary folder holding a regular file, a folder, a symlink to the file
 * and a FIFO: the type of each, the sorted listing, NotFound on missing paths and the exact error
 * texts. The file is 200,003 bytes, so reading it takes many 4096-byte chunks before read returns
 * 0.
 */
#include "base/dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vesk {
namespace {

namespace fs = std::filesystem;

TEST(Dir, TypesListingAndStreams) {
  std::string dir = (fs::temp_directory_path() / "vesk-dir-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so dir then names the folder it created.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string content(200000, 'q');
  content += "end";
  std::ofstream(dir + "/f", std::ios::binary) << content;
  fs::create_directory(dir + "/d");
  // The link target is the relative name "f"; linkType must still answer Symlink because lstat
  // does not follow the link.
  fs::create_symlink("f", dir + "/l");
  ASSERT_EQ(mkfifo((dir + "/p").c_str(), 0600), 0);

  std::pair<const char*, FileType> types[] = {
      {"/f", FileType::Regular}, {"/d", FileType::Directory}, {"/l", FileType::Symlink}, {"/p", FileType::Other}};
  for (auto [name, want] : types) {
    auto t = linkType(dir + name);
    ASSERT_TRUE(t) << name;
    EXPECT_EQ(*t, want) << name;
  }
  auto t = linkType(dir + "/none/x");
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().is(ErrorKind::NotFound));
  EXPECT_EQ(t.error().message, "lstat " + dir + "/none/x: no such file or directory");

  auto names = listDir(dir);
  ASSERT_TRUE(names) << names.error().message;
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"d", "f", "l", "p"}));
  auto notDir = listDir(dir + "/f");
  ASSERT_FALSE(notDir);
  EXPECT_FALSE(notDir.error().is(ErrorKind::NotFound));
  EXPECT_EQ(notDir.error().message, "open " + dir + "/f: not a directory");

  auto in = InputFile::open(dir + "/f");
  ASSERT_TRUE(in) << in.error().message;
  std::string got;
  char buf[4096];
  for (;;) {
    auto n = in->read(buf, sizeof buf);
    ASSERT_TRUE(n) << n.error().message;
    if (*n == 0) break;
    got.append(buf, *n);
  }
  EXPECT_EQ(got, content);
  auto missing = InputFile::open(dir + "/none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(ErrorKind::NotFound));
  auto folder = InputFile::open(dir + "/d");
  // Opening a folder read-only succeeds; the failure shows only at read, as "is a directory".
  ASSERT_TRUE(folder);
  auto n = folder->read(buf, sizeof buf);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message, "read " + dir + "/d: is a directory");

  fs::remove_all(dir);
}

}  // namespace
}  // namespace vesk
