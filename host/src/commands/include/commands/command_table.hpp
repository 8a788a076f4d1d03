// The application's command table: start-up calls register_all() once, before the
// window opens.
#pragma once

#include "bridge/command_registry.hpp"
#include "commands/ingest_documents_folder.hpp"

namespace cdm::commands {

// Registers ingest_documents_folder (argument folderPath) and query_cdm_matrix
// (argument query), both taking text. The ingestion runs read the clock and the
// listing through `seams` (the system's own unless a test puts in others).
void register_all(bridge::CommandRegistry& registry, IngestionSeams seams = {});

}  // namespace cdm::commands
