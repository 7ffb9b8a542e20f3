#pragma once

// JUCE's own X connection (a Display*), opened on first use.
void* juceConnection();
