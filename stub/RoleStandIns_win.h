// The stand-in for the one routine the launcher calls whose module is not
// built yet: the web branch of the first tick. It goes away with that module.
#pragma once

// Web launcher: the web branch of the first tick (agent copy, question,
// download, run). Stand-in: nothing runs.
void RunWebSetupBranch();
