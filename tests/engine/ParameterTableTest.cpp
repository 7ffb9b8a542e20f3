/*
 * Checks the parameter table's lookup and metadata functions against fixed expectations. Ids must
 * match exactly. Lookups and choice counts outside the table must give nothing. Every default must
 * fit its parameter's range, and each stepped parameter's choice count must equal the size of its
 * label array. The console presets must hold fixed names, years, bit depths and rates.
 */
#include "engine/ParameterTable.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

TEST (ParameterTable, FindsIdsExactlyAndCaseSensitively)
{
    // Each case pairs an id with the index findParameterIndex must return. -1 means no match, and
    // the cases cover a wrong letter case, a trailing space, the empty string, an unknown id and a
    // null pointer.
    const struct
    {
        const char* id;
        int index;
    } cases[] = {
        { "console", 0 },
        { "output", 32 },
        { "nPitch", 14 },
        { "eNote", 18 },
        { "Console", -1 },
        { "console ", -1 },
        { "", -1 },
        { "bypass", -1 },
        { nullptr, -1 },
    };
    // The streamed id names the failing case. A null id is printed as (null) because streaming a
    // null char pointer is undefined.
    for (const auto& c : cases)
        EXPECT_EQ (findParameterIndex (c.id), c.index) << (c.id ? c.id : "(null)");

    // This round trip over the whole table needs each id to find its own index, so two equal ids
    // could not both pass.
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_EQ (findParameterIndex (parameterIds[i]), i) << parameterIds[i];
}

TEST (ParameterTable, OutsideTheTableThereAreNoChoicesAndNoDefault)
{
    // parameterCount is the first index past the end, and the other values probe far on both
    // sides.
    for (int index : { parameterCount, -1, 1000, -1000 })
    {
        EXPECT_EQ (getChoiceCount (index), 0) << index;
        EXPECT_EQ (getDefaultValue (index), 0.0) << index;
    }
}

TEST (ParameterTable, SteppedDefaultsAreValidChoicesAndLabelTablesMatch)
{
    for (int i = 0; i < parameterCount; ++i)
    {
        const int n = getChoiceCount (i);
        const double d = getDefaultValue (i);
        // A choice count of 0 marks a continuous parameter, whose default lies in 0..1. Otherwise
        // the default must be a whole choice index below the count; with 4 choices it must be 0,
        // 1, 2 or 3.
        if (n == 0)
        {
            EXPECT_GE (d, 0.0) << parameterIds[i];
            EXPECT_LE (d, 1.0) << parameterIds[i];
        }
        else
        {
            EXPECT_EQ (d, static_cast<int> (d)) << parameterIds[i];
            EXPECT_LT (d, n) << parameterIds[i];
        }
    }

    // Tying each stepped parameter's count to the size of its label array keeps the two from
    // drifting apart.
    EXPECT_EQ (getChoiceCount (param::console), static_cast<int> (std::size (consolePresets)));
    EXPECT_EQ (getChoiceCount (param::recon), static_cast<int> (std::size (reconLabels)));
    EXPECT_EQ (getChoiceCount (param::duty), static_cast<int> (std::size (dutyLabels)));
    EXPECT_EQ (getChoiceCount (param::chipOct), static_cast<int> (std::size (octaveLabels)));
    EXPECT_EQ (getChoiceCount (param::nMode), static_cast<int> (std::size (noiseModeLabels)));
    EXPECT_EQ (getChoiceCount (param::nKey), static_cast<int> (std::size (noiseKeyLabels)));
    EXPECT_EQ (getChoiceCount (param::eNote), static_cast<int> (std::size (echoNoteLabels)));
    EXPECT_EQ (getChoiceCount (param::clip), static_cast<int> (std::size (clipLabels)));
    // The six on/off parameters all share the one switch label array.
    for (int i : { param::ePing, param::crushOn, param::chipOn, param::noiseOn, param::echoOn, param::dacOn })
        EXPECT_EQ (getChoiceCount (i), static_cast<int> (std::size (switchLabels))) << parameterIds[i];
}

TEST (ParameterTable, ConsoleTable)
{
    // These are the expected preset values in table order, indices 0 to 3. The scenarios in the
    // reference render select consoles by these same indices.
    const struct
    {
        const char* name;
        int year;
        double bits;
        double rate;
    } expected[] = {
        { "POCKET 4", 1989, 4, 8192 },
        { "HOME 8", 1985, 7, 16744 },
        { "SUPER 16", 1991, 8, 32000 },
        { "DISC 32", 1995, 12, 22050 },
    };
    for (int i = 0; i < consoleCount; ++i)
    {
        EXPECT_EQ (std::string (consolePresets[i].name), expected[i].name);
        EXPECT_EQ (consolePresets[i].year, expected[i].year);
        EXPECT_EQ (consolePresets[i].bits, expected[i].bits);
        EXPECT_EQ (consolePresets[i].rateHz, expected[i].rate);
    }
    // Spot checks that tie the display names at indices 2 and 22 to fixed text.
    EXPECT_EQ (std::string (parameterNames[2]), "Bits-Rate Bias");
    EXPECT_EQ (std::string (parameterNames[22]), "Echo Ping-Pong");
}
