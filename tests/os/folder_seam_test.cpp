// The folder seam on real folders: whether a path exists, and the streaming listing of
// a folder's entry names, UTF-8 in and out on every platform.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "os/folder.hpp"
#include "support.hpp"

namespace cdm::test {
namespace {

// The names a listing yields, "." and ".." left out (some systems report them).
std::multiset<std::string> listed_names(const std::string& path) {
    os::FolderListing listing(path);
    std::multiset<std::string> names;
    while (const auto name = listing.next())
        if (*name != "." && *name != "..") names.emplace(*name);
    EXPECT_FALSE(listing.next().has_value()) << "a finished listing stays finished";
    return names;
}

TEST(FolderSeam, PathExists) {
    TempDir dir;
    dir.add("docs/a.pdf");
    dir.add("dossi\xC3\xA9/");
    const struct {
        const char* label;
        std::string path;
        bool exists;
    } table[] = {
        {"folder", dir.str() + "/docs", true},
        {"folder with trailing separator", dir.str() + "/docs/", true},
        {"file", dir.str() + "/docs/a.pdf", true},
        {"non-ASCII folder", dir.str() + "/dossi\xC3\xA9", true},
        {"same name decomposed", dir.str() + "/dossie\xCC\x81", false},
        {"missing", dir.str() + "/missing", false},
        {"inside a file", dir.str() + "/docs/a.pdf/x", false},
        {"empty", "", false},
        {"NUL inside", dir.str() + std::string("\0/docs", 6), false},
    };
    for (const auto& row : table) EXPECT_EQ(os::path_exists(row.path), row.exists) << row.label;
}

TEST(FolderSeam, ListsEveryNameOnceInUtf8) {
    TempDir dir;
    const std::multiset<std::string> names = {
        "a.pdf", "B.PNG",  "\xE6\x96\x87\xE6\x9B\xB8.pdf", "\xF0\x9F\x98\x80.jpg", "r\xC3\xA9sum\xC3\xA9",
        "sub",   ".hidden"};
    for (const auto& name : names) dir.add(name == "sub" ? name + "/" : name);
    dir.add("sub/inner.pdf");  // not listed: only the folder's own entries

    os::FolderListing listing(dir.str());
    EXPECT_TRUE(listing.is_open());
    EXPECT_EQ(listed_names(dir.str()), names);
}

TEST(FolderSeam, ManyEntriesStreamed) {
    TempDir dir;
    constexpr int count = 3000;
    for (int i = 0; i < count; ++i) dir.add("entry-" + std::to_string(i) + ".pdf");
    const auto names = listed_names(dir.str());
    EXPECT_EQ(names.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(names.count("entry-0.pdf"), 1u);
    EXPECT_EQ(names.count("entry-2999.pdf"), 1u);
}

TEST(FolderSeam, WhatCannotBeListedGivesNothing) {
    TempDir dir;
    dir.add("file.pdf");
    dir.add("empty/");
    for (const std::string& path :
         {dir.str() + "/file.pdf", dir.str() + "/missing", std::string(), dir.str() + std::string("\0", 1)}) {
        os::FolderListing listing(path);
        EXPECT_FALSE(listing.is_open()) << path;
        EXPECT_FALSE(listing.next().has_value()) << path;
    }
    os::FolderListing empty(dir.str() + "/empty");
    EXPECT_TRUE(empty.is_open());
    EXPECT_TRUE(listed_names(dir.str() + "/empty").empty());
}

// The names of a listing in the order the system yields them ("." and ".." kept), and
// the number of reads it made.
struct Listed {
    std::vector<std::string> names;
    std::size_t reads = 0;
};

Listed list_with_faults(const std::string& path, const os::ReadFaults& faults) {
    Listed listed;
    os::FolderListing listing(path, [&](std::size_t read) {
        ++listed.reads;
        return faults ? faults(read) : os::ReadFault::none;
    });
    while (const auto name = listing.next()) listed.names.emplace_back(*name);
    EXPECT_FALSE(listing.next().has_value()) << "a finished listing stays finished";
    return listed;
}

// Reads that fail, as a failing disk or network share makes them: an unreadable entry
// is passed over and the listing goes on; failures that yield nothing end the listing
// after a bounded number in a row, and fewer than that are waited out.
TEST(FolderSeam, FailingReads) {
    TempDir dir;
    for (const char* name : {"a.pdf", "b.png", "c.jpg", "d.txt", "sub"}) dir.add(name);
    const std::vector<std::string> order = list_with_faults(dir.str(), {}).names;
    ASSERT_GE(order.size(), 5u);
    const std::size_t limit = os::FolderListing::max_failed_reads;

    for (std::size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + order[k]);
        // One unreadable entry: every other name, in the same order.
        std::vector<std::string> without_k = order;
        without_k.erase(without_k.begin() + static_cast<std::ptrdiff_t>(k));
        EXPECT_EQ(
            list_with_faults(dir.str(),
                             [k](std::size_t read) { return read == k ? os::ReadFault::entry : os::ReadFault::none; })
                .names,
            without_k);

        // A few failures in a row without an entry: nothing is lost.
        EXPECT_EQ(list_with_faults(dir.str(),
                                   [k, limit](std::size_t read) {
                                       return read >= k && read < k + limit - 1 ? os::ReadFault::listing
                                                                                : os::ReadFault::none;
                                   })
                      .names,
                  order);

        // Failing for ever from this read on: the names before it, then the end,
        // after `limit` failed reads.
        const Listed failing = list_with_faults(
            dir.str(), [k](std::size_t read) { return read >= k ? os::ReadFault::listing : os::ReadFault::none; });
        EXPECT_EQ(failing.names,
                  std::vector<std::string>(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k)));
        EXPECT_EQ(failing.reads, k + limit);
    }

    // Every entry unreadable, one after the other: fewer than `limit` of them are all
    // passed over and the listing reaches its end.
    ASSERT_LT(order.size(), limit);
    EXPECT_TRUE(list_with_faults(dir.str(), [](std::size_t) { return os::ReadFault::entry; }).names.empty());
}

// However a folder's path is written, the existence test and the listing answer for
// the same folder. The spellings here mean one folder on every system; those only
// Windows folds are in windows_path_test.cpp.
TEST(FolderSeam, EverySpellingOfAFolderAnswersAlike) {
    TempDir dir;
    const std::multiset<std::string> names = {"a.pdf", "b.png", "c.jpg", "d.PDF", "e.txt", "f"};
    for (const auto& name : names) dir.add("docs/" + name);
    dir.add("sub/");
    const CurrentFolder here(dir.path());
    const std::string root = dir.str();
    const struct {
        const char* label;
        std::string path;
    } table[] = {
        {"plain", root + "/docs"},
        {"trailing separator", root + "/docs/"},
        {"doubled separators", root + "//docs"},
        {"doubled trailing separator", root + "/docs//"},
        {"current-folder segment", root + "/./docs"},
        {"ending in the current folder", root + "/docs/."},
        {"through the parent", root + "/sub/../docs"},
        {"relative", "docs"},
        {"relative from the current folder", "./docs/"},
    };
    for (const auto& row : table) {
        EXPECT_TRUE(os::path_exists(row.path)) << row.label;
        EXPECT_TRUE(os::FolderListing(row.path).is_open()) << row.label;
        EXPECT_EQ(listed_names(row.path), names) << row.label;
    }
}

}  // namespace
}  // namespace cdm::test
