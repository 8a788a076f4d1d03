// The ingestion command on small real folders, its name rules and its statistics.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/ingest_documents_folder.hpp"
#include "os/folder.hpp"
#include "support.hpp"

namespace cdm::test {
namespace {

using namespace std::chrono_literals;
using commands::IngestionStats;

// The three records are the same for every folder. They are kept as text, not as parsed values, so
// that member order and number layout such as 145000.0 are compared too.
const char* const rows_json =
    R"([{"doc_id":"DOC-2024-001","doc_type":"Tax Invoice","date":"2024-11-01","party":"Reliance Industries Ltd","total_amount":145000.0,"tax_amount":26100.0,"status":"Verified & Merkle Sealed"},)"
    R"({"doc_id":"DOC-2024-002","doc_type":"Bank Statement","date":"2024-11-05","party":"HDFC Bank Corporate","total_amount":5000000.0,"tax_amount":0.0,"status":"Structured to Parquet"},)"
    R"({"doc_id":"DOC-2024-003","doc_type":"Medical Claim","date":"2024-11-08","party":"Apollo Hospitals Ltd","total_amount":87500.0,"tax_amount":4375.0,"status":"Extracted via OCR Restorer"}])";

// Pages and files are separate arguments because small counts break the ratio of twelve pages a
// file: one file still reports 36 pages.
std::string expected_json(std::uint64_t pages, std::uint64_t latency, std::uint64_t files) {
    return R"({"success":true,"total_pages":)" + std::to_string(pages) + R"(,"latency_ms":)" + std::to_string(latency) +
           R"(,"message":"Successfully parsed )" + std::to_string(files) +
           R"( physical files via Zero-Copy CDM pipeline","extracted_records":)" + rows_json + "}";
}

std::string to_json(const IngestionStats& stats) {
    bridge::JsonWriter w;
    write_json(w, stats);
    return w.take();
}

// A monotonic clock whose every reading is `step` later than the one before; counts
// its readings in `reads` when given.
commands::IngestionSeams stepping_clock(std::chrono::nanoseconds step,
                                        std::shared_ptr<std::atomic<int>> reads = nullptr) {
    commands::IngestionSeams seams;
    // The time is held by a shared pointer because the clock is a copyable function: all its
    // copies advance the same time. A run that reads it once at the start and once at the end
    // therefore measures exactly one step.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} + 1h);
    seams.now = [now, step, reads] {
        if (reads) ++*reads;
        *now += step;
        return *now;
    };
    return seams;
}

// Runs the real command on `path` through the registry; returns the answer.
bridge::CommandAnswer ingest_call(const std::string& path) {
    // Built at the first call and then shared by all tests that use this helper. It runs on the
    // real clock, so callers fix latency_ms before comparing.
    static AppRegistry app;
    // The path goes through the writer so that backslashes, quotes and NUL bytes reach the command
    // properly escaped.
    bridge::JsonWriter payload;
    payload.begin_object();
    payload.key("folderPath");
    payload.string(path);
    payload.end_object();
    Outcome out = send(app.registry, "ingest_documents_folder", payload.take());
    // A throw, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    if (!out.answer) throw std::runtime_error("no answer");
    return *out.answer;
}

// The answer of a successful run, with latency_ms checked (>= 4) and then fixed at 4.
std::string success_text_with_latency_4(const bridge::CommandAnswer& answer) {
    EXPECT_TRUE(answer.success) << answer.json;
    // A failed call answers with a plain JSON string, so at() below throws for it and the test
    // ends there instead of comparing a wrong text.
    auto parsed = nlohmann::json::parse(answer.json);
    EXPECT_GE(parsed.at("latency_ms").get<std::uint64_t>(), 4u);
    // The number is replaced in the original text, since writing the parsed value out again would
    // sort the members. For example "latency_ms":17, becomes "latency_ms":4, and the comma found
    // is the one before "message".
    std::string text = answer.json;
    const std::string marker = R"("latency_ms":)";
    const auto at = text.find(marker) + marker.size();
    text.replace(at, text.find(',', at) - at, "4");
    return text;
}

// A file named like a document beside a folder of four documents.
struct FileAndFolder {
    // Must stay the first member: the two paths below are initialised by creating entries in it.
    TempDir dir;
    std::filesystem::path file = dir.add("single.pdf");
    std::filesystem::path folder = dir.add("docs/");
    FileAndFolder() {
        for (const char* name : {"a.pdf", "b.png", "c.jpg", "d.jpg"}) dir.add(std::string("docs/") + name);
    }
};

// What follows the last dot must be pdf, png or jpg in any ASCII case, and something must stand
// before that dot. ".pdf" has nothing there and does not count, while "..pdf" has a dot there and
// does. Spaces and line ends are not trimmed.
TEST(IngestNames, ExtensionAndComparisonRules) {
    // The non-ASCII names are split into two literals because a hex escape takes every hex digit
    // after it: "\x91f" would be read as one escape.
    const struct {
        const char* name;
        bool counts;
    } table[] = {
        {"a.pdf", true},
        {"REPORT.PDF", true},
        {"scan.Jpg", true},
        {"a.b.png", true},
        {".notes.pdf", true},
        {"x.pNg", true},
        {"..pdf", true},
        {"photo.jpeg", false},
        {"contract.pdfx", false},
        {"archive.pdf.zip", false},
        {".pdf", false},
        {"pdf", false},
        {"file.", false},
        {"file.pdf.", false},
        {"a.pd", false},
        {"a.tif", false},
        {"a. pdf", false},
        {"a.pdf ", false},
        {"a.jpg\n", false},
        {"..", false},
        {".", false},
        {"a.p\xC4\x91"
         "f",
         false},
        {"a.\xC5\xBF"
         "df",
         false},  // no Unicode folding
    };
    for (const auto& row : table) EXPECT_EQ(commands::is_document_name(row.name), row.counts) << row.name;
}

TEST(IngestFolder, CountsMatchingEntriesDirectlyInsideOnly) {
    TempDir dir;
    for (const char* name : {"REPORT.PDF", "scan.Jpg", "a.b.png", ".notes.pdf", "plain.jpg"}) dir.add(name);
    for (const char* name : {"photo.jpeg", "contract.pdfx", "archive.pdf.zip", ".pdf", "pdf", "file."}) dir.add(name);
    dir.add("scans.pdf/");            // a folder named like a document counts once ...
    dir.add("scans.pdf/inner1.pdf");  // ... and nothing inside sub-folders counts
    dir.add("sub/deeper.png");

    // Five files and the folder scans.pdf make six; at twelve pages each the answer below has 72.
    EXPECT_EQ(commands::count_documents(dir.str()), 6u);
    EXPECT_EQ(success_text_with_latency_4(ingest_call(dir.str())), expected_json(72, 4, 6));
}

// Names are UTF-8 in the payload and in the listing, whatever the system's own
// encoding of names (UTF-16 on Windows, where a narrow API would use the ANSI code
// page and miss these).
TEST(IngestFolder, NonAsciiNamesInThePathAndInTheFolder) {
    TempDir dir;
    const std::string folder = "dossi\xC3\xA9 \xE2\x82\xB9 \xE6\x96\x87\xE6\x9B\xB8";  // "dossié ₹ 文書"
    dir.add(folder + "/");
    // Three of the four names count; the .txt one shows that a non-ASCII name alone does not make
    // a document. The upper-case .PNG checks that ASCII case is still ignored beside UTF-8
    // letters.
    for (const std::string name :
         {"\xE6\x96\x87\xE6\x9B\xB8.pdf", "r\xC3\xA9sum\xC3\xA9.PNG", "\xF0\x9F\x98\x80.jpg", "\xC3\xA9t\xC3\xA9.txt"})
        dir.add(folder + "/" + name);
    const std::string path = dir.str() + "/" + folder;

    EXPECT_EQ(commands::count_documents(path), 3u);
    EXPECT_EQ(success_text_with_latency_4(ingest_call(path)), expected_json(36, 4, 3));
    // The error must repeat the path in the UTF-8 it was sent in, not in a converted form.
    const std::string missing = path + "-x";
    EXPECT_EQ(ingest_call(missing).json, bridge::json_string("Specified folder does not exist: " + missing));
}

// A path longer than the classic 260-character limit of Windows.
TEST(IngestFolder, LongPath) {
    TempDir dir;
    std::string relative;
    // Six segments of 51 characters with their slashes make 306. Each name stays short, so it is
    // the total length that is tested and not the limit on a single name. The trailing slash makes
    // add() create a folder.
    for (int i = 0; i < 6; ++i) relative += std::string(50, static_cast<char>('a' + i)) + "/";
    dir.add(relative);
    for (const char* name : {"a.pdf", "b.png", "c.jpg", "d.jpg", "e.txt"}) dir.add(relative + name);
    const std::string path = dir.str() + "/" + relative;
    ASSERT_GT(path.size(), 300u);

    EXPECT_EQ(success_text_with_latency_4(ingest_call(path)), expected_json(48, 4, 4));
}

TEST(IngestFolder, LinksAreFollowedAndCountedByName) {
    const FileAndFolder fixture;
    const TempDir& dir = fixture.dir;
    const auto& file = fixture.file;
    const auto& folder = fixture.folder;
    const auto names = dir.add("names/");
    dir.add("names/a.pdf");
    for (const auto& [target, link] :
         {std::pair{folder, dir.path() / "link-to-docs"}, std::pair{file, dir.path() / "link-to-file"},
          std::pair{dir.path() / "missing", dir.path() / "dangling"},
          std::pair{dir.path() / "missing", names / "dangling.png"}}) {
        // Creating links can be refused by the system or the account, which says nothing about the
        // command, so the test is skipped then.
        if (const auto made = make_link(target, link); !made) GTEST_SKIP() << made.error();
    }

    // The listing goes by names: a link to nothing named like a document counts.
    EXPECT_EQ(commands::count_documents(utf8(names)), 2u);
    // The command follows the link it is given: a link to the folder gives the folder's four
    // documents, and a link to a file gives the file's answer although "link-to-file" has no
    // extension. A link to nothing is reported as missing, unlike the dangling entry inside a
    // listed folder, which counted by its name.
    const struct {
        const char* label;
        std::string path;
        bool success;
        std::string json;
    } table[] = {
        {"linked folder is followed", utf8(dir.path() / "link-to-docs"), true, expected_json(48, 4, 4)},
        {"linked file", utf8(dir.path() / "link-to-file"), true, expected_json(36, 4, 1)},
        {"dangling link", utf8(dir.path() / "dangling"), false,
         bridge::json_string("Specified folder does not exist: " + utf8(dir.path() / "dangling"))},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        const auto answer = ingest_call(row.path);
        EXPECT_EQ(answer.success, row.success);
        EXPECT_EQ(row.success ? success_text_with_latency_4(answer) : answer.json, row.json);
    }
}

// Pages are 12 * max(files, 3) and the message names max(files, 1). No file thus gives 36 pages
// and "1", three files still give 36, and the fourth is the first to raise the pages, to 48.
TEST(IngestFolder, PageTotalsAndMessageAroundTheThresholds) {
    const struct {
        int files;
        std::uint64_t pages;
        std::uint64_t in_message;
    } table[] = {{0, 36, 1}, {1, 36, 1}, {3, 36, 3}, {4, 48, 4}, {5, 60, 5}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.files);
        TempDir dir;
        for (int i = 0; i < row.files; ++i) dir.add("doc" + std::to_string(i) + ".pdf");
        // Never counted; it also keeps the row with no documents from testing a completely empty
        // folder.
        dir.add("notes.txt");
        EXPECT_EQ(success_text_with_latency_4(ingest_call(dir.str())), expected_json(row.pages, 4, row.in_message));
    }
}

TEST(IngestFolder, PathsThatAreNotFolders) {
    const FileAndFolder fixture;
    const TempDir& dir = fixture.dir;
    const auto& file = fixture.file;
    const auto& folder = fixture.folder;

    // A file at the path is no error: it gives one file and 36 pages. The path is used exactly as
    // sent, so a leading space makes it a different, missing path, and the message then has two
    // spaces after the colon. The NUL row begins with a folder that exists; code that stopped at
    // the NUL would wrongly list it.
    const struct {
        const char* label;
        std::string path;
        bool success;
        std::string json;
    } table[] = {
        {"folder", folder.string(), true, expected_json(48, 4, 4)},
        {"folder with trailing slash", folder.string() + "/", true, expected_json(48, 4, 4)},
        {"file", file.string(), true, expected_json(36, 4, 1)},
        {"nothing at the path", (dir.path() / "missing").string(), false,
         bridge::json_string("Specified folder does not exist: " + (dir.path() / "missing").string())},
        {"empty path", "", false, R"("Specified folder does not exist: ")"},
        {"path not trimmed", " " + folder.string(), false,
         bridge::json_string("Specified folder does not exist:  " + folder.string())},
        {"NUL inside the path", folder.string() + std::string("\0/x", 3), false,
         bridge::json_string("Specified folder does not exist: " + folder.string() + std::string("\0/x", 3))},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        const auto answer = ingest_call(row.path);
        EXPECT_EQ(answer.success, row.success);
        // Only a success carries a latency to fix; an error text is compared as it came.
        EXPECT_EQ(row.success ? success_text_with_latency_4(answer) : answer.json, row.json);
    }
}

#ifndef _WIN32
// Runs `work` in a child process, as the unprivileged user "nobody" (uid and gid
// 65534) when the test runs as root, who lists every folder; returns what it wrote.
std::string as_unprivileged_user(const std::function<std::string()>& work) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    // Giving up root cannot be undone, so it happens in a child and the test process keeps its
    // rights.
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        ::close(out[0]);
        // The order matters: groups and gid go first, because once the uid is changed the process
        // may no longer change them. The first failing step ends the child with status 2.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        // Work done as root would list the locked folder and hide what is tested, so a text that
        // matches no expected answer is sent instead.
        const std::string text = ::geteuid() == 0 ? std::string("still root") : work();
        // A short write gives status 3. The child leaves by _exit so that it does not run the exit
        // handlers and flush the buffers it inherited from the test process.
        const bool written = ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(out[1]);
    // The parent's write end is closed by now; while it stayed open, read() would never report the
    // end. Reading comes before waitpid because a child whose text filled the pipe would block and
    // never exit.
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return text;
}
#endif

TEST(IngestFolder, UnlistableFolderCountsZero) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a folder that cannot be listed: POSIX mode bits have no such effect on Windows, and "
                    "wine enforces no Windows access control list";
#else
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // reachable by the unprivileged user
    const auto locked = dir.add("locked/");
    dir.add("locked/a.pdf");
    dir.add("locked/b.pdf");
    dir.add("locked/c.pdf");
    dir.add("locked/d.pdf");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // The handler is called directly because fork copies only the calling thread: the workers of a
    // pool started earlier do not exist in the child. The 7ms step makes the latency in the answer
    // a known value.
    const std::string answer = as_unprivileged_user([&] {
        const auto stats = commands::ingest_documents_folder(locked.string(), stepping_clock(7ms));
        return stats ? to_json(*stats) : "error: " + stats.error();
    });
    ::chmod(locked.c_str(), 0700);
    // The folder holds four documents, but a listing that cannot be opened counts as zero and is
    // still a success: 36 pages and "1", not 48 and "4".
    EXPECT_EQ(answer, expected_json(36, 7, 1));
#endif
}

// Nanoseconds are cut down to whole milliseconds, not rounded, and then raised to at least 4:
// 5999999ns gives 5 and 12900us gives 12, while 1ms gives 4.
TEST(IngestStats, LatencyIsWholeMillisecondsWithAFloorOfFour) {
    const struct {
        std::chrono::nanoseconds elapsed;
        std::uint64_t latency;
    } table[] = {
        {0ns, 4}, {1ms, 4}, {4999999ns, 4}, {5ms, 5}, {5999999ns, 5}, {12900us, 12}, {13ms, 13}, {3600s, 3600000},
    };
    for (const auto& row : table) {
        const IngestionStats stats = commands::derive_stats(0, row.elapsed);
        EXPECT_EQ(static_cast<std::uint64_t>(stats.latency_ms), row.latency) << row.elapsed.count() << "ns";
    }
}

// The run's own two clock readings decide latency_ms, through the handler and
// through the registry's call.
TEST(IngestStats, TheMeasuredRunIsTheReportedLatency) {
    TempDir dir;
    for (const char* name : {"a.pdf", "b.png", "c.jpg", "d.PDF", "notes.txt"}) dir.add(name);
    const struct {
        std::chrono::nanoseconds elapsed;
        std::uint64_t latency;
    } table[] = {
        {0ns, 4}, {1ms, 4}, {4999999ns, 4}, {5ms, 5}, {12900us, 12}, {13ms, 13}, {2500ms, 2500},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.elapsed.count()) + "ns");
        // A fresh counter for each row, so that the check below sees this run's readings alone.
        auto reads = std::make_shared<std::atomic<int>>(0);
        const auto stats = commands::ingest_documents_folder(dir.str(), stepping_clock(row.elapsed, reads));
        ASSERT_TRUE(stats.has_value());
        EXPECT_EQ(to_json(*stats), expected_json(48, row.latency, 4));
        // One reading at the start and one at the end. A third in between would add a step, and
        // the 5ms row would measure 10.
        EXPECT_EQ(reads->load(), 2);

        // The clock is handed over when the registry is built, so each row needs its own. This run
        // must give the same text as the direct call above.
        AppRegistry app(stepping_clock(row.elapsed));
        bridge::JsonWriter payload;
        payload.begin_object();
        payload.key("folderPath");
        payload.string(dir.str());
        payload.end_object();
        const Outcome out = send(app.registry, "ingest_documents_folder", payload.take());
        ASSERT_TRUE(out.answer.has_value());
        EXPECT_TRUE(out.answer->success);
        EXPECT_EQ(out.answer->json, expected_json(48, row.latency, 4));
    }
}

// The listing's reads fail: an unreadable entry is not counted and the rest are; a
// listing that keeps failing ends, with what was counted before. Which entry a read
// yields is the system's order, taken from a listing without faults.
TEST(IngestFolder, UnreadableEntriesAndAListingThatKeepsFailing) {
    TempDir dir;
    for (const char* name : {"a.pdf", "b.png", "c.jpg", "d.PDF", "e.pdf", "notes.txt", "photo.jpeg"}) dir.add(name);
    std::vector<std::string> order;
    {
        os::FolderListing listing(dir.str());
        while (const auto name = listing.next()) order.emplace_back(*name);
    }
    // Counts the documents in positions from up to but not including to, leaving out position
    // except. Passing order.size() as except leaves out none, since no position has that value.
    const auto documents_among = [&](std::size_t from, std::size_t to, std::size_t except) {
        std::uint64_t n = 0;
        for (std::size_t i = from; i < to; ++i)
            if (i != except && commands::is_document_name(order[i])) ++n;
        return n;
    };
    // Each run gets its own registry because the faults, like the clock, are fixed when it is
    // built. The fault function receives the number of the read, starting at 0, which is taken to
    // be the position in order.
    const auto run = [&](os::ReadFaults faults) {
        commands::IngestionSeams seams = stepping_clock(6ms);
        seams.listing_faults = std::move(faults);
        AppRegistry app(std::move(seams));
        bridge::JsonWriter payload;
        payload.begin_object();
        payload.key("folderPath");
        payload.string(dir.str());
        payload.end_object();
        const Outcome out = send(app.registry, "ingest_documents_folder", payload.take());
        if (!out.answer) throw std::runtime_error("no answer");
        return out.answer->json;
    };
    // The same floors as in a run without faults: a count of 5 gives 60 pages and "5", a count of
    // 0 gives 36 and "1". The latency is the clock's step, 6.
    const auto json_for = [](std::uint64_t count) {
        return expected_json(12 * std::max<std::uint64_t>(count, 3), 6, std::max<std::uint64_t>(count, 1));
    };
    // Makes sure that the listing without faults saw all five documents; if it had missed some,
    // the expected counts below would be too low as well and prove nothing.
    ASSERT_EQ(documents_among(0, order.size(), order.size()), 5u);

    // Each position takes its turn as the failing one. When it holds a document, one bad entry
    // lowers the count from 5 to 4; when it holds notes.txt or photo.jpeg, the count stays 5. A
    // listing that fails from read 0 on counts nothing and still succeeds.
    for (std::size_t k = 0; k < order.size(); ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + order[k]);
        // That one entry unreadable.
        EXPECT_EQ(
            commands::count_documents(
                dir.str(), [k](std::size_t read) { return read == k ? os::ReadFault::entry : os::ReadFault::none; }),
            documents_among(0, order.size(), k));
        EXPECT_EQ(run([k](std::size_t read) { return read == k ? os::ReadFault::entry : os::ReadFault::none; }),
                  json_for(documents_among(0, order.size(), k)));
        // Every read from this one on fails.
        EXPECT_EQ(run([k](std::size_t read) { return read >= k ? os::ReadFault::listing : os::ReadFault::none; }),
                  json_for(documents_among(0, k, order.size())));
    }
}

// No folder is involved: the count alone decides pages and message. A million files give 12000000
// pages with no upper limit applied, and the three records are present even for a count of zero.
TEST(IngestStats, DerivedFromCountWithFixedRows) {
    const struct {
        std::uint64_t count;
        std::string json;
    } table[] = {
        {0, expected_json(36, 7, 1)}, {2, expected_json(36, 7, 2)}, {3, expected_json(36, 7, 3)},
        {4, expected_json(48, 7, 4)}, {5, expected_json(60, 7, 5)}, {1000000, expected_json(12000000, 7, 1000000)},
    };
    for (const auto& row : table) EXPECT_EQ(to_json(commands::derive_stats(row.count, 7ms)), row.json);
}

}  // namespace
}  // namespace cdm::test
