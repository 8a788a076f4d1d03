// Windows only: how the folder seam spells UTF-8 paths for the wide file functions,
// and the paths only Windows has.
#include "os/windows/win32.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commands/ingest_documents_folder.hpp"
#include "os/folder.hpp"
#include "support.hpp"

namespace cdm::test {
namespace {

using os::win32::wide_path;

// Nothing listed: the listing did not open.
constexpr long not_listed = -1;

// How many entries a listing yields, "." and ".." left out; not_listed when it
// cannot open.
long listed_count(const std::string& path) {
    os::FolderListing listing(path);
    if (!listing.is_open()) return not_listed;
    long count = 0;
    while (const auto name = listing.next())
        if (*name != "." && *name != "..") ++count;
    return count;
}

// A UTF-8 path with "\" separators only.
std::string backslashed(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// The same with "/" separators only.
std::string slashed(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Folders and empty files made through the "\\?\" form, which reaches names the
// usual paths cannot (a last component ending in a space, or a path past the classic
// length); removed, deepest first, at the end of the scope.
class LiteralTree {
public:
    LiteralTree() = default;
    ~LiteralTree() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            it->second ? RemoveDirectoryW(it->first.c_str()) : DeleteFileW(it->first.c_str());
    }
    LiteralTree(const LiteralTree&) = delete;
    LiteralTree& operator=(const LiteralTree&) = delete;

    // `path` is a full path with "\" separators, without the prefix.
    bool folder(const std::wstring& path) {
        const std::wstring literal = L"\\\\?\\" + path;
        if (!CreateDirectoryW(literal.c_str(), nullptr)) return false;
        made_.emplace_back(literal, true);
        return true;
    }
    bool file(const std::wstring& path) {
        const std::wstring literal = L"\\\\?\\" + path;
        const os::win32::KernelHandle created(
            CreateFileW(literal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!created) return false;
        made_.emplace_back(literal, false);
        return true;
    }

private:
    std::vector<std::pair<std::wstring, bool>> made_;  // path, whether a folder
};

const char* const six_documents[] = {"a.pdf", "b.PDF", "c.png", "d.PNG", "e.jpg", "f.Jpg"};

TEST(WindowsPath, ShortPathsAreKeptAsTheyAre) {
    EXPECT_EQ(wide_path("C:/docs/a.pdf"), std::wstring(L"C:/docs/a.pdf"));
    EXPECT_EQ(wide_path("dossi\xC3\xA9 \xE2\x82\xB9"), std::wstring(L"dossi\u00e9 \u20b9"));
    EXPECT_EQ(wide_path("\xF0\x9F\x98\x80"), std::wstring(L"\xD83D\xDE00"));
    EXPECT_EQ(wide_path(""), std::wstring());
}

TEST(WindowsPath, NotUtf8OrHoldingNulIsNoPath) {
    EXPECT_FALSE(wide_path("C:/a\xFF").has_value());
    EXPECT_FALSE(wide_path("C:/a\xC0\xAF").has_value());  // overlong "/"
    EXPECT_FALSE(wide_path(std::string("C:/a\0b", 6)).has_value());
    EXPECT_FALSE(os::path_exists("C:/a\xFF"));
    EXPECT_FALSE(os::FolderListing("C:/\xFF").is_open());
}

TEST(WindowsPath, LongPathsGetTheExtendedPrefix) {
    const std::string segment(60, 'x');
    std::string path = "C:/" + segment + "/" + segment + "/" + segment + "/" + segment + "/" + segment + "/./a";
    const auto wide = wide_path(path);
    ASSERT_TRUE(wide.has_value());
    const std::wstring w_segment(60, L'x');
    EXPECT_EQ(*wide, L"\\\\?\\C:\\" + w_segment + L"\\" + w_segment + L"\\" + w_segment + L"\\" + w_segment + L"\\" +
                         w_segment + L"\\a");

    const std::string unc = "//server/share/" + segment + "/" + segment + "/" + segment + "/" + segment + "/a";
    const auto wide_unc = wide_path(unc);
    ASSERT_TRUE(wide_unc.has_value());
    EXPECT_EQ(wide_unc->substr(0, 21), L"\\\\?\\UNC\\server\\share\\");

    const std::string prefixed = "\\\\?\\C:\\" + std::string(300, 'y');
    EXPECT_EQ(wide_path(prefixed), std::wstring(prefixed.begin(), prefixed.end()));
}

TEST(WindowsPath, BothSeparatorsNameTheSameFolder) {
    TempDir dir;
    dir.add("docs/a.pdf");
    std::string backslashed = dir.str() + "\\docs";
    std::string slashed = dir.str() + "/docs";
    for (char& c : slashed)
        if (c == '\\') c = '/';
    for (const auto& path : {backslashed, slashed, backslashed + "\\", slashed + "/"}) {
        EXPECT_TRUE(os::path_exists(path)) << path;
        os::FolderListing listing(path);
        EXPECT_TRUE(listing.is_open()) << path;
        bool found = false;
        while (const auto name = listing.next()) found = found || *name == "a.pdf";
        EXPECT_TRUE(found) << path;
    }
}

// However a folder's path is written, the existence test and the listing answer for
// the same folder: the spellings that Windows folds into one (trailing spaces and
// dots dropped from the last component, either separator, repeated separators, "."
// and "..", paths relative to the current folder or drive, the "\\?\" form) give
// the same answer and the same entries.
TEST(WindowsPath, EverySpellingOfAFolderAnswersAlike) {
    TempDir dir;
    for (const char* name : six_documents) dir.add(std::string("docs/") + name);
    dir.add("sub/");
    const CurrentFolder here(dir.path());
    const std::string root = backslashed(dir.str());
    ASSERT_EQ(root.substr(1, 2), ":\\") << root;
    const std::string drive = root.substr(0, 2);  // "C:"
    const std::string rooted = root.substr(2);    // "\users\...", on the current drive
    const std::string prefixed = "\\\\?\\" + root;
    const struct {
        const char* label;
        std::string path;
    } table[] = {
        {"plain", root + "\\docs"},
        {"trailing space", root + "\\docs "},
        {"trailing spaces", root + "\\docs   "},
        {"trailing dot", root + "\\docs."},
        {"trailing dots", root + "\\docs.."},
        {"trailing space and dot", root + "\\docs ."},
        {"trailing dot and space", root + "\\docs. "},
        {"trailing separator", root + "\\docs\\"},
        {"doubled separators", root + "\\\\docs"},
        {"doubled trailing separator", root + "\\docs\\\\"},
        {"forward slashes", slashed(root) + "/docs"},
        {"forward slashes, trailing space", slashed(root) + "/docs "},
        {"forward trailing separator", slashed(root) + "/docs/"},
        {"mixed separators", root + "/docs"},
        {"doubled mixed separators", root + "/\\docs/"},
        {"dot segments", root + "\\sub\\..\\.\\docs"},
        {"long form", prefixed + "\\docs"},
        {"long form, trailing separator", prefixed + "\\docs\\"},
        {"relative", "docs"},
        {"relative, trailing space", "docs "},
        {"relative, trailing dot", ".\\docs."},
        {"relative, forward slashes", "./docs/"},
        {"relative through the parent", "sub\\..\\docs "},
        {"drive-relative", drive + "docs"},
        {"drive-relative, trailing dot", drive + "docs."},
        {"root-relative", rooted + "\\docs"},
        {"root-relative, trailing space", rooted + "\\docs "},
    };
    for (const auto& row : table) {
        EXPECT_TRUE(os::path_exists(row.path)) << row.label << ": " << row.path;
        EXPECT_EQ(listed_count(row.path), 6) << row.label << ": " << row.path;
    }
}

// Where the name on disk is not the one Win32 makes of the request, both answers are
// Win32's: a last component loses its trailing spaces and dots unless a separator
// follows it, and the "\\?\" form keeps every character. A folder "docs" (six
// documents) sits beside a folder "docs " (two), and a folder "only " has no "only".
TEST(WindowsPath, NamesTheSystemDoesNotFoldAnswerAsTheSystemDoes) {
    TempDir dir;
    for (const char* name : six_documents) dir.add(std::string("docs/") + name);
    LiteralTree tree;
    const std::wstring wroot = std::filesystem::path(dir.path()).make_preferred().wstring();
    for (const wchar_t* folder : {L"\\docs ", L"\\only "}) {
        ASSERT_TRUE(tree.folder(wroot + folder)) << GetLastError();
        for (const wchar_t* name : {L"\\x.pdf", L"\\y.pdf"}) ASSERT_TRUE(tree.file(wroot + folder + name));
    }
    const std::string root = backslashed(dir.str());
    const std::string prefixed = "\\\\?\\" + root;
    const struct {
        const char* label;
        std::string path;
        bool exists;
        long entries;
    } table[] = {
        {"space dropped: docs", root + "\\docs ", true, 6},
        {"space and dot dropped: docs", root + "\\docs .", true, 6},
        {"space kept before a separator", root + "\\docs \\", true, 2},
        {"space kept by the long form", prefixed + "\\docs ", true, 2},
        {"long form of docs", prefixed + "\\docs", true, 6},
        {"dot kept by the long form: no such folder", prefixed + "\\docs.", false, not_listed},
        {"space dropped: no folder only", root + "\\only ", false, not_listed},
        {"dot dropped: no folder only", root + "\\only .", false, not_listed},
        {"space kept before a separator: only ", root + "\\only \\", true, 2},
        {"long form of only ", prefixed + "\\only ", true, 2},
        {"missing, with a space", root + "\\missing ", false, not_listed},
    };
    for (const auto& row : table) {
        EXPECT_EQ(os::path_exists(row.path), row.exists) << row.label << ": " << row.path;
        EXPECT_EQ(listed_count(row.path), row.entries) << row.label << ": " << row.path;
        // The system's own answer for the spelling as given.
        const std::optional<std::wstring> wide = wide_path(row.path);
        ASSERT_TRUE(wide.has_value()) << row.label;
        EXPECT_EQ(GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES, row.exists) << row.label;
    }
}

// Past the classic length the spellings still fold into one folder, reached through
// the "\\?\" form.
TEST(WindowsPath, LongFoldersWhateverTheirSpelling) {
    TempDir dir;
    LiteralTree tree;
    const CurrentFolder here(dir.path());
    std::wstring wdeep = std::filesystem::path(dir.path()).make_preferred().wstring();
    std::string relative;
    for (wchar_t letter = L'a'; letter < L'f'; ++letter) {
        wdeep += L'\\' + std::wstring(60, letter);
        relative += (relative.empty() ? "" : "\\") + std::string(60, static_cast<char>(letter));
        ASSERT_TRUE(tree.folder(wdeep)) << GetLastError();
    }
    for (const char* name : six_documents) ASSERT_TRUE(tree.file(wdeep + L'\\' + std::wstring(name, name + 5)));
    const std::string deep = backslashed(dir.str()) + "\\" + relative;
    ASSERT_GT(deep.size(), static_cast<std::size_t>(MAX_PATH));
    const struct {
        const char* label;
        std::string path;
    } table[] = {
        {"plain", deep},
        {"trailing space", deep + " "},
        {"trailing dots", deep + ".."},
        {"trailing separator", deep + "\\"},
        {"forward slashes", slashed(deep) + "/"},
        {"doubled separators", deep.substr(0, 3) + "\\" + deep.substr(3)},
        {"long form", "\\\\?\\" + deep},
        {"relative", relative},
        {"relative, trailing space and dot", relative + " ."},
    };
    for (const auto& row : table) {
        EXPECT_TRUE(os::path_exists(row.path)) << row.label;
        EXPECT_EQ(listed_count(row.path), 6) << row.label;
    }
}

// The ingestion command counts the documents of the folder it found, whatever the
// spelling of its path.
TEST(WindowsPath, TheCommandCountsTheFolderItFinds) {
    TempDir dir;
    for (const char* name : six_documents) dir.add(std::string("docs/") + name);
    const std::string root = backslashed(dir.str());
    const std::string expected = "Successfully parsed 6 physical files via Zero-Copy CDM pipeline";
    for (const std::string& path : {root + "\\docs", root + "\\docs ", root + "\\docs. ", slashed(root) + "/docs//",
                                    "\\\\?\\" + root + "\\docs"}) {
        const auto stats = commands::ingest_documents_folder(path);
        ASSERT_TRUE(stats.has_value()) << path;
        EXPECT_EQ(stats->message, expected) << path;
    }
    const auto missing = commands::ingest_documents_folder(root + "\\missing ");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Specified folder does not exist: " + root + "\\missing ");
}

TEST(WindowsErrors, DescribedInOneLine) {
    const std::string text = os::win32::describe_error(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(os::win32::describe_error(0x2FFFFFFF), "error 805306367");
}

}  // namespace
}  // namespace cdm::test
