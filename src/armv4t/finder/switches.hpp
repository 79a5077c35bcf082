// Environment switches of the finder, each read once per process.
#pragma once

namespace armv4t {

// HALVANE_NO_JT set at all (even empty): jump-table detection is off.
bool finder_jump_tables_off();

// HALVANE_JT_REPORT set at all (even empty): one line per examined jump table
// on standard error.
bool finder_jump_table_report();

} // namespace armv4t
