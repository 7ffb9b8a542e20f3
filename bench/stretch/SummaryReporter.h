#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// Prints the runs as the console reporter does, then one table of the stretch
// benchmarks: per signal the fastest reference stretcher by name, each
// stretcher's median CPU time, that time against the fastest reference, and
// its likeness counters.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    enum class Role
    {
        measured,  // set against the fastest reference
        reference, // one of the stretchers it is set against
        bound      // not a stretcher: its likeness only
    };
    void expect (const std::string& benchmarkName, const std::string& signal, const std::string& stretcher, Role role);
    void ReportRuns (const std::vector<Run>& runs) override;
    void printTable() const;

private:
    struct Row
    {
        std::string benchmarkName, signal, stretcher;
        Role role = Role::measured;
        bool ran = false;
        double cpuMs = 0.0;
        double envelopeCorrelation = 0.0, chromaCorrelation = 0.0, spectralDistanceDb = 0.0, levelDifferenceDb = 0.0;
        double lengthError = 0.0;
    };
    std::vector<Row> rows;
};
