/*
 * Checks the status text RuntimeProbe keeps for the environment helper and for the view. Codes are
 * formatted in hex. Both statuses start as "not run", and start moves them to waiting. Each update
 * with RuntimeFacts then settles the helper first, and the view only once the helper is ok. A
 * settled status no longer changes.
 */
#include "editor/bridge/RuntimeProbe.h"

#include <gtest/gtest.h>

namespace
{
using Stage = RuntimeFacts::Stage;

TEST (RuntimeProbeTest, CodesAreTenCharacters)
{
    // Zero-padded to eight lowercase hex digits after 0x, the full 32-bit range included.
    EXPECT_EQ (formatHResult (5), "0x00000005");
    EXPECT_EQ (formatHResult (0x80070002u), "0x80070002");
    EXPECT_EQ (formatHResult (0xffffffffu), "0xffffffff");
}

TEST (RuntimeProbeTest, StatusesFollowTheHelperThenTheView)
{
    RuntimeProbe probe;
    EXPECT_EQ (probe.environment, "not run");
    probe.start (true);
    EXPECT_EQ (probe.environment, "waiting");
    EXPECT_EQ (probe.view, "not run");

    RuntimeFacts facts;
    // Default facts leave the helper pending, so the environment status stays "waiting".
    probe.update (facts);
    EXPECT_EQ (probe.environment, "waiting");

    facts.helper = Stage::ok;
    probe.update (facts);
    EXPECT_EQ (probe.environment, "ok");
    // A helper reported ok moves the view from "not run" to "waiting".
    EXPECT_EQ (probe.view, "waiting");

    facts.view = Stage::failed;
    facts.viewCode = 1;
    probe.update (facts);
    EXPECT_EQ (probe.view, "failed 0x00000001");

    facts.view = Stage::ok;
    probe.update (facts);
    EXPECT_EQ (probe.view, "failed 0x00000001"); // settled statuses stay
}

TEST (RuntimeProbeTest, FailuresAndMissingWindow)
{
    RuntimeProbe refused;
    refused.start (true);
    RuntimeFacts facts;
    facts.helper = Stage::refused;
    facts.helperCode = 2;
    refused.update (facts);
    EXPECT_EQ (refused.environment, "refused 0x00000002");
    // A refused helper means the view is never tried, so it stays "not run".
    EXPECT_EQ (refused.view, "not run");

    RuntimeProbe windowless;
    windowless.start (false);
    facts.helper = Stage::ok;
    windowless.update (facts);
    // Started without a native window, the view reports that as soon as the helper is ok.
    EXPECT_EQ (windowless.view, "no native window");

    windowless.start (true); // runs once per editor
    EXPECT_EQ (windowless.environment, "ok");
}
} // namespace
