// Until the settings keys are read, every key of the settings file is ignored:
// the record keeps its defaults.
#include "runtime/settings/apply_user_setting.hpp"

namespace halvane {

void apply_user_setting(UserSettings&, const char*, const char*) {}

} // namespace halvane
