// Shared fixtures of the cli tests (TempDir); built only into the tests.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/test_env.h"

namespace vesk::cli {

TempDir::TempDir() {
  char buf[] = "/tmp/vesk-test-XXXXXX";
  // mkdtemp replaces the six X's in buf and creates that folder. path_ copies the result before
  // buf goes out of scope.
  path_ = ::mkdtemp(buf);
  oldCwd_ = std::filesystem::current_path().string();
  // The old working folder is saved first so the destructor can return to it.
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::filesystem::current_path(oldCwd_);
  std::error_code ec;
  // Owner permissions are restored first so remove_all can enter folders a test changed. The
  // error_code forms keep failures from throwing out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& rel, const std::string& content) const {
  std::filesystem::path p = std::filesystem::path(path_) / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

std::string TempDir::read(const std::string& rel) const {
  std::ifstream f(std::filesystem::path(path_) / rel, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace vesk::cli
