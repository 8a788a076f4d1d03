#include "os/folder.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace cdm::os {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace

bool path_exists(std::string_view utf8_path) {
    // A path holding a NUL byte is malformed: the system would see only the part before it.
    if (holds_nul(utf8_path)) return false;
    struct stat attributes;
    return ::stat(std::string(utf8_path).c_str(), &attributes) == 0;
}

struct FolderListing::Impl {
    std::unique_ptr<DIR, DirCloser> dir;
    ReadFaults faults;
    std::size_t reads = 0;

    // One read: an entry, or nothing with errno telling the end (0) from a failure.
    const dirent* read() {
        const ReadFault fault = faults ? faults(reads) : ReadFault::none;
        ++reads;
        if (fault == ReadFault::listing) {
            errno = EIO;
            return nullptr;
        }
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry != nullptr && fault == ReadFault::entry) {
            errno = EIO;
            return nullptr;
        }
        return entry;
    }
};

FolderListing::FolderListing(std::string_view utf8_path, ReadFaults faults) : impl_(std::make_unique<Impl>()) {
    impl_->faults = std::move(faults);
    if (!holds_nul(utf8_path)) impl_->dir.reset(opendir(std::string(utf8_path).c_str()));
}

FolderListing::~FolderListing() = default;

bool FolderListing::is_open() const { return impl_->dir != nullptr; }

std::optional<std::string_view> FolderListing::next() {
    if (!impl_->dir) return std::nullopt;
    for (int failed_reads = 0; failed_reads < max_failed_reads;) {
        const dirent* entry = impl_->read();
        if (entry != nullptr) return std::string_view(entry->d_name, std::strlen(entry->d_name));
        if (errno == 0) break;  // listing exhausted
        ++failed_reads;         // an unreadable entry: go on, but not forever
    }
    impl_->dir.reset();
    return std::nullopt;
}

}  // namespace cdm::os
