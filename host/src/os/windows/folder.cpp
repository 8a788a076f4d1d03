#include "os/folder.hpp"

#include "os/windows/win32.hpp"

#include <cwchar>
#include <utility>

namespace cdm::os {

bool path_exists(std::string_view utf8_path) {
    // The same full path as the listing's, so that both answer for the same folder.
    const std::optional<std::wstring> path = win32::full_path(utf8_path);
    if (!path) return false;
    // Opening with no access right reads nothing; FILE_FLAG_BACKUP_SEMANTICS opens
    // folders too, and without FILE_FLAG_OPEN_REPARSE_POINT links are followed (a
    // dangling link does not exist).
    const win32::KernelHandle file(CreateFileW(path->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file) return true;
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_NOT_READY:
        case ERROR_DIRECTORY: return false;
        default:
            // Something is there that cannot be opened (in use by the system, or
            // refused): its attributes still tell.
            return GetFileAttributesW(path->c_str()) != INVALID_FILE_ATTRIBUTES;
    }
}

struct FolderListing::Impl {
    win32::FindHandle find;
    WIN32_FIND_DATAW entry{};
    bool opened = false;
    bool entry_pending = false;  // `entry` holds the first name, not yet returned
    std::string name;            // the last name returned, UTF-8
    ReadFaults faults;
    std::size_t reads = 0;

    enum class Read { entry, end, failed };

    // One read: the pending first entry, or the next one from FindNextFileW.
    Read read() {
        const ReadFault fault = faults ? faults(reads) : ReadFault::none;
        ++reads;
        if (fault == ReadFault::listing) return Read::failed;
        if (entry_pending) {
            entry_pending = false;
        } else if (!FindNextFileW(find.get(), &entry)) {
            return GetLastError() == ERROR_NO_MORE_FILES ? Read::end : Read::failed;
        }
        return fault == ReadFault::entry ? Read::failed : Read::entry;
    }
};

FolderListing::FolderListing(std::string_view utf8_path, ReadFaults faults) : impl_(std::make_unique<Impl>()) {
    impl_->faults = std::move(faults);
    // The full path that path_exists() tests, so that the folder listed is the one
    // found: a pattern built on the spelling given would keep what the system drops
    // from a last component (the trailing space of "docs " is kept before "\\*").
    std::optional<std::wstring> pattern = win32::full_path(utf8_path);
    if (!pattern) return;
    if (pattern->back() != L'\\') *pattern += L'\\';
    *pattern += L'*';
    // Basic information only (no 8.3 names), fetched in large batches.
    const HANDLE found = FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &impl_->entry, FindExSearchNameMatch,
                                          nullptr, FIND_FIRST_EX_LARGE_FETCH);
    const DWORD error = found == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    impl_->find = win32::FindHandle(found);
    impl_->entry_pending = static_cast<bool>(impl_->find);
    // No entry at all (a drive's empty root has no "." either) is an open, empty listing.
    impl_->opened = impl_->entry_pending || error == ERROR_FILE_NOT_FOUND;
}

FolderListing::~FolderListing() = default;

bool FolderListing::is_open() const { return impl_->opened; }

std::optional<std::string_view> FolderListing::next() {
    Impl& it = *impl_;
    if (!it.find) return std::nullopt;
    for (int failed_reads = 0;;) {
        const Impl::Read read = it.read();
        if (read == Impl::Read::entry) break;
        if (read == Impl::Read::end || ++failed_reads >= max_failed_reads) {
            it.find.reset();
            return std::nullopt;
        }
    }
    win32::narrow(std::wstring_view(it.entry.cFileName, std::wcslen(it.entry.cFileName)), it.name);
    return std::string_view(it.name);
}

}  // namespace cdm::os
