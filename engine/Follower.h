#pragma once

// The envelope follower of the detector and the noise: attack while the
// input is above the envelope, release (or decay) otherwise.
inline void followEnvelope (double& envelope, double x, double attack, double release)
{
    const double k = x > envelope ? attack : release;
    envelope = (envelope - x) * k + x;
}
