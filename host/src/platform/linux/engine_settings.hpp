// What the app tells WebKit about the one page it shows, so that the engine does not
// pay for what that page never uses. The page's look does not change:
// bench/app/run.sh compares the window, pixel by pixel, with WebKit's defaults.
#pragma once

typedef struct _WebKitSettings WebKitSettings;

namespace cdm::gtk {

// UI thread, after the display is open and before the web context is created:
// engine switches that WebKit reads only from the environment.
void prepare_engine_environment();

// Applied to the web view's settings before its first load.
void apply_engine_settings(WebKitSettings* settings);

}  // namespace cdm::gtk
