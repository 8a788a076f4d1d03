// The file system as the ingestion command sees it: whether a path exists, and the
// names of a folder's entries, read one at a time. Paths and names are UTF-8 on
// every platform (wide strings inside on Windows).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cdm::os {

// Whether something exists at `utf8_path`, links (reparse points) followed. A path
// that holds a NUL byte, or is not UTF-8 where the system needs wide text, does not.
bool path_exists(std::string_view utf8_path);

// A streaming listing of the entries directly inside a folder, "." and ".."
// included where the system reports them. Not copyable; closes its handle when it
// goes.
class FolderListing {
public:
    // Opens the listing; a path that is no folder, or that cannot be listed, gives
    // an empty listing (next() returns nothing at once).
    explicit FolderListing(std::string_view utf8_path);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // Whether the folder could be opened for listing.
    bool is_open() const;

    // The next entry's name, valid until the following call; nothing at the end.
    // Entries the system cannot read are passed over; a listing that keeps failing
    // ends.
    std::optional<std::string_view> next();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cdm::os
