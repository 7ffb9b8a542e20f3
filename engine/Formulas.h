#pragma once

// Named formulas shared by the engine and the value texts, so that a value
// shows the same number everywhere it is read.

// Rounds a step count to the nearest integer, halves away from zero, after
// first rounding it to six decimal places: a value sent as float (0.7f) and
// the same value sent as double (0.7) then land on the same step.
// Exactly: micro = round-half-away(|x| * 1e6); step = (micro + 500000) div 1000000
// (integer division), with the sign of x. Non-finite x gives 0.
int roundStep (double x);

// Choice index of a normalised value 0..1 for a parameter with `choices`
// choices: roundStep(v * (choices - 1)) clamped to 0..choices-1.
// A non-finite v gives 0; choices below 2 give 0.
int choiceIndexOf (double normalised, int choices);

// Trunc of a stepped plain value clamped into 0..count-1; a non-finite value
// takes `fallback` (itself clamped). Used wherever a stepped value indexes a table.
int tableIndex (double plainValue, int count, int fallback);

// Converter bit depth after crunch and bias, at least 2.
double effectiveBits (int consoleIndex, double crunch, double bias);

// Converter rate in Hz after crunch and bias (not yet limited to the host rate).
double effectiveRate (int consoleIndex, double crunch, double bias);

// Noise pitch step 0..15 of nPitch (15 is the highest pitch).
int noisePitchStep (double nPitch);

// Noise register clock in Hz for nPitch.
double noiseClockHz (double nPitch);

double chipToneHz (double chipTone);    // 800 * 15^v
double chipGateDb (double chipGate);    // v * 48 - 60
double noiseDecayMs (double nDecay);    // 10 * 40^v
double echoToneHz (double eTone);       // 1200 * 10^v
double echoFeedbackAmount (double eFb); // 0.9 * v
double driveDb (double drive);          // v * 24
double outputDb (double output);        // (v - 0.5) * 24
