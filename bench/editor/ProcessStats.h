#pragma once

#include <map>
#include <string>

// CPU time and memory of a process and every process below it (the helper,
// its web and network processes), read from /proc.
namespace processStats
{
// CPU seconds used so far by one process.
double cpuSecondsOf (int pid);

// CPU seconds used so far by one thread of this process.
double cpuSecondsOfThread (int tid);

// CPU seconds used so far by the tree under rootPid, root included, by
// process name (the helper, WebKitWebProces, WebKitNetworkPro).
std::map<std::string, double> cpuSecondsOfTree (int rootPid);

struct Memory
{
    double rssMb = 0.0; // resident, shared pages counted in full
    double pssMb = 0.0; // proportional: shared pages divided among their users
    int processes = 0;
};

// Memory of the tree under rootPid by process name, root included.
std::map<std::string, Memory> memoryOfTree (int rootPid);

// The short name the figures use for a process of the helper's tree: "web",
// "network" or "helper".
std::string roleOf (const std::string& processName);
} // namespace processStats
