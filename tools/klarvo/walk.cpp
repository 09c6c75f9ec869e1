#include "walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace klarvo::tool {
namespace {

// Bounds the depth of a walk: deeper trees are reported, not entered, so
// that a pathological tree cannot exhaust the stack.
constexpr int kMaxDepth = 256;

struct DirectoryId {
  dev_t device;
  ino_t inode;
  bool operator==(const DirectoryId& other) const {
    return device == other.device && inode == other.inode;
  }
};

std::string Join(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

class Walker {
 public:
  Walker(const WalkOptions& options, std::vector<WalkEntry>* out) : options_(options), out_(out) {}

  void Walk(const std::string& directory, const struct stat& info, int depth) {
    DirectoryId id{info.st_dev, info.st_ino};
    if (std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end()) {
      out_->push_back({directory, "directory loop: already being walked"});
      return;
    }
    if (depth > kMaxDepth) {
      out_->push_back({directory, "directory tree too deep"});
      return;
    }
    std::vector<std::string> names;
    if (!ReadNames(directory, &names)) return;
    ancestors_.push_back(id);
    for (const std::string& name : names) {
      std::string path = Join(directory, name);
      struct stat entry {};
      if (::lstat(path.c_str(), &entry) != 0) {
        out_->push_back({path, std::strerror(errno)});
        continue;
      }
      if (S_ISLNK(entry.st_mode)) {
        if (!options_.follow_symlinks) continue;
        if (::stat(path.c_str(), &entry) != 0) {
          out_->push_back({path, std::string("broken link: ") + std::strerror(errno)});
          continue;
        }
      }
      if (S_ISDIR(entry.st_mode)) {
        Walk(path, entry, depth + 1);
      } else if (S_ISREG(entry.st_mode)) {
        out_->push_back({path, ""});
      }
      // Sockets, FIFOs and devices inside a tree are not media files.
    }
    ancestors_.pop_back();
  }

 private:
  bool ReadNames(const std::string& directory, std::vector<std::string>* names) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
      out_->push_back({directory, std::string("cannot read directory: ") + std::strerror(errno)});
      return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(std::move(name));
      errno = 0;
    }
    int error = errno;
    ::closedir(dir);
    if (error != 0) {
      out_->push_back({directory, std::string("cannot read directory: ") + std::strerror(error)});
    }
    std::sort(names->begin(), names->end());
    return true;
  }

  const WalkOptions& options_;
  std::vector<WalkEntry>* out_;
  std::vector<DirectoryId> ancestors_;
};

}  // namespace

std::vector<WalkEntry> ExpandPaths(const std::vector<std::string>& paths,
                                   const WalkOptions& options) {
  std::vector<WalkEntry> out;
  Walker walker(options, &out);
  for (const std::string& path : paths) {
    struct stat info {};
    if (options.recursive && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      walker.Walk(path, info, 0);
    } else {
      // Files, and anything that cannot be examined, go to the open, which
      // reports what is wrong with them.
      out.push_back({path, ""});
    }
  }
  return out;
}

}  // namespace klarvo::tool
