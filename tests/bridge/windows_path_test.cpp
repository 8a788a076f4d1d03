// Windows only: how the folder seam spells UTF-8 paths for the wide file functions,
// and the paths only Windows has.
#include "platform/os/windows/win32.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/folder.hpp"
#include "support.hpp"

namespace cdm::test {
namespace {

using os::win32::wide_path;

TEST(WindowsPath, ShortPathsAreKeptAsTheyAre) {
    EXPECT_EQ(wide_path("C:/docs/a.pdf"), std::wstring(L"C:/docs/a.pdf"));
    EXPECT_EQ(wide_path("dossi\xC3\xA9 \xE2\x82\xB9"), std::wstring(L"dossi\u00e9 \u20b9"));
    // U+1F600 does not fit one 16-bit wchar_t, so it becomes the surrogate pair D83D DE00.
    EXPECT_EQ(wide_path("\xF0\x9F\x98\x80"), std::wstring(L"\xD83D\xDE00"));
    // An empty path converts to an empty string, which is a different result from the missing
    // value that invalid input gives.
    EXPECT_EQ(wide_path(""), std::wstring());
}

TEST(WindowsPath, NotUtf8OrHoldingNulIsNoPath) {
    EXPECT_FALSE(wide_path("C:/a\xFF").has_value());
    EXPECT_FALSE(wide_path("C:/a\xC0\xAF").has_value());  // overlong "/"
    // The explicit length, 6, keeps the NUL and the "b" after it in the path.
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

    // A path that already has the prefix must not get a second one. It is plain ASCII, so widening
    // it character by character gives the expected text.
    const std::string prefixed = "\\\\?\\C:\\" + std::string(300, 'y');
    EXPECT_EQ(wide_path(prefixed), std::wstring(prefixed.begin(), prefixed.end()));
}

TEST(WindowsPath, BothSeparatorsNameTheSameFolder) {
    TempDir dir;
    dir.add("docs/a.pdf");
    std::string backslashed = dir.str() + "\\docs";
    std::string slashed = dir.str() + "/docs";
    // The temporary folder's own path may hold backslashes too, so all of them are turned, not
    // just the one before "docs".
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

TEST(WindowsErrors, DescribedInOneLine) {
    const std::string text = os::win32::describe_error(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // A code without a system message falls back to its number in decimal: 0x2FFFFFFF is
    // 805306367.
    EXPECT_EQ(os::win32::describe_error(0x2FFFFFFF), "error 805306367");
}

}  // namespace
}  // namespace cdm::test
