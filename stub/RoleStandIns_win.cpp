#include "stub/RoleStandIns_win.h"

void RunWebSetupBranch() {}
