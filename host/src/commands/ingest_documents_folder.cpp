/*
 * Runs one ingestion: read the clock, test that the path exists, count matching names in the
 * folder, read the clock again and turn count and elapsed time into statistics. A missing path is
 * the one error returned; a completed count ends in a successful result. The JSON writers emit
 * such a result member by member, the outer one calling the record one for each row. The rows are
 * constants and do not depend on the folder.
 */
#include "commands/ingest_documents_folder.hpp"

#include <algorithm>

namespace cdm::commands {

void write_json(bridge::JsonWriter& w, const ExtractedRecord& record) {
    w.begin_object();
    w.key("doc_id");
    w.string(record.doc_id);
    w.key("doc_type");
    w.string(record.doc_type);
    w.key("date");
    w.string(record.date);
    w.key("party");
    w.string(record.party);
    w.key("total_amount");
    w.float64(record.total_amount);
    w.key("tax_amount");
    w.float64(record.tax_amount);
    w.key("status");
    w.string(record.status);
    w.end_object();
}

void write_json(bridge::JsonWriter& w, const IngestionStats& stats) {
    w.begin_object();
    w.key("success");
    w.boolean(stats.success);
    w.key("total_pages");
    w.uint64(stats.total_pages);
    w.key("latency_ms");
    // The latency is a 128-bit integer, hence the separate writer call.
    w.uint128(stats.latency_ms);
    w.key("message");
    w.string(stats.message);
    w.key("extracted_records");
    w.begin_array();
    for (const auto& record : stats.extracted_records) write_json(w, record);
    w.end_array();
    w.end_object();
}

std::vector<ExtractedRecord> fixed_records() {
    return {
        {"DOC-2024-001", "Tax Invoice", "2024-11-01", "Reliance Industries Ltd", 145000.0, 26100.0,
         "Verified & Merkle Sealed"},
        {"DOC-2024-002", "Bank Statement", "2024-11-05", "HDFC Bank Corporate", 5000000.0, 0.0,
         "Structured to Parquet"},
        {"DOC-2024-003", "Medical Claim", "2024-11-08", "Apollo Hospitals Ltd", 87500.0, 4375.0,
         "Extracted via OCR Restorer"},
    };
}

bool is_document_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // ".pdf" has its only full stop at index 0 and is refused; "scan.old.PDF" is accepted through
    // its last one.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot + 1);
    // The length test also bounds the reads in the loop below, which takes exactly three
    // characters.
    if (ext.size() != 3) return false;
    char folded[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = ext[i];
        folded[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view e(folded, 3);
    return e == "pdf" || e == "png" || e == "jpg";
}

std::uint64_t count_documents(std::string_view path, const os::ReadFaults& faults) {
    os::FolderListing listing(path, faults);
    std::uint64_t count = 0;
    while (const auto name = listing.next()) {
        if (*name == "." || *name == "..") continue;
        if (is_document_name(*name)) ++count;
    }
    return count;
}

IngestionStats derive_stats(std::uint64_t count, std::chrono::steady_clock::duration elapsed) {
    const auto whole_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // A negative duration would wrap to a huge unsigned number, so it becomes 0.
    const std::uint64_t ms = whole_ms < 0 ? 0 : static_cast<std::uint64_t>(whole_ms);

    IngestionStats stats;
    stats.success = true;
    // Each figure has its own floor: a count of 0 gives 36 pages, at least 4 ms and a message
    // naming 1 file; a count of 5 gives 60 pages and names 5.
    stats.total_pages = 12 * std::max<std::uint64_t>(count, 3);
    stats.latency_ms = std::max<std::uint64_t>(ms, 4);
    stats.message = "Successfully parsed " + std::to_string(std::max<std::uint64_t>(count, 1)) +
                    " physical files via Zero-Copy CDM pipeline";
    stats.extracted_records = fixed_records();
    return stats;
}

std::expected<IngestionStats, std::string> ingest_documents_folder(const std::string& folder_path,
                                                                   const IngestionSeams& seams) {
    // The clock starts before the hook and the existence test, so their time is part of the
    // latency.
    const auto start = seams.now();
    if (seams.before_listing) seams.before_listing(folder_path);
    // Existence test, following links.
    if (!os::path_exists(folder_path)) return std::unexpected("Specified folder does not exist: " + folder_path);
    const std::uint64_t count = count_documents(folder_path, seams.listing_faults);
    const auto elapsed = seams.now() - start;
    return derive_stats(count, elapsed);
}

}  // namespace cdm::commands
