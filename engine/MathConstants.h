#pragma once

// The engine's one π; derived constants are built from it.
inline constexpr double pi = 3.14159265358979323846;
