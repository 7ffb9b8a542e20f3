#include "ProcessStats.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
struct Process
{
    int parent = 0;
    std::string name;
    double cpuSeconds = 0.0;
};

std::map<int, Process> allProcesses()
{
    std::map<int, Process> processes;
    const double tick = double (::sysconf (_SC_CLK_TCK));

    if (DIR* proc = ::opendir ("/proc"))
    {
        while (auto* entry = ::readdir (proc))
        {
            const int pid = std::atoi (entry->d_name);
            std::ifstream stat (std::string ("/proc/") + entry->d_name + "/stat");
            std::string line;

            if (pid <= 0 || ! std::getline (stat, line))
                continue;

            const auto open = line.find ('(');
            const auto close = line.rfind (')');
            std::istringstream rest (line.substr (close + 2));
            std::vector<std::string> fields;
            for (std::string field; rest >> field;)
                fields.push_back (field);

            // Fields after the name: state, ppid, ..., utime (12th), stime (13th).
            if (fields.size() > 12)
                processes[pid] = { std::atoi (fields[1].c_str()), line.substr (open + 1, close - open - 1),
                                   (std::atof (fields[11].c_str()) + std::atof (fields[12].c_str())) / tick };
        }
        ::closedir (proc);
    }

    return processes;
}

bool isUnder (const std::map<int, Process>& processes, int pid, int rootPid)
{
    for (int p = pid; p > 0 && processes.count (p) != 0; p = processes.at (p).parent)
        if (p == rootPid)
            return true;
    return false;
}

// "Rss:" and "Pss:" of /proc/PID/smaps_rollup, in kB.
void readRollup (int pid, double& rssKb, double& pssKb)
{
    std::ifstream rollup ("/proc/" + std::to_string (pid) + "/smaps_rollup");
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
double cpuSecondsOfTree (int rootPid)
{
    const auto processes = allProcesses();
    double total = 0.0;
    for (const auto& [pid, process] : processes)
        if (isUnder (processes, pid, rootPid))
            total += process.cpuSeconds;
    return total;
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
        m.rssMb += rss / 1024.0;
        m.pssMb += pss / 1024.0;
        ++m.processes;
    }

    return byName;
}
} // namespace processStats
