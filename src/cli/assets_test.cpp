#include "cli/assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/sha256.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

const char kEmptySHA[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class Scan : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vesk-scan-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // put writes a file below the temporary folder, making its folders.
  void put(const std::string& rel, const std::string& content = "x") {
    fs::path p = fs::path(dir_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  std::string at(const std::string& rel) const { return dir_ + "/" + rel; }

  static std::vector<std::string> names(const std::vector<Asset>& assets) {
    std::vector<std::string> out;
    for (const Asset& a : assets) out.push_back(a.Name);
    return out;
  }

  std::string dir_;
};

TEST_F(Scan, ListsFilesInNameOrderNotWalkOrder) {
  put("root/a.json");
  put("root/B.png");
  put("root/c/d.json");
  put("root/a/b.json");
  put("root/a-b.json");
  put("root/\xc3\xa9t\xc3\xa9 \xe2\x98\x83.png");
  put("root/z/y/x.txt");
  auto got = scanAssets(at("root"));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_THAT(names(*got), ::testing::ElementsAre("B.png", "a-b.json", "a.json", "a/b.json", "c/d.json",
                                                  "z/y/x.txt", "\xc3\xa9t\xc3\xa9 \xe2\x98\x83.png"));
  EXPECT_EQ((*got)[3].path, at("root/a/b.json"));
}

TEST_F(Scan, DigestsAndSizes) {
  put("root/empty.txt", "");
  put("root/abc.txt", "abc");
  std::string big(600 * 1024 + 7, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + i / 1000);
  put("root/big.bin", big);
  auto got = scanAssets(at("root"));
  ASSERT_TRUE(got) << got.error().message;
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0].Name, "abc.txt");
  EXPECT_EQ((*got)[0].SHA256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ((*got)[0].Size, 3);
  EXPECT_EQ((*got)[1].SHA256, sha256Hex(big));
  EXPECT_EQ((*got)[1].Size, static_cast<int64_t>(big.size()));
  EXPECT_EQ((*got)[2].SHA256, kEmptySHA);
  EXPECT_EQ((*got)[2].Size, 0);
}

TEST_F(Scan, LeavesOutHiddenEntries) {
  put(".root/.git/config");
  put(".root/.DS_Store");
  put(".root/sdui/.cache/x.json");
  put(".root/sdui/cards/a.json");
  fs::create_symlink("/etc/passwd", at(".root/.link"));
  auto got = scanAssets(at(".root"));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_THAT(names(*got), ::testing::ElementsAre("sdui/cards/a.json"));
}

TEST_F(Scan, EmptyOrOnlyHiddenGivesNoAssets) {
  put("root/.hidden");
  fs::create_directories(at("empty"));
  for (const char* root : {"root", "empty"}) {
    auto got = scanAssets(at(root));
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_TRUE(got->empty());
  }
}

TEST_F(Scan, RefusesLinksAndSpecialFiles) {
  put("links/a.png");
  fs::create_symlink("a.png", at("links/logo.png"));
  put("target/x.json");
  fs::create_symlink(at("target"), at("rootlink"));
  put("fifo/a.json");
  ASSERT_EQ(mkfifo(at("fifo/b.pipe").c_str(), 0600), 0);
  fs::create_directories(at("dirlink/sub"));
  fs::create_symlink(at("target"), at("dirlink/sub/inner"));

  std::pair<std::string, std::string> cases[] = {
      {"links", at("links/logo.png") + " is a symlink; assets must be regular files"},
      {"rootlink", at("rootlink") + " is a symlink; assets must be regular files"},
      {"dirlink", at("dirlink/sub/inner") + " is a symlink; assets must be regular files"},
      {"fifo", at("fifo/b.pipe") + " is not a regular file; assets must be regular files"},
      {"fifo/b.pipe", at("fifo/b.pipe") + " is not a regular file; assets must be regular files"},
  };
  for (const auto& [root, want] : cases) {
    auto got = scanAssets(at(root));
    ASSERT_FALSE(got) << root;
    EXPECT_EQ(got.error().message, want);
    EXPECT_FALSE(got.error().is(ErrorKind::NotFound));
  }
}

TEST_F(Scan, MissingRootIsNotFound) {
  auto got = scanAssets(at("nope/ios"));
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().is(ErrorKind::NotFound));
  EXPECT_EQ(got.error().message, "lstat " + at("nope/ios") + ": no such file or directory");

  put("file");
  got = scanAssets(at("file"));
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().is(ErrorKind::NotFound));
  EXPECT_EQ(got.error().message, "open " + at("file") + ": not a directory");
}

TEST_F(Scan, UnreadableFolderAndFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  put("root/a/x.json");
  put("root/b.json");
  chmod(at("root/b.json").c_str(), 0);
  auto got = scanAssets(at("root"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "open " + at("root/b.json") + ": permission denied");
  chmod(at("root/a").c_str(), 0);
  got = scanAssets(at("root"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "open " + at("root/a") + ": permission denied");
  chmod(at("root/a").c_str(), 0755);
}

TEST_F(Scan, AtMostAThousandFiles) {
  for (int i = 0; i < kMaxAssets; ++i) put("root/f" + std::to_string(i), "");
  auto got = scanAssets(at("root"));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->size(), 1000u);

  put("root/sub/one-more", "");
  got = scanAssets(at("root"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "more than 1000 assets in " + at("root"));
}

TEST_F(Scan, HashFile) {
  put("abc", "abc");
  auto d = hashFile(at("abc"));
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(d->size, 3);

  d = hashFile(at("missing"));
  ASSERT_FALSE(d);
  EXPECT_TRUE(d.error().is(ErrorKind::NotFound));
  EXPECT_EQ(d.error().message, "open " + at("missing") + ": no such file or directory");

  d = hashFile(dir_);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message, "read " + dir_ + ": is a directory");
}

}  // namespace
}  // namespace vesk::cli
