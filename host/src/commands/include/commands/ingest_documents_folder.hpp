// The ingestion command: checks that a folder exists, counts the document files
// directly inside it by extension, measures the run and answers with IngestionStats.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json_writer.hpp"
#include "os/folder.hpp"

namespace cdm::commands {

inline constexpr std::string_view ingest_command_name = "ingest_documents_folder";
inline constexpr std::string_view ingest_folder_key = "folderPath";

struct ExtractedRecord {
    std::string doc_id;
    std::string doc_type;
    std::string date;
    std::string party;
    double total_amount = 0.0;
    double tax_amount = 0.0;
    std::string status;
};

struct IngestionStats {
    bool success = false;
    std::uint64_t total_pages = 0;
    unsigned __int128 latency_ms = 0;
    std::string message;
    std::vector<ExtractedRecord> extracted_records;
};

// JSON forms: the fields as members, in field order.
void write_json(bridge::JsonWriter& w, const ExtractedRecord& record);
void write_json(bridge::JsonWriter& w, const IngestionStats& stats);

// The three rows every run returns, in order.
std::vector<ExtractedRecord> fixed_records();

// True when the name's extension (the text after its last full stop, a leading
// full stop not counting) is pdf, png or jpg, ASCII letters compared without case.
bool is_document_name(std::string_view name);

// Counts the document names among the entries of the folder at `path` (UTF-8),
// reading the listing one entry at a time; 0 when the listing cannot be opened.
// Unreadable entries are not counted; a listing that keeps failing ends the count.
std::uint64_t count_documents(std::string_view path, const os::ReadFaults& faults = {});

// The statistics of a run that counted `count` documents in `elapsed` time.
IngestionStats derive_stats(std::uint64_t count, std::chrono::steady_clock::duration elapsed);

// What a run reads besides the folder's path: the monotonic clock, and the listing's
// read faults. The application uses the system's clock and no faults; tests put in
// their own.
struct IngestionSeams {
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    os::ReadFaults listing_faults;
    // Runs before the folder is looked at (a test holds a run here, as a listing
    // that never returns would).
    std::function<void(std::string_view folder_path)> before_listing;
};

// The whole run for `folder_path`, exactly as received: the statistics, or the
// error text "Specified folder does not exist: {folder_path}".
std::expected<IngestionStats, std::string> ingest_documents_folder(const std::string& folder_path,
                                                                   const IngestionSeams& seams = {});

}  // namespace cdm::commands
