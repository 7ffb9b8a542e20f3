#pragma once

#include <string>

// 128 random bits from the kernel's generator as 32 lower-case hexadecimal
// digits: a name nobody can guess. Plain C++: the helper shares it.
std::string randomToken();
