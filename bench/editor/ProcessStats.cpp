/*
 * Gathers CPU time and memory for a process and everything below it from Linux /proc. allProcesses
 * reads every numeric /proc entry through readCpu into a map of pid to parent, name and CPU
 * seconds. isUnder walks parent links in that map to decide whether a process belongs to the tree,
 * and the tree functions total their figures per process name. Each call takes a fresh snapshot,
 * so processes that start or exit between calls come and go. A file that cannot be read gives
 * zeros rather than an error.
 */
#include "ProcessStats.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
// One process in a snapshot: its parent pid, its name from the stat line and its CPU seconds so
// far.
struct Process
{
    int parent = 0;
    std::string name;
    double cpuSeconds = 0.0;
};

// utime + stime of a /proc stat line, in seconds.
bool readCpu (const std::string& statPath, std::string* name, int* parent, double& seconds)
{
    std::ifstream stat (statPath);
    std::string line;
    if (! std::getline (stat, line))
        return false;

    // A name may itself hold spaces or parentheses, so it runs from the first '(' to the last ')',
    // and fields are split only after that last ')'.
    const auto open = line.find ('(');
    const auto close = line.rfind (')');
    if (open == std::string::npos || close == std::string::npos)
        return false;

    std::istringstream rest (line.substr (close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back (field);

    // Fields after the name: state, ppid, ..., utime (12th), stime (13th).
    if (fields.size() <= 12)
        return false;

    if (name != nullptr)
        *name = line.substr (open + 1, close - open - 1);
    if (parent != nullptr)
        *parent = std::atoi (fields[1].c_str());
    // The counts are clock ticks. For example, utime 250 and stime 50 at 100 ticks a second give
    // 3.0 seconds.
    seconds = (std::atof (fields[11].c_str()) + std::atof (fields[12].c_str())) / double (::sysconf (_SC_CLK_TCK));
    return true;
}

std::map<int, Process> allProcesses()
{
    std::map<int, Process> processes;

    if (DIR* proc = ::opendir ("/proc"))
    {
        while (auto* entry = ::readdir (proc))
        {
            // Entries such as "self" give 0 from atoi and are skipped by the pid > 0 test. A
            // process that exits before its stat is read is left out.
            const int pid = std::atoi (entry->d_name);
            Process p;
            if (pid > 0 && readCpu (std::string ("/proc/") + entry->d_name + "/stat", &p.name, &p.parent, p.cpuSeconds))
                processes[pid] = p;
        }
        ::closedir (proc);
    }

    return processes;
}

bool isUnder (const std::map<int, Process>& processes, int pid, int rootPid)
{
    // The walk starts at pid itself, so the root counts as under itself. It stops at pid 0 or at a
    // parent missing from the snapshot. For example, with 300 → 200 → 1, root 200 matches on the
    // second step.
    for (int p = pid; p > 0 && processes.count (p) != 0; p = processes.at (p).parent)
        if (p == rootPid)
            return true;
    return false;
}

// "Rss:" and "Pss:" of /proc/PID/smaps_rollup, in kB.
void readRollup (int pid, double& rssKb, double& pssKb)
{
    std::ifstream rollup ("/proc/" + std::to_string (pid) + "/smaps_rollup");
    // Only the value after "Rss:" or "Pss:" is taken, with its unit read and dropped. Any other
    // line is skipped whole. If the file cannot be opened, the caller's values stay as they were.
    for (std::string key, unit; rollup >> key;)
    {
        double value = 0.0;
        if (key == "Rss:" && rollup >> value >> unit)
            rssKb = value;
        else if (key == "Pss:" && rollup >> value >> unit)
            pssKb = value;
        else
            rollup.ignore (4096, '\n');
    }
}
} // namespace

namespace processStats
{
double cpuSecondsOf (int pid)
{
    double seconds = 0.0;
    // An unreadable stat gives 0.0, so a vanished process looks like an idle one.
    return readCpu ("/proc/" + std::to_string (pid) + "/stat", nullptr, nullptr, seconds) ? seconds : 0.0;
}

double cpuSecondsOfThread (int tid)
{
    double seconds = 0.0;
    // /proc/self/task lists only threads of the calling process.
    return readCpu ("/proc/self/task/" + std::to_string (tid) + "/stat", nullptr, nullptr, seconds) ? seconds : 0.0;
}

std::map<std::string, double> cpuSecondsOfTree (int rootPid)
{
    const auto processes = allProcesses();
    std::map<std::string, double> byName;
    for (const auto& [pid, process] : processes)
        if (isUnder (processes, pid, rootPid))
            byName[process.name] += process.cpuSeconds;
    return byName;
}

std::string roleOf (const std::string& name)
{
    // rfind with start 0 matches only at position 0, so this is a prefix test. Every other name,
    // the root's included, becomes "helper".
    return name.rfind ("WebKitWeb", 0) == 0 ? "web" : name.rfind ("WebKitNet", 0) == 0 ? "network"
                                                                                       : "helper";
}

std::map<std::string, Memory> memoryOfTree (int rootPid)
{
    const auto processes = allProcesses();
    std::map<std::string, Memory> byName;

    for (const auto& [pid, process] : processes)
    {
        if (! isUnder (processes, pid, rootPid))
            continue;

        double rss = 0.0, pss = 0.0;
        readRollup (pid, rss, pss);
        auto& m = byName[process.name];
        // For example, two web processes with Pss 51200 kB and 25600 kB give pssMb 75.0 and
        // processes 2.
        m.rssMb += rss / 1024.0;
        m.pssMb += pss / 1024.0;
        ++m.processes;
    }

    return byName;
}
} // namespace processStats
