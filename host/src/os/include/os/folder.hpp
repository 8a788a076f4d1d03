// The file system as the ingestion command sees it: whether a path exists, and the
// names of a folder's entries, read one at a time. Paths and names are UTF-8 on
// every platform (wide strings inside on Windows).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cdm::os {

// Whether something exists at `utf8_path`, links (reparse points) followed. A path
// that holds a NUL byte, or is not UTF-8 where the system needs wide text, does not.
bool path_exists(std::string_view utf8_path);

// How one read of a listing fails, when a test stands in for a failing system.
enum class ReadFault {
    none,     // the system's read as it is
    entry,    // the system reads the next entry but reports it unreadable
    listing,  // the read fails without yielding or passing over any entry
};

// Decides the fault of each read the listing makes (numbered from 0, the first
// entry's read included). Empty: every read is the system's own.
using ReadFaults = std::function<ReadFault(std::size_t read_number)>;

// A streaming listing of the entries directly inside a folder, "." and ".."
// included where the system reports them. Not copyable; closes its handle when it
// goes.
class FolderListing {
public:
    // Opens the listing; a path that is no folder, or that cannot be listed, gives
    // an empty listing (next() returns nothing at once). `faults` makes reads fail
    // (tests only).
    explicit FolderListing(std::string_view utf8_path, ReadFaults faults = {});
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // Whether the folder could be opened for listing.
    bool is_open() const;

    // The next entry's name, valid until the following call; nothing at the end.
    // Entries the system cannot read are passed over; a listing whose reads keep
    // failing without yielding an entry ends (max_failed_reads in a row).
    std::optional<std::string_view> next();

    // Failed reads in a row after which a listing ends.
    static constexpr int max_failed_reads = 16;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cdm::os
