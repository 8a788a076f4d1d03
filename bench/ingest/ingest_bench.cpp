// Benchmark of the ingestion count: the real handler against a reference counter
// that loops over raw getdents64 with a 64 KiB buffer, on folders of 10,000,
// 100,000 and 1,000,000 entries (a third matching, the rest near misses).
//
//   cdm-ingest-bench [--dir DIR] [--sizes N,N,...] [--rounds R] [--keep]
//
// Folders are made in a fresh folder under DIR (default: the temp folder) and
// removed at the end unless --keep is given.
//
// Time: per size, one warm-up run of each, then R rounds alternating handler and
// reference; the ratio is median(handler) / median(reference).
//
// Memory: for each size the program starts itself again as a fresh process that
// runs the handler once on that folder and exits; the parent reads that child's
// peak resident set (ru_maxrss from wait4). A child that does everything but the
// run gives the baseline. Every child is the same freshly loaded program, so the
// differences between them are what the run itself adds.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/ingest_documents_folder.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// The reference: raw getdents64 into a 64 KiB buffer, the same name rule.
std::uint64_t reference_count(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    constexpr std::size_t buffer_size = 64 * 1024;
    alignas(8) static char buffer[buffer_size];
    std::uint64_t count = 0;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, buffer_size);
        if (n <= 0) break;
        for (long offset = 0; offset < n;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            if (cdm::commands::is_document_name(std::string_view(name, std::strlen(name)))) ++count;
        }
    }
    ::close(fd);
    return count;
}

std::uint64_t handler_count(const std::string& path) {
    auto stats = cdm::commands::ingest_documents_folder(path);
    if (!stats) {
        std::fprintf(stderr, "handler failed: %s\n", stats.error().c_str());
        std::exit(1);
    }
    // total_pages = 12 * max(count, 3); every folder here has more than 3 matches.
    return stats->total_pages / 12;
}

// Entry i of a folder: every third matches, the others are near misses.
std::string entry_name(std::uint64_t i) {
    static const char* const matching[] = {"doc%llu.pdf", "SCAN%llu.PNG", "photo%llu.jpg"};
    static const char* const misses[] = {"x%llu.jpeg", "y%llu.pdfx",    ".pdf%llu",
                                         "file%llu.",  "z%llu.pdf.zip", "pdf%llu"};
    char name[64];
    const auto n = static_cast<unsigned long long>(i);
    if (i % 3 == 0)
        std::snprintf(name, sizeof name, matching[(i / 3) % 3], n);
    else
        std::snprintf(name, sizeof name, misses[(i / 3 * 2 + i % 3 - 1) % 6], n);
    return name;
}

std::uint64_t expected_matches(std::uint64_t size) { return (size + 2) / 3; }

void make_folder(const fs::path& folder, std::uint64_t size) {
    fs::create_directories(folder);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        std::perror("open folder");
        std::exit(1);
    }
    for (std::uint64_t i = 0; i < size; ++i) {
        const int fd = ::openat(dir, entry_name(i).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("create entry");
            std::exit(1);
        }
        ::close(fd);
    }
    ::close(dir);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

template <class F>
double time_ms(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Peak RSS in KiB of a fresh copy of this program that lists `folder` once
// (or, with an empty folder argument, does nothing).
long child_peak_rss_kib(const char* self, const std::string& folder) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        ::execl(self, self, "--rss-child", folder.c_str(), static_cast<char*>(nullptr));
        std::perror("exec");
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "rss child failed\n");
        std::exit(1);
    }
    return usage.ru_maxrss;
}

std::vector<std::uint64_t> parse_sizes(const char* text) {
    std::vector<std::uint64_t> sizes;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        sizes.push_back(std::strtoull(p, &end, 10));
        p = *end == ',' ? end + 1 : end;
        if (end == p && *p) break;
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--rss-child") {
        if (argv[2][0] != '\0') handler_count(argv[2]);
        return 0;
    }

    fs::path base = fs::temp_directory_path();
    std::vector<std::uint64_t> sizes{10'000, 100'000, 1'000'000};
    int rounds = 15;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            base = argv[++i];
        } else if (arg == "--sizes" && i + 1 < argc) {
            sizes = parse_sizes(argv[++i]);
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--keep") {
            keep = true;
        } else {
            std::fprintf(stderr, "usage: %s [--dir DIR] [--sizes N,N,...] [--rounds R] [--keep]\n", argv[0]);
            return 2;
        }
    }
    std::string root_text = (base / "cdm-ingest-bench-XXXXXX").string();
    if (::mkdtemp(root_text.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = root_text;
    std::printf("ingestion count: handler (opendir/readdir) vs raw getdents64 (64 KiB buffer)\n");
    std::printf("folders under %s, %d timed rounds per size, medians\n\n", root.c_str(), rounds);
    std::printf("%10s %10s %12s %14s %7s\n", "entries", "matching", "handler ms", "getdents64 ms", "ratio");

    bool counts_ok = true;
    std::vector<std::pair<std::uint64_t, std::string>> folders;
    for (const std::uint64_t size : sizes) {
        std::string leaf = "n";
        leaf += std::to_string(size);
        const fs::path folder = root / leaf;
        make_folder(folder, size);
        folders.emplace_back(size, folder.string());
        const std::string path = folder.string();

        std::uint64_t handler_result = handler_count(path);  // warm-up
        std::uint64_t reference_result = reference_count(path.c_str());
        std::vector<double> handler_ms, reference_ms;
        for (int r = 0; r < rounds; ++r) {
            handler_ms.push_back(time_ms([&] { handler_result = handler_count(path); }));
            reference_ms.push_back(time_ms([&] { reference_result = reference_count(path.c_str()); }));
        }
        const std::uint64_t want = expected_matches(size);
        if (handler_result != want || reference_result != want) {
            std::fprintf(stderr, "count mismatch at %llu: handler %llu, reference %llu, expected %llu\n",
                         static_cast<unsigned long long>(size), static_cast<unsigned long long>(handler_result),
                         static_cast<unsigned long long>(reference_result), static_cast<unsigned long long>(want));
            counts_ok = false;
        }
        const double h = median(handler_ms), g = median(reference_ms);
        std::printf("%10llu %10llu %12.3f %14.3f %7.3f\n", static_cast<unsigned long long>(size),
                    static_cast<unsigned long long>(want), h, g, h / g);
        std::fflush(stdout);
    }

    std::printf("\npeak RSS of a fresh process that runs the handler once (ru_maxrss):\n");
    const long baseline = child_peak_rss_kib("/proc/self/exe", "");
    std::printf("%10s %8ld KiB\n", "no run", baseline);
    long smallest = -1, largest = -1;
    for (const auto& [size, folder] : folders) {
        const long rss = child_peak_rss_kib("/proc/self/exe", folder);
        std::printf("%10llu %8ld KiB\n", static_cast<unsigned long long>(size), rss);
        if (smallest < 0) smallest = rss;
        largest = rss;
    }
    if (folders.size() > 1) std::printf("largest folder minus smallest folder: %+ld KiB\n", largest - smallest);

    if (!keep) {
        std::error_code ec;
        fs::remove_all(root, ec);
        if (ec) std::fprintf(stderr, "could not remove %s: %s\n", root.c_str(), ec.message().c_str());
    }
    return counts_ok ? 0 : 1;
}
