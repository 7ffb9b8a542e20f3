#pragma once

// How long a test waits for something the product is expected to do before it
// gives up. A guard against a hang, not a speed goal: far above what any such
// wait takes on a quiet machine, as tests share slow machines with builds.
constexpr int hangGuardMs = 120000;
