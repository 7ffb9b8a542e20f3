#pragma once

#include <map>
#include <string>

// CPU time and memory of a process and every process below it (the helper,
// its web and network processes), read from /proc.
namespace processStats
{
// CPU seconds used so far by the tree under rootPid, root included.
double cpuSecondsOfTree (int rootPid);

struct Memory
{
    double rssMb = 0.0; // resident, shared pages counted in full
    double pssMb = 0.0; // proportional: shared pages divided among their users
    int processes = 0;
};

// Memory of the tree under rootPid by process name (the helper, WebKitWebProces,
// WebKitNetworkPro), root included.
std::map<std::string, Memory> memoryOfTree (int rootPid);
} // namespace processStats
