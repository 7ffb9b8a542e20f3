#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// A tiny HTTP/1.1 service on 127.0.0.1 that stands in for the maker's web
// services: one connection at a time, an answer chosen per request target,
// and a record of every target it was asked for.
struct FixtureReply
{
    int status = 200;
    juce::String body;
    juce::String extraHeaders;       // whole lines, each ending "\r\n"
    juce::int64 declaredLength = -1; // Content-Length sent; -1: the body's size; -2: none
    int sendBytes = -1;              // bytes of the body actually sent; -1: all
    int stallMs = 0;                 // pause after the first half of the body
};

class FixtureServer : private juce::Thread
{
public:
    using Handler = std::function<FixtureReply (const juce::String& target)>;

    explicit FixtureServer (Handler handler);
    ~FixtureServer() override;

    int port() const { return listener.getBoundPort(); }
    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (port()) + "/"; }
    std::vector<juce::String> targets() const;

private:
    void run() override;
    void answer (juce::StreamingSocket& client);

    Handler handler;
    juce::StreamingSocket listener;
    mutable juce::CriticalSection lock;
    std::vector<juce::String> seen;
};
