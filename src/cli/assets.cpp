#include "cli/assets.h"

#include <algorithm>
#include <memory>

#include "base/dir.h"
#include "base/path.h"
#include "base/sha256.h"

namespace vesk::cli {
namespace {

// Large reads keep the system-call count low on big files; the buffer is
// the only memory hashing needs, whatever the size of the file.
constexpr size_t kHashBuffer = 256 * 1024;

struct Walk {
  std::string root;
  std::vector<Asset> assets;
  std::unique_ptr<char[]> buf = std::make_unique_for_overwrite<char[]>(kHashBuffer);
};

Result<FileDigest> hashWith(const std::string& path, char* buf) {
  auto f = InputFile::open(path);
  if (!f) return f.error();
  Sha256 h;
  FileDigest d;
  for (;;) {
    auto n = f->read(buf, kHashBuffer);
    if (!n) return n.error();
    if (*n == 0) break;
    h.update(buf, *n);
    d.size += static_cast<int64_t>(*n);
  }
  d.sha256 = h.finalHex();
  return d;
}

Error refuse(const std::string& path, const char* what) {
  return Error(path + " is " + what + "; assets must be regular files");
}

// visit handles one entry that is not hidden: path is where it lies, name
// its slash-separated path below the root (empty for the root itself).
Status visit(Walk& w, const std::string& path, const std::string& name) {
  auto type = linkType(path);
  if (!type) return type.error();
  switch (*type) {
    case FileType::Symlink:
      return refuse(path, "a symlink");
    case FileType::Other:
      return refuse(path, "not a regular file");
    case FileType::Regular: {
      if (name.empty()) break;  // a root that is a file: listing it fails below
      auto d = hashWith(path, w.buf.get());
      if (!d) return d.error();
      w.assets.push_back(Asset{name, std::move(d->sha256), d->size, path});
      if (w.assets.size() > static_cast<size_t>(kMaxAssets)) {
        return Error("more than " + std::to_string(kMaxAssets) + " assets in " + w.root);
      }
      return std::nullopt;
    }
    case FileType::Directory:
      break;
  }
  auto names = listDir(path);
  if (!names) return names.error();
  std::sort(names->begin(), names->end());
  for (const std::string& n : *names) {
    if (n[0] == '.') continue;
    if (Status err = visit(w, joinPath(path, n), name.empty() ? n : name + "/" + n)) return err;
  }
  return std::nullopt;
}

}  // namespace

Result<FileDigest> hashFile(const std::string& path) {
  auto buf = std::make_unique_for_overwrite<char[]>(kHashBuffer);
  return hashWith(path, buf.get());
}

Result<std::vector<Asset>> scanAssets(const std::string& root) {
  Walk w;
  w.root = root;
  if (Status err = visit(w, root, "")) return *err;
  std::sort(w.assets.begin(), w.assets.end(),
            [](const Asset& a, const Asset& b) { return a.Name < b.Name; });
  return std::move(w.assets);
}

}  // namespace vesk::cli
