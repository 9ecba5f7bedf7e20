// The checks the kernel test runs through the engineering window on the hidraw bus. Each clicks
// and types as a user would, then compares what the window showed and wrote with what the
// controller at the other end of the kernel holds (its bridge's state), and says what it compared.
#pragma once

#include <string>
#include <vector>

#include "tools/kernel-checks/session.h"

namespace kernel_checks {

struct Check {
    const char* name;  // the KCHECK name
    Verdict (*run)(Session& session);
};

// Every check by its name, in the order a run should take them.
const std::vector<Check>& AllChecks();

// The long-report lengths through the kernel's feature ioctls, without the window.
Verdict LongReports();

}  // namespace kernel_checks
