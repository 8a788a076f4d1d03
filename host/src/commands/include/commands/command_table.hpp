// The application's command table: start-up calls register_all() once, before the
// window opens.
#pragma once

#include <cstddef>
#include <memory>

#include "bridge/command_registry.hpp"
#include "commands/ingest_documents_folder.hpp"

namespace cdm::commands {

// Workers of the ingestion's own lane. A folder listing may wait on the system for as
// long as it likes (a network mount that stopped answering): on a lane of its own it
// never holds up searches or the page. The page runs one ingestion at a time; a second
// worker lets a run start while an earlier one is stuck.
inline constexpr std::size_t listing_threads = 2;

// Registers ingest_documents_folder (argument folderPath), on `listing_lane` (by
// default a lane of its own of listing_threads workers), and query_cdm_matrix
// (argument query), on the shared pool, both taking text. The ingestion runs read the
// clock and the listing through `seams` (the system's own unless a test puts in others).
void register_all(bridge::CommandRegistry& registry, IngestionSeams seams = {},
                  std::shared_ptr<bridge::WorkerPool> listing_lane = {});

}  // namespace cdm::commands
