/*
 * Gathers the stretch benchmarks into one table. expect adds a row for each benchmark name before
 * the run, ReportRuns fills in each row's CPU time and likeness counters as results arrive, and
 * printTable prints the rows afterwards in the order they were expected. A run whose name no row
 * expects appears only in the console output.
 */
#include "SummaryReporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

void SummaryReporter::expect (const std::string& benchmarkName, const std::string& signal, const std::string& stretcher, Role role)
{
    Row row;
    row.benchmarkName = benchmarkName;
    row.signal = signal;
    row.stretcher = stretcher;
    row.role = role;
    rows.push_back (row);
}

void SummaryReporter::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);
    for (const Run& run : runs)
    {
        // The median of the repetitions, or the single run without them.
        if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median"))
            continue;
        // Matched on the function name alone; each accepted run for that name overwrites the row,
        // so the last one reported stands.
        for (Row& row : rows)
            if (row.benchmarkName == run.run_name.function_name)
            {
                const auto counter = [&run] (const char* name) {
                    const auto found = run.counters.find (name);
                    // A counter that the run did not set reads as 0.
                    return found == run.counters.end() ? 0.0 : found->second.value;
                };
                row.ran = true;
                // Converts from the run's time unit to milliseconds: 2500 in microseconds gives
                // 2500 × 1e3 / 1e6 = 2.5 ms.
                row.cpuMs = run.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier (benchmark::kMillisecond)
                            / benchmark::GetTimeUnitMultiplier (run.time_unit);
                row.envelopeCorrelation = counter ("envelopeCorrelation");
                row.chromaCorrelation = counter ("chromaCorrelation");
                row.spectralDistanceDb = counter ("spectralDistanceDb");
                row.levelDifferenceDb = counter ("levelDifferenceDb");
                row.lengthError = counter ("lengthError");
            }
    }
}

void SummaryReporter::printTable() const
{
    if (std::none_of (rows.begin(), rows.end(), [] (const Row& r) { return r.ran; }))
        return;
    std::printf ("\n%-10s %-36s %9s %15s %11s %11s %12s %9s %7s\n", "signal", "stretcher", "CPU ms", "x fastest ref.",
                 "env. corr.", "chroma corr.", "spectral dB", "level dB", "length");
    std::string signal;
    for (const Row& row : rows)
    {
        if (! row.ran)
            continue;
        // The fastest reference is searched for again for each row, among rows of the same signal
        // that ran; if none ran, it stays infinite and the ratio column shows a dash.
        double fastest = std::numeric_limits<double>::infinity();
        const Row* fastestRow = nullptr;
        for (const Row& other : rows)
            if (other.ran && other.role == Role::reference && other.signal == row.signal && other.cpuMs < fastest)
            {
                fastest = other.cpuMs;
                fastestRow = &other;
            }
        // The heading is printed whenever the signal differs from that of the previous printed
        // row, so the rows of one signal have to be expected one after another.
        if (row.signal != signal && fastestRow != nullptr)
            std::printf ("%-10s fastest reference: %s\n", row.signal.c_str(), fastestRow->stretcher.c_str());
        signal = row.signal;
        char cpu[32] = "-", ratio[32] = "-";
        // Bound rows show only their likeness; the fastest reference row, compared with itself,
        // gets 1.000.
        if (row.role != Role::bound)
            std::snprintf (cpu, sizeof (cpu), "%.1f", row.cpuMs);
        if (row.role != Role::bound && std::isfinite (fastest))
            std::snprintf (ratio, sizeof (ratio), "%.3f", row.cpuMs / fastest);
        std::printf ("%-10s %-36s %9s %15s %11.4f %12.4f %12.2f %9.2f %+7.0f\n", row.signal.c_str(), row.stretcher.c_str(), cpu,
                     ratio, row.envelopeCorrelation, row.chromaCorrelation, row.spectralDistanceDb, row.levelDifferenceDb,
                     row.lengthError);
    }
}
