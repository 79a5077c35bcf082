// The widescreen probes the run driver arms at start-up and reports at exit.
#pragma once

namespace halvane {

void ws_probe_arm();
bool ws_probe_armed();
// Also installs the sidecar's tile provider for the extended view.
void ws_sidecar_arm();
bool ws_sidecar_armed();

} // namespace halvane
