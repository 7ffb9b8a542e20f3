// The built QUILLMERE.lv2 made through its descriptor with the features and
// options each common host passes, as a host's own checking process does,
// and its Turtle's demands against what those hosts supply.
//
// What each host passes was logged at instantiate from the Debian 12
// packages: Audacity 3.2.4, Ardour 7.3 and jalv 1.6.6. Each of them also
// sizes an atom port's buffer by the port's rsz:minimumSize (their sources
// take the larger of it and their own default), so the Turtle may ask for
// any such size.
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Both dsp.ttl and libQUILLMERE.so are read from this bundle folder.
const std::string bundle = QUILLMERE_LV2_BUNDLE;

// A file that cannot be opened yields an empty string.
std::string readFile (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The host's URID map: every URI gets the next number.
struct UridMap
{
    // Ids start at 1 in the order URIs are first seen, and uris[id - 1] holds the URI for each id.
    // 0 is never handed out.
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;

    LV2_URID id (const char* uri)
    {
        // emplace keeps an existing entry, so a repeat lookup gives the same id. The first URI
        // gets 1, the second gets 2, and the first again gets 1.
        auto [it, added] = ids.emplace (uri, LV2_URID (uris.size() + 1));
        if (added)
            uris.push_back (uri);
        return it->second;
    }

    // The captureless lambdas become the C function pointers. Both handles point at this object,
    // so a copy of a UridMap would still call into the original.
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->id (uri); } };
    LV2_URID_Unmap unmap { this, [] (LV2_URID_Unmap_Handle self, LV2_URID id) {
                              auto& uris = static_cast<UridMap*> (self)->uris;
                              // An unknown id, 0 included, unmaps to null.
                              return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
                          } };
};

// One option as a host writes it: a value of the given atom type and size.
struct OptionValue
{
    // integer carries Int and Long values and number carries Float. size is the byte size the host
    // declares, which need not match the type.
    const char* key;
    const char* type;
    uint32_t size;
    int64_t integer;
    float number;
};

struct Host
{
    const char* name;
    std::vector<const char*> features; // without urid:map and the options
    bool passesOptions;
    std::vector<OptionValue> options;
    uint32_t blockLength; // the block length it runs
};

void PrintTo (const Host& host, std::ostream* out) { *out << host.name; }

// These name the option sizes used in the table below.
constexpr uint32_t four = 4, eight = 8;

// Audacity writes its block lengths as eight-byte numbers typed atom:Int.
const Host hosts[] = {
    { "Audacity 3.2",
      { LV2_BUF_SIZE__boundedBlockLength, LV2_BUF_SIZE__fixedBlockLength, LV2_URID__unmap, LV2_LOG__log },
      true,
      { { LV2_BUF_SIZE__sequenceSize, LV2_ATOM__Int, four, 8192, 0 },
        { LV2_BUF_SIZE__minBlockLength, LV2_ATOM__Int, eight, 1, 0 },
        { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, eight, 1048576, 0 },
        { LV2_BUF_SIZE__nominalBlockLength, LV2_ATOM__Int, eight, 1048576, 0 },
        { LV2_PARAMETERS__sampleRate, LV2_ATOM__Float, four, 0, 44100.0f } },
      8192 },
    { "Ardour 7",
      { LV2_URID__unmap, LV2_LOG__log, LV2_BUF_SIZE__boundedBlockLength },
      true,
      { { LV2_BUF_SIZE__minBlockLength, LV2_ATOM__Int, four, 1, 0 },
        { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, four, 8192, 0 },
        { LV2_BUF_SIZE__sequenceSize, LV2_ATOM__Int, four, 8192, 0 },
        { LV2_PARAMETERS__sampleRate, LV2_ATOM__Float, four, 0, 48000.0f },
        { LV2_BUF_SIZE__nominalBlockLength, LV2_ATOM__Int, four, 1024, 0 },
        { "http://kxstudio.sf.net/ns/lv2ext/props#TransientWindowId", LV2_ATOM__Long, four, 0, 0 } },
      1024 },
    { "jalv 1.6",
      { LV2_URID__unmap, LV2_LOG__log, LV2_BUF_SIZE__powerOf2BlockLength, LV2_BUF_SIZE__fixedBlockLength,
        LV2_BUF_SIZE__boundedBlockLength },
      true,
      { { LV2_PARAMETERS__sampleRate, LV2_ATOM__Float, four, 0, 48000.0f },
        { LV2_BUF_SIZE__minBlockLength, LV2_ATOM__Int, four, 1024, 0 },
        { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, four, 1024, 0 },
        { LV2_BUF_SIZE__sequenceSize, LV2_ATOM__Int, four, 32768, 0 } },
      1024 },
    { "a host with only a long maximum", { LV2_BUF_SIZE__boundedBlockLength }, true, { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Long, eight, 4096, 0 } }, 4096 },
    { "a host whose block lengths make no sense", { LV2_BUF_SIZE__boundedBlockLength }, true, { { LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, four, -1, 0 }, { LV2_BUF_SIZE__nominalBlockLength, LV2_ATOM__Float, eight, 0, 0 } }, 512 },
    { "a host that passes no options", { LV2_BUF_SIZE__boundedBlockLength }, false, {}, 512 },
};

// The features a host hands over, with storage for the option values.
struct HostFeatures
{
    // owned keeps each LV2_Feature alive. list is the null-terminated pointer array that
    // instantiate receives. values holds the option payloads that options points into.
    UridMap urids;
    std::vector<std::unique_ptr<LV2_Feature>> owned;
    std::vector<LV2_Options_Option> options;
    std::vector<int64_t> values;
    std::vector<const LV2_Feature*> list;

    // urid:map is always added first. Only the unmap feature gets data; every other listed feature
    // is passed with null data.
    explicit HostFeatures (const Host& host)
    {
        add (LV2_URID__map, &urids.map);
        for (const char* uri : host.features)
            add (uri, std::strcmp (uri, LV2_URID__unmap) == 0 ? static_cast<void*> (&urids.unmap) : nullptr);
        // Reserving first keeps each &values.back() valid. A reallocation would leave the earlier
        // options pointing at freed slots.
        values.reserve (host.options.size());
        for (const auto& option : host.options)
        {
            values.push_back (0);
            auto* value = &values.back();
            // A Float copies its 4 bytes into the slot. A 4-byte integer is narrowed to int32 and
            // fills the slot's first 4 bytes, so -1 stays -1. Any other size stores the whole
            // int64, as with Audacity's eight-byte 1048576.
            if (std::strcmp (option.type, LV2_ATOM__Float) == 0)
                std::memcpy (value, &option.number, sizeof option.number);
            else if (option.size == four)
            {
                const auto narrow = int32_t (option.integer);
                std::memcpy (value, &narrow, sizeof narrow);
            }
            else
                *value = option.integer;
            // Key and type go through the same map the plug-in gets, so the ids it reads back
            // agree.
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.id (option.key), option.size, urids.id (option.type), value });
        }
        // An all-zero entry ends the options array.
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        // The array is always built, but it is handed over only when the host passes options.
        if (host.passesOptions)
            add (LV2_OPTIONS__options, options.data());
        // The null pointer ends the feature list.
        list.push_back (nullptr);
    }

    void add (const char* uri, void* data)
    {
        owned.push_back (std::make_unique<LV2_Feature> (LV2_Feature { uri, data }));
        list.push_back (owned.back().get());
    }

    // The set holds every supplied feature URI, map and options included.
    std::set<std::string> uris() const
    {
        std::set<std::string> all;
        for (const auto* feature : list)
            if (feature != nullptr)
                all.insert (feature->URI);
        return all;
    }
};

// The bundle's Turtle, read with the little Turtle it uses.
struct Description
{
    // The Turtle is read at construction, and the @prefix lines are collected from it.
    std::string text = readFile (bundle + "/dsp.ttl");
    std::map<std::string, std::string> prefixes;

    Description()
    {
        // Captures the prefix name, which may be empty, and its IRI.
        const std::regex prefix ("@prefix ([A-Za-z]*): +<([^>]*)>");
        for (std::sregex_iterator it (text.begin(), text.end(), prefix), end; it != end; ++it)
            prefixes[(*it)[1]] = (*it)[2];
    }

    // A bracketed IRI loses its angle brackets. A prefixed name becomes the prefix's IRI plus the
    // part after the colon. A name with an unknown prefix comes back unchanged.
    std::string expand (const std::string& name) const
    {
        if (name.front() == '<')
            return name.substr (1, name.size() - 2);
        const auto colon = name.find (':');
        const auto found = prefixes.find (name.substr (0, colon));
        return found == prefixes.end() ? name : found->second + name.substr (colon + 1);
    }

    // Only the first lv2:requiredFeature match is read. Its object list is split into prefixed
    // names and bracketed IRIs, and each is expanded.
    std::set<std::string> requiredFeatures() const
    {
        std::set<std::string> required;
        const std::regex list ("lv2:requiredFeature\\s+([^;.]*)[;.]");
        std::smatch match;
        if (std::regex_search (text, match, list))
        {
            const std::string names = match[1];
            const std::regex name ("[A-Za-z]*:[A-Za-z_]+|<[^>]*>");
            for (std::sregex_iterator it (names.begin(), names.end(), name), end; it != end; ++it)
                required.insert (expand (it->str()));
        }
        return required;
    }

    enum class Kind
    {
        audioIn,
        audioOut,
        controlIn,
        controlOut,
        atomIn,
        atomOut
    };

    struct Port
    {
        Kind kind;
        float defaultValue;
    };

    // Each match runs from a port's type declaration to the next ']'. A block without lv2:index is
    // skipped. A missing default gives 0. Ports are keyed by index, so a repeated index overwrites
    // the earlier one.
    std::map<uint32_t, Port> ports() const
    {
        std::map<uint32_t, Port> found;
        const std::regex block ("a lv2:(Input|Output)Port , (lv2:AudioPort|lv2:ControlPort|atom:AtomPort) ;([^\\]]*)");
        // The default pattern accepts a sign, digits, a dot and an exponent.
        const std::regex index ("lv2:index ([0-9]+) ;"), byDefault ("lv2:default ([-0-9.e]+) ;");
        for (std::sregex_iterator it (text.begin(), text.end(), block), end; it != end; ++it)
        {
            const bool input = (*it)[1] == "Input";
            const std::string type = (*it)[2], body = (*it)[3];
            std::smatch number, value;
            if (! std::regex_search (body, number, index))
                continue;
            const auto kind = type == "lv2:AudioPort"     ? (input ? Kind::audioIn : Kind::audioOut)
                              : type == "lv2:ControlPort" ? (input ? Kind::controlIn : Kind::controlOut)
                                                          : (input ? Kind::atomIn : Kind::atomOut);
            const float defaultValue = std::regex_search (body, value, byDefault) ? std::stof (value[1]) : 0.0f;
            found[uint32_t (std::stoul (number[1]))] = { kind, defaultValue };
        }
        return found;
    }
};

// dlopen runs when the object is made and dlclose when it is destroyed. RTLD_NOW resolves every
// symbol at load, so an unresolved symbol fails here and handle stays null.
struct Module
{
    void* handle = dlopen ((bundle + "/libQUILLMERE.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ~Module()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    const LV2_Descriptor* descriptor() const
    {
        // Takes descriptor 0 only; gives null when the library or its entry symbol is missing.
        auto entry = handle != nullptr ? reinterpret_cast<LV2_Descriptor_Function> (dlsym (handle, "lv2_descriptor")) : nullptr;
        return entry != nullptr ? entry (0) : nullptr;
    }
};

class EveryHost : public testing::TestWithParam<Host>
{
};

// Each host's features are handed to instantiate at 48 kHz, and three blocks are then run at that
// host's block length.
TEST_P (EveryHost, GetsAnInstanceThatProcessesItsBlocks)
{
    const Host& host = GetParam();
    Module module;
    const auto* descriptor = module.descriptor();
    // dlerror explains a failed load or lookup.
    ASSERT_NE (descriptor, nullptr) << dlerror();

    HostFeatures features (host);
    LV2_Handle instance = descriptor->instantiate (descriptor, 48000.0, bundle.c_str(), features.list.data());
    ASSERT_NE (instance, nullptr) << host.name;

    // Buffers for every port; atom inputs hold an empty sequence, outputs
    // their capacity, as hosts hand them over.
    const auto ports = Description().ports();
    const uint32_t frames = host.blockLength;
    std::map<uint32_t, std::vector<float>> floats;
    std::map<uint32_t, std::vector<uint64_t>> atoms;
    for (const auto& [index, port] : ports)
    {
        using Kind = Description::Kind;
        const auto kind = port.kind;
        if (kind == Kind::atomIn || kind == Kind::atomOut)
        {
            auto& buffer = atoms[index];
            // Each atom buffer is 32768 bytes held as uint64_t, 4096 elements, which keeps the
            // atoms 8-byte aligned.
            buffer.assign (32768 / sizeof (uint64_t), 0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
            // An input holds an empty Sequence whose size is just the body header. An output is a
            // Chunk whose size is the capacity minus the 8-byte atom header.
            sequence->atom.type = features.urids.id (kind == Kind::atomIn ? LV2_ATOM__Sequence : LV2_ATOM__Chunk);
            sequence->atom.size = kind == Kind::atomIn ? sizeof (LV2_Atom_Sequence_Body) : 32768 - sizeof (LV2_Atom);
            descriptor->connect_port (instance, index, sequence);
        }
        else
        {
            auto& buffer = floats[index];
            // Audio buffers are one block long; control ports hold one float at their Turtle
            // default. The audio input carries a 0.5-amplitude sine.
            buffer.assign (kind == Kind::audioIn || kind == Kind::audioOut ? frames : 1, port.defaultValue);
            if (kind == Kind::audioIn)
                for (uint32_t k = 0; k < frames; ++k)
                    buffer[k] = 0.5f * std::sin (0.05f * float (k));
            descriptor->connect_port (instance, index, buffer.data());
        }
    }
    // Each run processes blockLength frames, for example 8192 for Audacity.
    descriptor->activate (instance);
    for (int block = 0; block < 3; ++block)
        descriptor->run (instance, frames);

    // Each run overwrites the buffers, so the energy comes from the last block only. It must be
    // finite and above zero.
    float outputEnergy = 0.0f;
    for (const auto& [index, port] : ports)
        if (port.kind == Description::Kind::audioOut)
            for (float sample : floats[index])
            {
                ASSERT_TRUE (std::isfinite (sample)) << host.name;
                outputEnergy += sample * sample;
            }
    // More than 4 ports found shows the port regex matched the Turtle at all.
    EXPECT_GT (ports.size(), 4u);
    EXPECT_GT (outputEnergy, 0.0f) << host.name;

    descriptor->deactivate (instance);
    descriptor->cleanup (instance);
}

TEST_P (EveryHost, SuppliesEveryFeatureTheTurtleRequires)
{
    const Host& host = GetParam();
    // The URIs HostFeatures would hand over must cover every feature the Turtle requires.
    const auto supplied = HostFeatures (host).uris();
    for (const auto& required : Description().requiredFeatures())
        EXPECT_TRUE (supplied.count (required) == 1) << host.name << " lacks " << required;
}

// Test names keep only a host name's letters and digits, so "Audacity 3.2" becomes "Audacity32".
INSTANTIATE_TEST_SUITE_P (LV2HostOptions, EveryHost, testing::ValuesIn (hosts), [] (const auto& info) {
    std::string name;
    for (const char c : std::string (info.param.name))
        if (std::isalnum (static_cast<unsigned char> (c)))
            name += c;
    return name;
});

} // namespace
